#pragma once

#include <windows.h>

// A file's volume serial number and index, which name it whatever path,
// 8.3 name or other spelling of its folder reaches it. False when it cannot
// be opened.
bool file_identity(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* identity);

// Learns this process's own image as it is now and holds it open until the
// process ends, so that no other program can move or delete it meanwhile;
// later looks compare with that file, not with what its path names then.
// False when it could not be held (its identity is still read when it can).
bool hold_own_image();

// Whether `path` is this process's own image, compared as files, not as
// texts: the program may have been started by its 8.3 name or by another
// path to its folder.
bool is_own_image(const wchar_t* path);

// Whether a file of `size` bytes may be this process's own image, a look
// that opens nothing, before is_own_image. True when the size is unknown.
bool may_be_own_image(unsigned long long size);
