#pragma once

#include <stddef.h>

// The space free for the current user on the drive that holds `folder`, or
// would hold it (its nearest folder that exists), in KiB; false when it
// cannot be read.
bool free_space_kib(const wchar_t* folder, unsigned long long* free_kib);

// A size in KiB as the folder page shows it, in units of 1024 with one
// decimal: "77.0 K" below 1 MB, "1.5 M" below 1 GB, else "2.3 G", the
// setup adding the language's byte unit. Rounded up for a size needed and
// down for a size free, so that the box never makes the difference look
// smaller than it is.
bool format_size(wchar_t* text, size_t capacity, unsigned long long kib, bool round_up);
