#pragma once

#include <stddef.h>

// The space free for the current user on the drive that holds `folder`, or
// would hold it (its nearest folder that exists), in KiB; false when it
// cannot be read.
bool free_space_kib(const wchar_t* folder, unsigned long long* free_kib);

// A size in KiB as a person reads it, in KB and MB of 1024 as Windows shows
// them: "77 KB" below 1 MB, else "190 MB", rounded up for a size needed
// and down for a size free, so that the box never makes the difference
// look smaller than it is.
bool format_size(wchar_t* text, size_t capacity, unsigned long long kib, bool round_up);
