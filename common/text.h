#pragma once

#include <stddef.h>

// Capacity of every long text buffer, terminator included.
constexpr size_t path_capacity = 32768;

// CreateProcessW takes at most 32767 characters with the terminator, and
// silently cuts a longer line; a cut line would carry words nobody gave.
constexpr size_t command_line_capacity = 32767;

// printf-style formatting (only %ls and %lu are used) into a buffer of
// `capacity` wide characters. Returns the count written, or -1 when the
// text does not fit: a refused text leaves the buffer empty, never cut.
int format_bounded(wchar_t* destination, size_t capacity, const wchar_t* format, ...);
