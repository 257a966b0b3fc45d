#include "command_line.h"

#include <windows.h>

const wchar_t* command_line_tail(const wchar_t* raw_command_line)
{
    if (raw_command_line == nullptr)
        return L"";

    // The program name ends at the first blank outside quotes; quotes are
    // walked over, never removed, and backslashes escape nothing.
    const wchar_t* cursor = raw_command_line;
    bool inside_quotes = false;
    while (*cursor > L' ' || (*cursor != L'\0' && inside_quotes)) {
        if (*cursor == L'"')
            inside_quotes = !inside_quotes;
        ++cursor;
    }

    while (*cursor != L'\0' && *cursor <= L' ')
        ++cursor;
    return cursor;
}

int show_state(unsigned long startup_flags, unsigned short show_window)
{
    if (startup_flags & STARTF_USESHOWWINDOW)
        return show_window;
    return SW_SHOWDEFAULT;
}
