// Times program starts for the benchmark, all from this one process, so that
// no start of a helper falls into a measured one.
//
// Usage: stopwatch <plan file>. The plan is UTF-16LE text, fields ended by
// NUL: the rounds, the warm-up rounds, the pause in milliseconds, then for
// each way its name, the program's path, its raw command line and what ends
// the time: "application" (the stand-in's own code begins; its clock file
// tells when) or "exit" (the program has ended). Each round starts with the
// next way, so no way always follows the same one. Before each start the
// last start's processes have ended and the pause has passed: under Wine a
// start that overlaps the end of another takes about twice as long.
//
// Standard output: one line "<way> <round> <microseconds>" for each measured
// start.
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

namespace {

struct Way {
    const wchar_t* name;
    const wchar_t* program;
    const wchar_t* command_line;
    bool until_exit;
};

wchar_t plan[1 << 16];
Way ways[16];
wchar_t command_line[32768];

unsigned long long wall_clock()
{
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return static_cast<unsigned long long>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

bool read_plan(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = 0;
    bool ok = ReadFile(file, plan, sizeof plan - 2 * sizeof(wchar_t), &size, nullptr);
    CloseHandle(file);
    return ok;
}

const wchar_t* next_field(const wchar_t*& cursor)
{
    const wchar_t* field = cursor;
    cursor += wcslen(cursor) + 1;
    return field;
}

// The stand-in's clock file: the wall-clock time its own code began.
bool read_clock(const wchar_t* path, unsigned long long* clock)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    wchar_t text[64] = {};
    DWORD size = 0;
    bool ok = ReadFile(file, text, sizeof text - sizeof(wchar_t), &size, nullptr) && size > 0;
    CloseHandle(file);
    *clock = wcstoull(text, nullptr, 10);
    return ok;
}

bool wait_for_file(const wchar_t* path)
{
    for (int waited = 0; waited < 60000; ++waited) {
        if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(1);
    }
    return false;
}

// One start; returns its time in 100 ns units, or 0 when it failed.
unsigned long long time_start(const Way& way, const wchar_t* record, const wchar_t* clock, DWORD pause)
{
    DeleteFileW(record);
    DeleteFileW(clock);
    SetEnvironmentVariableW(L"STANDIN_RECORD", record);
    wcscpy(command_line, way.command_line);
    STARTUPINFOW startup_info = {};
    startup_info.cb = sizeof startup_info;
    PROCESS_INFORMATION started = {};
    unsigned long long begin = wall_clock();
    if (!CreateProcessW(way.program, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup_info,
                        &started)) {
        // Wine can fail the first start of a freshly copied program with
        // ERROR_INTERNAL_ERROR before any of its code runs (see
        // tests/WINE.md); such a start is tried once more.
        if (GetLastError() != ERROR_INTERNAL_ERROR)
            return 0;
        wcscpy(command_line, way.command_line);
        begin = wall_clock();
        if (!CreateProcessW(way.program, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup_info, &started))
            return 0;
    }
    unsigned long long end = 0;
    if (way.until_exit) {
        WaitForSingleObject(started.hProcess, INFINITE);
        end = wall_clock();
    }
    else if (!wait_for_file(record) || !read_clock(clock, &end)) {
        end = 0;
    }
    // The application stand-in ends right after its record; the pause lets
    // it and the program started here go completely.
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    Sleep(pause);
    return end > begin ? end - begin : 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2 || !read_plan(argv[1])) {
        fwprintf(stderr, L"usage: stopwatch <plan file>\n");
        return 90;
    }
    const wchar_t* cursor = plan;
    int rounds = _wtoi(next_field(cursor));
    int warm_up = _wtoi(next_field(cursor));
    DWORD pause = static_cast<DWORD>(_wtoi(next_field(cursor)));
    int way_count = 0;
    while (*cursor != L'\0' && way_count < 16) {
        Way& way = ways[way_count++];
        way.name = next_field(cursor);
        way.program = next_field(cursor);
        way.command_line = next_field(cursor);
        way.until_exit = wcscmp(next_field(cursor), L"exit") == 0;
    }

    static wchar_t record[32768 + 16];
    static wchar_t clock[32768 + 32];
    swprintf(record, sizeof record / sizeof record[0], L"%ls.record", argv[1]);
    swprintf(clock, sizeof clock / sizeof clock[0], L"%ls.record.clock", argv[1]);
    for (int round = 0; round < warm_up + rounds; ++round) {
        for (int i = 0; i < way_count; ++i) {
            const Way& way = ways[(round + i) % way_count];
            unsigned long long took = time_start(way, record, clock, pause);
            if (took == 0) {
                fwprintf(stderr, L"stopwatch: %ls failed (error %lu)\n", way.name, GetLastError());
                return 91;
            }
            if (round >= warm_up)
                wprintf(L"%ls %d %llu\n", way.name, round - warm_up + 1, took / 10);
        }
    }
    return 0;
}
