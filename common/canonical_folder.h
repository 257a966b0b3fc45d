#pragma once

#include <stddef.h>

// How many characters of a full path are its root: "C:\" (3), the
// "\\server\share\" of a share, or either behind a "\\?\" prefix
// ("\\?\C:\", "\\?\UNC\server\share\"). 0 when the path has no root of
// these forms. A share's root without its last backslash counts whole.
size_t root_length(const wchar_t* path);

// Takes trailing backslashes off a path, but not the one of its root:
// "C:\Apps\\" becomes "C:\Apps", "C:\" stays.
void drop_trailing_backslashes(wchar_t* path);

// The folder as Windows reads it, written into `canonical`: made full by
// GetFullPathNameW ("." and ".." resolved, doubled backslashes collapsed,
// each name's trailing dots and blanks dropped), its 8.3 short names turned
// into long ones as far as it exists, without trailing backslashes but its
// root's. Two spellings of one folder give one text, letter case aside.
// False when it cannot be read or does not fit.
bool canonical_folder(const wchar_t* folder, wchar_t* canonical, size_t capacity);
