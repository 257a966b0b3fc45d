#pragma once

// The quiet removal program's own image, left in the install folder by the
// removal (Windows refuses to delete a running program's image), handed to
// a hidden command interpreter that deletes it about two seconds after this
// program has ended, while no new installation has come, and then the
// folder only once it is empty: nothing saved there meanwhile is touched.
// The command ends as the uninstaller's does, so a setup waits for it.
// True when the interpreter started; false, with nothing started, when the
// file of that name is not this program's own image.
bool remove_after_exit(const wchar_t* install_folder, const wchar_t* image_name);
