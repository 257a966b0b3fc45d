#pragma once

#include <stddef.h>

// The form of a full, canonical path that Windows' file calls take past
// MAX_PATH: "\\?\C:\..." for "C:\...", "\\?\UNC\server\share\..." for
// "\\server\share\..."; a path that has it already stays. False when it
// does not fit.
bool long_path_form(const wchar_t* path, wchar_t* long_form, size_t capacity);

// The path as a person reads it: the long-path prefix taken off again.
bool plain_path_form(const wchar_t* path, wchar_t* plain, size_t capacity);
