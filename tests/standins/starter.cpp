// Starts a program with an exact raw command line, as a shell or shortcut
// would, waits for it and ends with its exit code, which it also prints
// whole.
//
// Usage: starter <request file>. The request is UTF-16LE text, fields ended
// by NUL: the program's path (empty: none, the program found from the
// command line, as a tool starts a command it read from the registry), its
// raw command line, and the show value to pass with STARTF_USESHOWWINDOW
// (empty for none). The starter's own
// environment, which the program inherits, is written to "<request>.env".
// Standard output gets the started process's id, and the wall-clock time
// (100 ns units) just after the program's end.
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

namespace {

wchar_t request[1 << 17];

bool read_request(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = 0;
    bool ok = ReadFile(file, request, sizeof request - sizeof(wchar_t), &size, nullptr);
    CloseHandle(file);
    return ok;
}

bool write_environment(const wchar_t* request_path)
{
    static wchar_t path[32768 + 8];
    swprintf(path, sizeof path / sizeof path[0], L"%ls.env", request_path);
    wchar_t* environment = GetEnvironmentStringsW();
    const wchar_t* end = environment;
    while (*end != L'\0')
        end += wcslen(end) + 1;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD size = static_cast<DWORD>(static_cast<size_t>(end - environment) * sizeof(wchar_t));
    DWORD written = 0;
    bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, environment, size, &written, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    FreeEnvironmentStringsW(environment);
    return ok;
}

unsigned long long wall_clock()
{
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return static_cast<unsigned long long>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2 || !read_request(argv[1]) || !write_environment(argv[1])) {
        fwprintf(stderr, L"starter: cannot read the request\n");
        return 90;
    }
    wchar_t* program = request;
    wchar_t* command_line = program + wcslen(program) + 1;
    const wchar_t* show = command_line + wcslen(command_line) + 1;

    STARTUPINFOW startup_info = {};
    startup_info.cb = sizeof startup_info;
    if (*show != L'\0') {
        startup_info.dwFlags = STARTF_USESHOWWINDOW;
        startup_info.wShowWindow = static_cast<WORD>(wcstoul(show, nullptr, 10));
    }
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(*program != L'\0' ? program : nullptr, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup_info,
                        &started)) {
        fwprintf(stderr, L"starter: CreateProcessW failed with %lu\n", GetLastError());
        return 91;
    }
    // The test tells the started program's calls apart by this id.
    wprintf(L"started %04lx\n", started.dwProcessId);
    fflush(stdout);
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    wprintf(L"end clock %llu\n", wall_clock());
    DWORD exit_code = 92;
    GetExitCodeProcess(started.hProcess, &exit_code);
    CloseHandle(started.hProcess);
    // A Unix parent sees only the low 8 bits of an exit code; the whole
    // code (1618, 15618) goes to the output.
    wprintf(L"exit code %lu\n", exit_code);
    fflush(stdout);
    return static_cast<int>(exit_code);
}
