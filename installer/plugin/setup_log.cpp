#include "setup_log.h"

#include "log_option.h"
#include "text.h"

#include <wchar.h>
#include <windows.h>

namespace {

HANDLE log_file = INVALID_HANDLE_VALUE;
// What the log is, read when it is opened: Wine answers a handle whose file
// has since been renamed with a volume serial number of 0.
BY_HANDLE_FILE_INFORMATION log_identity;
wchar_t log_path[path_capacity];
wchar_t log_line[path_capacity];
// Every UTF-16 unit takes at most three bytes of UTF-8.
char log_bytes[3 * path_capacity];

// The local time and its offset from UTC, as the machine's time zone has it.
bool now_text(wchar_t* text, size_t capacity)
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone;
    DWORD zone_kind = GetTimeZoneInformation(&zone);
    long bias = zone.Bias;
    if (zone_kind == TIME_ZONE_ID_DAYLIGHT)
        bias += zone.DaylightBias;
    else if (zone_kind == TIME_ZONE_ID_STANDARD)
        bias += zone.StandardBias;
    return format_local_time(text, capacity, local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                             local.wSecond, -bias);
}

} // namespace

bool open_setup_log(const wchar_t* raw_command_line)
{
    if (log_file != INVALID_HANDLE_VALUE)
        return true;
    if (!log_file_given(raw_command_line, log_path, path_capacity))
        return false;
    // Shared for deletion, which lets a rename move it: a log given inside
    // the install folder moves with the user's entries into the new version
    // and never holds the update back.
    log_file = CreateFileW(log_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log_file == INVALID_HANDLE_VALUE)
        return false;
    if (!GetFileInformationByHandle(log_file, &log_identity))
        log_identity = BY_HANDLE_FILE_INFORMATION{};
    return true;
}

bool is_setup_log(const wchar_t* path)
{
    const BY_HANDLE_FILE_INFORMATION& own = log_identity;
    if (log_file == INVALID_HANDLE_VALUE || (own.nFileIndexHigh == 0 && own.nFileIndexLow == 0))
        return false;
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION other;
    bool same = GetFileInformationByHandle(file, &other) && other.dwVolumeSerialNumber == own.dwVolumeSerialNumber &&
                other.nFileIndexHigh == own.nFileIndexHigh && other.nFileIndexLow == own.nFileIndexLow;
    CloseHandle(file);
    return same;
}

void write_setup_log(const wchar_t* text)
{
    if (log_file == INVALID_HANDLE_VALUE)
        return;
    wchar_t time[40];
    if (!now_text(time, 40))
        time[0] = L'\0';
    if (format_bounded(log_line, path_capacity, L"%ls ", time) < 0)
        return;
    // One line an entry: a box's paragraphs join with a blank.
    size_t length_used = wcslen(log_line);
    for (const wchar_t* character = text; *character != L'\0' && length_used + 3 < path_capacity; ++character) {
        bool line_break = *character == L'\r' || *character == L'\n';
        if (line_break && length_used > 0 && log_line[length_used - 1] == L' ')
            continue;
        log_line[length_used++] = line_break ? L' ' : *character;
    }
    wcscpy(log_line + length_used, L"\r\n");
    int length = WideCharToMultiByte(CP_UTF8, 0, log_line, -1, log_bytes, sizeof log_bytes, nullptr, nullptr);
    if (length <= 1)
        return;
    DWORD written = 0;
    WriteFile(log_file, log_bytes, static_cast<DWORD>(length - 1), &written, nullptr);
}

void close_setup_log()
{
    if (log_file == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(log_file);
    log_file = INVALID_HANDLE_VALUE;
}
