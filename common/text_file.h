#pragma once

#include <stddef.h>

// A small UTF-8 file as wide text, whole, without a byte order mark at its
// start; false when there is none, it
// cannot be read whole or it is no UTF-8. A file of 64 KiB or more is not
// one of ours.
bool read_text_file(const wchar_t* path, wchar_t* text, size_t capacity);

// Wide text from `size` UTF-8 bytes; false when they are no UTF-8 or do not
// fit.
bool widen_utf8(const char* bytes, unsigned long size, wchar_t* text, size_t capacity);
