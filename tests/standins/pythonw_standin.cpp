// Stands in for runtime\pythonw.exe: records what it was started with.
//
// The record is UTF-16LE text, fields ended by NUL: the raw command line, the
// current folder, the start-up flags and show value in decimal, then the
// environment block as received. It goes to %STANDIN_RECORD%, or next to this
// program as record.bin. The wall-clock time at which the stand-in's own code
// began, in 100 ns units, goes to "<record>.clock" first. With
// %STANDIN_LINGER_UNTIL% (a file's path) the stand-in then stays alive until
// that file exists, as an open application stays until its user closes it,
// and, as it ends, writes the wall-clock time of its end to "<record>.end".
// A test releases it when it is done with it, never after a time that only
// a fast machine keeps to.
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

namespace {

wchar_t record[1 << 20];
size_t record_length;

void append(const wchar_t* text, size_t length)
{
    if (record_length + length + 1 > sizeof record / sizeof record[0])
        ExitProcess(3);
    wmemcpy(record + record_length, text, length);
    record_length += length;
    record[record_length++] = L'\0';
}

void append(const wchar_t* text) { append(text, wcslen(text)); }

bool write_file(const wchar_t* path, const void* bytes, DWORD size)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size;
    CloseHandle(file);
    return ok;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    FILETIME began;
    GetSystemTimePreciseAsFileTime(&began);
    static wchar_t text[32768];

    append(GetCommandLineW());
    DWORD folder_length = GetCurrentDirectoryW(32768, text);
    append(text, folder_length);

    STARTUPINFOW startup_info = {};
    GetStartupInfoW(&startup_info);
    swprintf(text, 64, L"%lu", startup_info.dwFlags);
    append(text);
    swprintf(text, 64, L"%u", static_cast<unsigned>(startup_info.wShowWindow));
    append(text);

    // Taken before this program reads any variable of its own.
    wchar_t* environment = GetEnvironmentStringsW();
    for (const wchar_t* entry = environment; *entry != L'\0'; entry += wcslen(entry) + 1)
        append(entry);
    FreeEnvironmentStringsW(environment);

    static wchar_t record_path[32768];
    if (GetEnvironmentVariableW(L"STANDIN_RECORD", record_path, 32768) == 0) {
        GetModuleFileNameW(nullptr, record_path, 32768);
        wcscpy(wcsrchr(record_path, L'\\') + 1, L"record.bin");
    }
    static wchar_t clock_path[32768 + 8];
    swprintf(clock_path, sizeof clock_path / sizeof clock_path[0], L"%ls.clock", record_path);
    swprintf(text, 64, L"%llu", static_cast<unsigned long long>(began.dwHighDateTime) << 32 | began.dwLowDateTime);
    if (!write_file(clock_path, text, static_cast<DWORD>(wcslen(text) * sizeof(wchar_t))))
        return 2;
    static wchar_t partial_path[32768 + 8];
    swprintf(partial_path, sizeof partial_path / sizeof partial_path[0], L"%ls.part", record_path);
    // Written aside and moved into place, so a reader never sees half a record.
    if (!write_file(partial_path, record, static_cast<DWORD>(record_length * sizeof(wchar_t))) ||
        !MoveFileExW(partial_path, record_path, MOVEFILE_REPLACE_EXISTING))
        return 2;

    static wchar_t release_path[32768];
    if (GetEnvironmentVariableW(L"STANDIN_LINGER_UNTIL", release_path, 32768) != 0) {
        // Bounded, so that a test that dies holding it leaves no process for ever.
        for (int waited = 0; waited < 30 * 60 * 50 && GetFileAttributesW(release_path) == INVALID_FILE_ATTRIBUTES;
             ++waited)
            Sleep(20);
        static wchar_t end_path[32768 + 8];
        swprintf(end_path, sizeof end_path / sizeof end_path[0], L"%ls.end", record_path);
        FILETIME ended;
        GetSystemTimePreciseAsFileTime(&ended);
        swprintf(text, 64, L"%llu", static_cast<unsigned long long>(ended.dwHighDateTime) << 32 | ended.dwLowDateTime);
        write_file(end_path, text, static_cast<DWORD>(wcslen(text) * sizeof(wchar_t)));
    }
    return 0;
}
