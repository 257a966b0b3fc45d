#pragma once

#include <stddef.h>

enum given_folder_kind { no_folder_given, usable_folder_given, unusable_folder_given };

// The folder given with /D= on the setup's raw command line. As the setup's
// own start-up reads it, /D= begins an argument outside quotes and takes
// the rest of the line, blanks included. Forward slashes become
// backslashes, as Windows takes them, and trailing backslashes go (so "C:\"
// becomes "C:", below which the product's name is added). Only a
// full path is usable: a drive letter with a backslash ("C:\Apps"), or a
// share ("\\server\share"); a relative or drive-relative path, a path from
// the drive's root ("\Apps"), a device path ("\\?\...", "\\.\...") and a
// path with a character no file name holds (<>"|?*, a second colon) are
// not. `folder` receives the normalised path, or for an unusable one the
// text as given, cut to fit.
given_folder_kind folder_given_with_d(const wchar_t* raw_command_line, wchar_t* folder, size_t capacity);
