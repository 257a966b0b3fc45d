// Asks the system what a test expects, so that tests compare against the
// bench's own answers rather than codes or folders written into them.
//
//   probe folders       the current user's Programs and Desktop folders, then
//                       the all-users Programs folder, one a line
//   probe create PATH   the error code CreateProcessW sets for PATH
//   probe text CODE     the system's text for CODE, C-escaped, on one line
//   probe resources EXE the version resource, the icon group and, last, the
//                       manifest of EXE, as the system reads them
//   probe processes     the image path of every process it can open, one a line
//   probe commands IMAGE  the command line and then the current folder of
//                       every process of that image path it can read,
//                       C-escaped, one a line each
//   probe temp          the temporary folder, as GetTempPathW gives it
//   probe shortcut LNK  the shell link's target, arguments, working folder
//                       and icon, as the shell reads them, C-escaped
//   probe hold PATH MS  opens PATH for writing, shared with nobody, prints
//                       "holding" and keeps it open MS milliseconds
//   probe short PATH    the 8.3 short form of PATH
//   probe rename FROM TO  MoveFileExW's error code for the rename, 0 when it
//                       renamed (and then renamed back)
//   probe remove-link PATH  removes PATH as the setup removes a link: opened
//                       as the link, for deletion, marked and closed; prints
//                       the error code, 0 when the mark was taken
//   probe make-shortcut LNK TARGET  a shell link LNK to TARGET
//   probe paste CAPTION ID TEXT  puts TEXT into the control ID of the page
//                       shown in the window CAPTION, as a paste does (a
//                       typed tab moves the focus instead); prints "pasted"
//   probe field CAPTION ID  the text of the control ID of that page, C-escaped
//   probe texts CAPTION  each visible control of the window CAPTION with a
//                       text: its ID, class and text, C-escaped, a line each
//   probe fit CAPTION   measures every visible text of the window CAPTION
//                       with its control's own font (fit_check.dll, loaded
//                       into the window's process) and prints a line for
//                       each that does not fit and each control over a
//                       push button; exit code 0 when all fit, 1 when not,
//                       3 when it could not measure; on stderr, how
//                       DrawTextW breaks a line of Japanese and one of
//                       Chinese written without blanks, in the font of the
//                       window's wrapped texts: "between characters" or
//                       "at blanks only"
#include "fit_request.h"
#include "process_text.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

namespace {

int print_folders()
{
    const int folders[] = {CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS, CSIDL_LOCAL_APPDATA};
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

// Any text on one line, C-escaped, so that it survives the console's code page.
void print_escaped(const wchar_t* text)
{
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
}

int print_text(const wchar_t* code)
{
    wchar_t text[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(wcstoul(code, nullptr, 10)), 0, text, 512, nullptr);
    print_escaped(text);
    return 0;
}

void print_version(const wchar_t* path)
{
    static unsigned char version[65536];
    if (!GetFileVersionInfoW(path, 0, sizeof version, version))
        return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    if (VerQueryValueW(version, L"\\", reinterpret_cast<void**>(&fixed), &size))
        wprintf(L"fixed=%08lx %08lx %08lx %08lx %lx %lx %lx %lx %lx %lx %lx\n", fixed->dwFileVersionMS,
                fixed->dwFileVersionLS, fixed->dwProductVersionMS, fixed->dwProductVersionLS, fixed->dwFileFlagsMask,
                fixed->dwFileFlags, fixed->dwFileOS, fixed->dwFileType, fixed->dwFileSubtype, fixed->dwFileDateMS,
                fixed->dwFileDateLS);
    WORD* translation = nullptr;
    if (VerQueryValueW(version, L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &size))
        wprintf(L"translation=%04x %04x (%u bytes)\n", translation[0], translation[1], size);
    const wchar_t* keys[] = {L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion",
                             L"OriginalFilename"};
    for (const wchar_t* key : keys) {
        wchar_t query[128];
        swprintf(query, 128, L"\\StringFileInfo\\040904B0\\%ls", key);
        wchar_t* value = nullptr;
        if (VerQueryValueW(version, query, reinterpret_cast<void**>(&value), &size))
            wprintf(L"%ls=%ls\n", key, value);
    }
}

const unsigned char* resource(HMODULE module, const wchar_t* type, WORD id, DWORD* size)
{
    HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (found == nullptr)
        return nullptr;
    *size = SizeofResource(module, found);
    return static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
}

#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

int print_resources(const wchar_t* path)
{
    print_version(path);
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr)
        return 1;
    DWORD size = 0;
    const unsigned char* group = resource(module, RT_GROUP_ICON, 1, &size);
    if (group != nullptr) {
        WORD count = *reinterpret_cast<const WORD*>(group + 4);
        const IconGroupEntry* entries = reinterpret_cast<const IconGroupEntry*>(group + 6);
        for (WORD i = 0; i < count; ++i) {
            DWORD image_size = 0;
            const unsigned char* image = resource(module, RT_ICON, entries[i].id, &image_size);
            // A PNG image names its width in the IHDR chunk.
            unsigned long png_width = image != nullptr && image_size > 24 && memcmp(image, "\x89PNG", 4) == 0
                                          ? (unsigned long)image[16] << 24 | image[17] << 16 | image[18] << 8 | image[19]
                                          : 0;
            wprintf(L"icon=%u %u %u %u %u %lu %lu\n", entries[i].id, entries[i].width, entries[i].height,
                    entries[i].planes, entries[i].bit_count, png_width, image != nullptr ? image_size : 0);
        }
    }
    const unsigned char* manifest = resource(module, RT_MANIFEST, 1, &size);
    if (manifest != nullptr) {
        wprintf(L"manifest:\n");
        fflush(stdout);
        fwrite(manifest, 1, size, stdout);
    }
    return 0;
}

// The image path of every process it can open, or with `commands_of` the
// command line and current folder of each process of that image.
int print_processes(const wchar_t* commands_of)
{
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE)
        return 1;
    DWORD access = commands_of == nullptr ? PROCESS_QUERY_LIMITED_INFORMATION
                                          : PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(processes, &entry); more; more = Process32NextW(processes, &entry)) {
        HANDLE process = OpenProcess(access, FALSE, entry.th32ProcessID);
        if (process == nullptr)
            continue;
        static wchar_t image[32768];
        static wchar_t command_line[32768];
        static wchar_t current_folder[32768];
        DWORD length = 32768;
        bool named = QueryFullProcessImageNameW(process, 0, image, &length);
        if (named && commands_of == nullptr) {
            wprintf(L"%ls\n", image);
        } else if (named && _wcsicmp(image, commands_of) == 0 &&
                   read_process_texts(process, command_line, current_folder, 32768)) {
            print_escaped(command_line);
            print_escaped(current_folder);
        }
        CloseHandle(process);
    }
    CloseHandle(processes);
    return 0;
}

int print_temp()
{
    static wchar_t folder[32768];
    if (GetTempPathW(32768, folder) == 0)
        return 1;
    wprintf(L"%ls\n", folder);
    return 0;
}

int print_shortcut(const wchar_t* path)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    int result = 1;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(path, STGM_READ))) {
        static wchar_t text[32768];
        int icon = -1;
        link->GetPath(text, 32768, nullptr, SLGP_RAWPATH);
        wprintf(L"target=");
        print_escaped(text);
        link->GetArguments(text, 32768);
        wprintf(L"arguments=");
        print_escaped(text);
        link->GetWorkingDirectory(text, 32768);
        wprintf(L"folder=");
        print_escaped(text);
        link->GetIconLocation(text, 32768, &icon);
        wprintf(L"icon=");
        print_escaped(text);
        wprintf(L"icon index=%d\n", icon);
        result = 0;
    }
    if (file != nullptr)
        file->Release();
    if (link != nullptr)
        link->Release();
    CoUninitialize();
    return result;
}

// A shell link to `target`, as a user's own shortcut of that name would be.
int make_shortcut(const wchar_t* path, const wchar_t* target)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    int result = 1;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->SetPath(target)) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Save(path, TRUE)))
        result = 0;
    if (file != nullptr)
        file->Release();
    if (link != nullptr)
        link->Release();
    CoUninitialize();
    return result;
}

int hold_file(const wchar_t* path, const wchar_t* milliseconds)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    wprintf(L"holding\n");
    fflush(stdout);
    Sleep(static_cast<DWORD>(wcstoul(milliseconds, nullptr, 10)));
    CloseHandle(file);
    return 0;
}

// The 8.3 short form of an existing path, as GetShortPathNameW gives it.
int print_short_path(const wchar_t* path)
{
    static wchar_t short_path[32768];
    if (GetShortPathNameW(path, short_path, 32768) == 0)
        return 1;
    wprintf(L"%ls\n", short_path);
    return 0;
}

// Whether this Windows renames a folder: prints the error code of
// MoveFileExW, 0 when it renamed (and renames it back).
int print_rename(const wchar_t* from, const wchar_t* to)
{
    if (MoveFileExW(from, to, 0)) {
        MoveFileExW(to, from, 0);
        wprintf(L"0\n");
        return 0;
    }
    wprintf(L"%lu\n", GetLastError());
    return 0;
}

// The setup's removal of a link, so that a test can see whether this
// Windows removes the link or acts on what it points to.
int print_link_removal(const wchar_t* path)
{
    HANDLE link = CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (link == INVALID_HANDLE_VALUE) {
        wprintf(L"%lu\n", GetLastError());
        return 0;
    }
    FILE_DISPOSITION_INFO removal = {TRUE};
    DWORD code = SetFileInformationByHandle(link, FileDispositionInfo, &removal, sizeof removal) ? 0 : GetLastError();
    CloseHandle(link);
    wprintf(L"%lu\n", code);
    return 0;
}

// The control of that ID at any depth below a window.
HWND find_control_below(HWND parent, int control_id)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == control_id)
            return child;
        HWND found = find_control_below(child, control_id);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// Whether a window's caption is `caption`, trailing blanks aside: NSIS
// ends its window's caption with one.
bool has_caption(HWND window, const wchar_t* caption)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    size_t length = wcslen(text);
    while (length > 0 && text[length - 1] == L' ')
        text[--length] = L'\0';
    return wcscmp(text, caption) == 0;
}

// The page of a wizard is a dialog inside its window: the first window of
// that caption with the control.
HWND find_page_control(const wchar_t* caption, int control_id)
{
    for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
        HWND control = has_caption(window, caption) ? find_control_below(window, control_id) : nullptr;
        if (control != nullptr)
            return control;
    }
    return nullptr;
}

int paste_text(const wchar_t* caption, const wchar_t* control_id, const wchar_t* text)
{
    HWND control = find_page_control(caption, _wtoi(control_id));
    if (control == nullptr) {
        fwprintf(stderr, L"no control %ls in a window \"%ls\"\n", control_id, caption);
        return 1;
    }
    if (!SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)))
        return 1;
    wprintf(L"pasted\n");
    return 0;
}

int print_field(const wchar_t* caption, const wchar_t* control_id)
{
    HWND control = find_page_control(caption, _wtoi(control_id));
    if (control == nullptr) {
        fwprintf(stderr, L"no control %ls in a window \"%ls\"\n", control_id, caption);
        return 1;
    }
    static wchar_t text[32768];
    // Another process's control: GetWindowTextW would not ask it.
    SendMessageW(control, WM_GETTEXT, 32768, reinterpret_cast<LPARAM>(text));
    print_escaped(text);
    return 0;
}

void print_texts_below(HWND parent)
{
    static wchar_t text[32768];
    wchar_t kind[64];
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        text[0] = L'\0';
        SendMessageW(child, WM_GETTEXT, 32768, reinterpret_cast<LPARAM>(text));
        GetClassNameW(child, kind, 64);
        if (text[0] != L'\0') {
            wprintf(L"%d\t%ls\t", GetDlgCtrlID(child), kind);
            print_escaped(text);
        }
        print_texts_below(child);
    }
}

int print_texts(const wchar_t* caption)
{
    for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
        if (has_caption(window, caption) && IsWindowVisible(window)) {
            print_texts_below(window);
            return 0;
        }
    }
    fwprintf(stderr, L"no window \"%ls\"\n", caption);
    return 1;
}

HWND find_visible_window(const wchar_t* caption)
{
    for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
        if (has_caption(window, caption) && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// The handle of the visible top-level window with that caption, as a hex
// number, which Wine's relay channel prints for a handle argument.
int print_window(const wchar_t* caption)
{
    HWND window = find_visible_window(caption);
    if (window == nullptr) {
        fwprintf(stderr, L"no window \"%ls\"\n", caption);
        return 1;
    }
    wprintf(L"%llx\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return 0;
}

// Loads fit_check.dll, which lies beside the probe, into the process
// `process_id` and waits until it has written its report.
bool run_fit_check(DWORD process_id)
{
    static wchar_t library[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, library, MAX_PATH);
    wchar_t* name = wcsrchr(library, L'\\');
    if (length == 0 || length >= MAX_PATH - 16 || name == nullptr)
        return false;
    wcscpy(name + 1, L"fit_check.dll");
    wchar_t done_name[64];
    swprintf(done_name, 64, FIT_DONE_FORMAT, process_id);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, done_name);
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                     PROCESS_VM_WRITE | PROCESS_VM_READ | SYNCHRONIZE,
                                 FALSE, process_id);
    bool reported = false;
    if (done != nullptr && process != nullptr) {
        SIZE_T size = (wcslen(library) + 1) * sizeof(wchar_t);
        void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        // kernel32 lies at the same address in every process of a session.
        auto load_library = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
        HANDLE thread = remote != nullptr && WriteProcessMemory(process, remote, library, size, nullptr)
                            ? CreateRemoteThread(process, nullptr, 0, load_library, remote, 0, nullptr)
                            : nullptr;
        if (thread != nullptr) {
            DWORD loaded = 0;
            WaitForSingleObject(thread, 30000);
            GetExitCodeThread(thread, &loaded);
            CloseHandle(thread);
            reported = loaded != 0 && WaitForSingleObject(done, 30000) == WAIT_OBJECT_0;
            if (loaded == 0)
                fwprintf(stderr, L"the window's process did not load %ls\n", library);
        }
        if (remote != nullptr)
            VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    if (process != nullptr)
        CloseHandle(process);
    if (done != nullptr)
        CloseHandle(done);
    return reported;
}

int check_fit(const wchar_t* caption)
{
    HWND window = find_visible_window(caption);
    if (window == nullptr) {
        fwprintf(stderr, L"no window \"%ls\"\n", caption);
        return 3;
    }
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    wchar_t mapping_name[64];
    swprintf(mapping_name, 64, FIT_MAPPING_FORMAT, process_id);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FitRequest),
                                        mapping_name);
    FitRequest* request = mapping != nullptr
                              ? static_cast<FitRequest*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0))
                              : nullptr;
    int result = 3;
    if (request != nullptr) {
        memset(request, 0, sizeof *request);
        request->window = window;
        request->unspaced_at_blanks_only[0] = request->unspaced_at_blanks_only[1] = -1;
        if (run_fit_check(process_id)) {
            fflush(stdout);
            wprintf(L"%ls", request->report);
            fwprintf(stderr, L"%ld texts measured, %ld faults\n", request->measured, request->faults);
            const wchar_t* breaks[] = {L"between characters", L"at blanks only", L"not measured"};
            fwprintf(stderr, L"line breaks\tJapanese\t%ls\tChinese\t%ls\n",
                     breaks[request->unspaced_at_blanks_only[0] < 0 ? 2 : request->unspaced_at_blanks_only[0]],
                     breaks[request->unspaced_at_blanks_only[1] < 0 ? 2 : request->unspaced_at_blanks_only[1]]);
            result = request->faults == 0 ? 0 : 1;
        } else {
            fwprintf(stderr, L"could not measure the window \"%ls\"\n", caption);
        }
        UnmapViewOfFile(request);
    }
    if (mapping != nullptr)
        CloseHandle(mapping);
    return result;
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
    if (argc == 3 && wcscmp(argv[1], L"resources") == 0)
        return print_resources(argv[2]);
    if (argc == 2 && wcscmp(argv[1], L"processes") == 0)
        return print_processes(nullptr);
    if (argc == 3 && wcscmp(argv[1], L"commands") == 0)
        return print_processes(argv[2]);
    if (argc == 2 && wcscmp(argv[1], L"temp") == 0)
        return print_temp();
    if (argc == 3 && wcscmp(argv[1], L"shortcut") == 0)
        return print_shortcut(argv[2]);
    if (argc == 4 && wcscmp(argv[1], L"hold") == 0)
        return hold_file(argv[2], argv[3]);
    if (argc == 3 && wcscmp(argv[1], L"short") == 0)
        return print_short_path(argv[2]);
    if (argc == 4 && wcscmp(argv[1], L"rename") == 0)
        return print_rename(argv[2], argv[3]);
    if (argc == 3 && wcscmp(argv[1], L"remove-link") == 0)
        return print_link_removal(argv[2]);
    if (argc == 4 && wcscmp(argv[1], L"make-shortcut") == 0)
        return make_shortcut(argv[2], argv[3]);
    if (argc == 3 && wcscmp(argv[1], L"texts") == 0)
        return print_texts(argv[2]);
    if (argc == 3 && wcscmp(argv[1], L"fit") == 0)
        return check_fit(argv[2]);
    if (argc == 4 && wcscmp(argv[1], L"field") == 0)
        return print_field(argv[2], argv[3]);
    if (argc == 3 && wcscmp(argv[1], L"window") == 0)
        return print_window(argv[2]);
    if (argc == 5 && wcscmp(argv[1], L"paste") == 0)
        return paste_text(argv[2], argv[3], argv[4]);
    fwprintf(stderr, L"usage: probe folders | create PATH | text CODE | resources EXE | processes | commands IMAGE | temp "
                     L"| shortcut LNK | hold PATH MS | short PATH | rename FROM TO | paste CAPTION ID TEXT | field CAPTION ID "
                     L"| texts CAPTION | window CAPTION | fit CAPTION | make-shortcut LNK TARGET\n");
    return 2;
}
