#pragma once

// Whether a process with this command line, started in `current_folder`,
// is the uninstaller's cleanup command for `install_folder`: a command that
// ends by removing the folder as the uninstaller names it: by its full
// path, or by its own name run from the folder that holds it (always so for
// a folder that cmd would expand, and for one too long for the full path). Letter case is
// ignored, as in the file system. `expected_folder` is a buffer of the path
// capacity for the folder composed.
bool is_cleanup_of(const wchar_t* command_line, const wchar_t* current_folder, const wchar_t* install_folder,
                   wchar_t* expected_folder);
