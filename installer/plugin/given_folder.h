#pragma once

#include <stddef.h>

// Whether a folder's text is a full path: a drive letter with a backslash
// ("C:\Apps") or a share ("\\server\share"), with no character that no
// file name holds (<>"|?*, a second colon, a control character). A
// relative or drive-relative path, a path from the drive's root ("\Apps")
// and a device path ("\\?\...", "\\.\...") are not.
bool is_full_path(const wchar_t* path);

enum given_folder_kind { no_folder_given, usable_folder_given, unusable_folder_given };

// The folder given with /D= on the setup's raw command line. As the setup's
// own start-up reads it, /D= begins an argument outside quotes and takes
// the rest of the line, blanks included; "/d=" is taken the same way.
// Forward slashes become backslashes, as Windows takes them, and trailing
// backslashes go, but a root's: "C:\" and "\\server\share\" stay roots.
// Only a full path is usable. `folder` receives the normalised
// path, or for an unusable one the text as given, cut to fit.
given_folder_kind folder_given_with_d(const wchar_t* raw_command_line, wchar_t* folder, size_t capacity);
