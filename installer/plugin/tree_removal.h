#pragma once

// Removes a folder with all it holds, never following a link: a directory
// link (junction, directory symbolic link, mount point: any directory
// reparse point) is removed as the link itself, and a read-only file is
// made writable first. The two programs, the record and the setup's mark
// at the folder's root go last, once nothing else is left, so that a
// removal cut short still shows whose folder it was. Whatever cannot be removed stays,
// and so do the folders that hold it; true when the folder is gone.
bool remove_tree(const wchar_t* folder);
