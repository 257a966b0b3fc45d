#pragma once

// The quiet removal program's own image, left in the install folder by the
// removal (a running program can neither move nor delete it), handed to a
// hidden command interpreter that removes it about two seconds after this
// program has ended. With nothing of the user's left, the whole folder goes
// with the uninstaller's own clean-up command, which a setup waits for;
// with the user's entries kept, the image alone, and only while no new
// installation has come. True when the interpreter started.
bool remove_after_exit(const wchar_t* install_folder, const wchar_t* image_name, bool users_entries_kept);
