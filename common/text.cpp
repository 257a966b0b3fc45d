#include "text.h"

#include <stdarg.h>
#include <stdio.h>

int format_bounded(wchar_t* destination, size_t capacity, const wchar_t* format, ...)
{
    if (destination == nullptr || capacity == 0)
        return -1;

    va_list arguments;
    va_start(arguments, format);
    // The C runtime leaves the text unterminated when it fills the buffer
    // exactly, and returns -1 when it had to stop short.
    int written = _vsnwprintf(destination, capacity, format, arguments);
    va_end(arguments);

    if (written < 0 || static_cast<size_t>(written) >= capacity) {
        destination[0] = L'\0';
        return -1;
    }
    return written;
}
