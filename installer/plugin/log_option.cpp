/*
 * Reads options from the setup's raw command line and formats a local time. Both lookups start at
 * the command line's tail and call next_argument in a loop, feeding each returned position back in
 * as the next cursor, until an argument matches or null ends the walk. The text is never changed
 * or split: an argument is only a pointer into the line, so each caller works out for itself where
 * it ends.
 */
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
    // A length equal to the capacity is refused too, since the terminator needs a place. With no
    // end character in the text, everything up to its end is taken.
    if (length == 0 || length >= capacity)
        return false;
    wmemcpy(path, from, length);
    path[length] = L'\0';
    return true;
}

} // namespace

namespace {

// The argument at `cursor` in the tail (blanks before it skipped):
// `argument` receives its start, past an opening quote, which `quoted`
// tells; returns where the next one begins, null at the end of the line or
// at /D=, which takes the rest of the line.
const wchar_t* next_argument(const wchar_t* cursor, const wchar_t** argument, bool* quoted)
{
    while (*cursor == L' ' || *cursor == L'\t')
        ++cursor;
    if (*cursor == L'\0')
        return nullptr;
    *quoted = *cursor == L'"';
    *argument = *quoted ? cursor + 1 : cursor;
    // Tested after an opening quote is skipped, so a quoted "/D= ends the walk as well.
    if (starts_with_option(*argument, L"/D="))
        return nullptr;
    cursor = *argument;
    if (*quoted)
        while (*cursor != L'\0' && *cursor != L'"')
            ++cursor;
    else
        while (*cursor != L'\0' && *cursor != L' ' && *cursor != L'\t')
            ++cursor;
    return *cursor == L'"' ? cursor + 1 : cursor;
}

} // namespace

bool log_file_given(const wchar_t* raw_command_line, wchar_t* path, size_t capacity)
{
    const wchar_t* argument = nullptr;
    bool quoted = false;
    for (const wchar_t* cursor = command_line_tail(raw_command_line);
         (cursor = next_argument(cursor, &argument, &quoted)) != nullptr;) {
        if (!starts_with_option(argument, L"/LOG="))
            continue;
        const wchar_t* value = argument + 5;
        if (quoted)
            return copy_until(value, L'"', path, capacity);
        // For /LOG="C:\a b\x.log" the quote opens after the equals sign, so the path runs to the
        // closing quote and keeps its blank.
        if (*value == L'"')
            return copy_until(value + 1, L'"', path, capacity);
        return copy_until(value, L' ', path, capacity);
    }
    return false;
}

bool switch_given(const wchar_t* raw_command_line, const wchar_t* name)
{
    const wchar_t* argument = nullptr;
    bool quoted = false;
    size_t length = wcslen(name);
    for (const wchar_t* cursor = command_line_tail(raw_command_line);
         (cursor = next_argument(cursor, &argument, &quoted)) != nullptr;) {
        // The character after the name decides: /UNINSTALLER leaves E there and is no match for
        // /UNINSTALL. The x stands for an argument that does not start with the name, as it is
        // none of the accepted ends.
        wchar_t after = starts_with_option(argument, name) ? argument[length] : L'x';
        if (after == L'\0' || after == L' ' || after == L'\t' || (quoted && after == L'"'))
            return true;
    }
    return false;
}

bool format_local_time(wchar_t* text, size_t capacity, unsigned year, unsigned month, unsigned day, unsigned hour,
                       unsigned minute, unsigned second, long offset_minutes)
{
    wchar_t sign = offset_minutes < 0 ? L'-' : L'+';
    // The sign is printed apart from the size: -90 becomes a minus and 90, which gives -01:30.
    unsigned long offset = static_cast<unsigned long>(offset_minutes < 0 ? -offset_minutes : offset_minutes);
    int written = _snwprintf(text, capacity, L"%04u-%02u-%02uT%02u:%02u:%02u%lc%02lu:%02lu", year, month, day, hour,
                             minute, second, sign, offset / 60, offset % 60);
    // _snwprintf returns a negative number when the text is cut, and exactly the capacity when it
    // fits without its terminator; both count as failure and leave an empty text.
    if (written < 0 || static_cast<size_t>(written) >= capacity) {
        if (capacity > 0)
            text[0] = L'\0';
        return false;
    }
    return true;
}
