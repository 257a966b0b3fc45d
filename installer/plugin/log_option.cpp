#include "log_option.h"

#include "command_line.h"
#include "text.h"

#include <wchar.h>

namespace {

bool starts_with_option(const wchar_t* text, const wchar_t* option)
{
    return _wcsnicmp(text, option, wcslen(option)) == 0;
}

bool copy_until(const wchar_t* from, wchar_t end, wchar_t* path, size_t capacity)
{
    const wchar_t* stop = wcschr(from, end);
    size_t length = stop == nullptr ? wcslen(from) : static_cast<size_t>(stop - from);
    if (length == 0 || length >= capacity)
        return false;
    wmemcpy(path, from, length);
    path[length] = L'\0';
    return true;
}

} // namespace

bool log_file_given(const wchar_t* raw_command_line, wchar_t* path, size_t capacity)
{
    const wchar_t* cursor = command_line_tail(raw_command_line);
    while (*cursor != L'\0') {
        while (*cursor == L' ' || *cursor == L'\t')
            ++cursor;
        bool quoted = *cursor == L'"';
        const wchar_t* argument = quoted ? cursor + 1 : cursor;
        // /D= takes the rest of the line: nothing after it is an option.
        if (starts_with_option(argument, L"/D="))
            return false;
        if (starts_with_option(argument, L"/LOG=")) {
            const wchar_t* value = argument + 5;
            if (quoted)
                return copy_until(value, L'"', path, capacity);
            if (*value == L'"')
                return copy_until(value + 1, L'"', path, capacity);
            return copy_until(value, L' ', path, capacity);
        }
        wchar_t argument_end = quoted ? L'"' : L' ';
        cursor = argument;
        while (*cursor != L'\0' && *cursor != argument_end)
            ++cursor;
        if (*cursor == L'"')
            ++cursor;
    }
    return false;
}

bool format_local_time(wchar_t* text, size_t capacity, unsigned year, unsigned month, unsigned day, unsigned hour,
                       unsigned minute, unsigned second, long offset_minutes)
{
    wchar_t sign = offset_minutes < 0 ? L'-' : L'+';
    unsigned long offset = static_cast<unsigned long>(offset_minutes < 0 ? -offset_minutes : offset_minutes);
    int written = _snwprintf(text, capacity, L"%04u-%02u-%02uT%02u:%02u:%02u%lc%02lu:%02lu", year, month, day, hour,
                             minute, second, sign, offset / 60, offset % 60);
    if (written < 0 || static_cast<size_t>(written) >= capacity) {
        if (capacity > 0)
            text[0] = L'\0';
        return false;
    }
    return true;
}
