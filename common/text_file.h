#pragma once

#include <stddef.h>

// A file of 64 KiB or more is not one of ours.
constexpr unsigned long largest_text_file = 1 << 16;

// The length of a UTF-8 byte order mark at the start of `size` bytes: 3,
// or 0 for none.
unsigned long byte_order_mark_length(const char* bytes, unsigned long size);

// A small UTF-8 file as wide text, whole, without a byte order mark at its
// start; false when there is none, it cannot be read whole or it is no
// UTF-8.
bool read_text_file(const wchar_t* path, wchar_t* text, size_t capacity);

// Wide text from `size` UTF-8 bytes; false when they are no UTF-8 or do not
// fit.
bool widen_utf8(const char* bytes, unsigned long size, wchar_t* text, size_t capacity);

// Writes wide text to a file as UTF-8, replacing it or added at its end,
// flushed to the disk before it returns.
bool write_text_file(const wchar_t* path, const wchar_t* text, bool append);
