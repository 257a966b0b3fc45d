#pragma once

// The deferred deletion of an install folder that passed the name test, as
// a command line for cmd.exe. Each returns ERROR_SUCCESS or the code that
// keeps the deletion from starting.

// Whether cmd would read part of the path as a variable: it expands %NAME%
// even inside double quotes, and !NAME! where delayed expansion is on.
bool cmd_would_expand(const wchar_t* path);

// rmdir of the full path, for a folder in which cmd would expand nothing; run
// from the temporary folder. ERROR_FILENAME_EXCED_RANGE when it does not fit.
unsigned long compose_cleanup_by_path(wchar_t* command, const wchar_t* install_folder);

// rmdir of the folder's own name, run from `working_folder`, the folder
// that holds it with a trailing backslash, so that the path never reaches
// cmd's parser. Only for a folder on a drive path: cmd cannot run in a UNC
// or \\?\ folder (ERROR_INVALID_NAME). ERROR_FILENAME_EXCED_RANGE when a
// text does not fit.
unsigned long compose_cleanup_by_name(wchar_t* working_folder, wchar_t* command, const wchar_t* install_folder);
