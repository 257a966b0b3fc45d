#pragma once

#include <stddef.h>

// The space free for the current user on the drive that holds `folder`, or
// would hold it (its nearest folder that exists), in KiB; false when it
// cannot be read.
bool free_space_kib(const wchar_t* folder, unsigned long long* free_kib);

// A size in KiB as a person reads it: "190 MB" (MB of 1024 KiB, as
// Windows shows them), rounded up, so that a size needed is never shown
// smaller than it is.
bool format_size(wchar_t* text, size_t capacity, unsigned long long kib);
