#pragma once

#include <stddef.h>

// The longest path Windows' file calls take without a long-path prefix,
// terminator excluded (MAX_PATH less one); a folder takes 12 fewer.
constexpr size_t longest_plain_path = 259;

// The longest "<target>.setup-<kind>-<n>" adds to the target: the new
// version's files are written there first, the old version's removed there.
constexpr size_t longest_side_folder_suffix = sizeof ".setup-gone-10000" - 1;

// The longest target whose payload fits below it and below its side
// folders: `payload_room` is the longest path inside the payload (a
// folder's counted 12 longer), known when the setup is built.
size_t longest_target(size_t payload_room);

// The install folder for a folder: the folder itself when its last name is
// the product's (letter case ignored), else the product's name below it. A
// root ("C:\", "\\server\share") always gets the name below it.
// False when it does not fit.
bool end_in_product_name(const wchar_t* folder, wchar_t* target, size_t capacity);

// A linked target is a usable one that is a link to another folder, which
// the setup refuses (is_link).
enum target_folder_kind { usable_target, unusable_target, too_long_target, linked_target };

// The install folder a folder given for it stands for (given with /D=,
// chosen on the page or taken from the last install), read as Windows reads
// it: a full path, made canonical, the product's name at its end, short
// enough for the payload. `target` receives it, or the text as given when
// it is not usable.
target_folder_kind read_target_folder(const wchar_t* given, size_t payload_room, wchar_t* target,
                                      size_t capacity);
