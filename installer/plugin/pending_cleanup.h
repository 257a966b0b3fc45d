#pragma once

// Whether the uninstaller's cleanup command for the install folder still
// runs: a command interpreter from the system folder whose command line
// (and, for a folder deleted by its name, current folder) is the one the
// uninstaller starts for that folder.
bool cleanup_pending(const wchar_t* install_folder);

// Waits until no cleanup command for the folder runs, looking every 100 ms,
// for at most `milliseconds`; true when none runs.
bool wait_for_cleanup(const wchar_t* install_folder, unsigned long milliseconds);
