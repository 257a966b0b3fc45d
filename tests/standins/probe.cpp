// Asks the system what a test expects, so that tests compare against the
// bench's own answers rather than codes or folders written into them.
//
//   probe folders       the current user's Programs and Desktop folders, then
//                       the all-users Programs folder, one a line
//   probe create PATH   the error code CreateProcessW sets for PATH
//   probe text CODE     the system's text for CODE, C-escaped, on one line
#include <shlobj.h>
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

namespace {

int print_folders()
{
    const int folders[] = {CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS};
    for (int folder : folders) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
            return 1;
        wprintf(L"%ls\n", path);
    }
    return 0;
}

int print_create_error(wchar_t* path)
{
    STARTUPINFOW startup_info = {};
    startup_info.cb = sizeof startup_info;
    PROCESS_INFORMATION started = {};
    if (CreateProcessW(path, path, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup_info, &started)) {
        TerminateProcess(started.hProcess, 0);
        return 1;
    }
    wprintf(L"%lu\n", GetLastError());
    return 0;
}

int print_text(const wchar_t* code)
{
    wchar_t text[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(wcstoul(code, nullptr, 10)), 0, text, 512, nullptr);
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c == L'\r')
            wprintf(L"\\r");
        else if (*c == L'\n')
            wprintf(L"\\n");
        else if (*c == L'\\')
            wprintf(L"\\\\");
        else if (*c >= 0x20 && *c < 0x7f)
            wprintf(L"%lc", *c);
        else
            wprintf(L"\\u%04x", static_cast<unsigned>(*c));
    }
    wprintf(L"\n");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && wcscmp(argv[1], L"folders") == 0)
        return print_folders();
    if (argc == 3 && wcscmp(argv[1], L"create") == 0)
        return print_create_error(argv[2]);
    if (argc == 3 && wcscmp(argv[1], L"text") == 0)
        return print_text(argv[2]);
    fwprintf(stderr, L"usage: probe folders | create PATH | text CODE\n");
    return 2;
}
