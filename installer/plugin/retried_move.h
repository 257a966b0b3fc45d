#pragma once

// Renames a file or folder, trying again for a short while when the rename
// is refused for a moment (a virus scanner holding a file it has just seen
// written: a sharing violation or access denied).
bool move_folder(const wchar_t* from, const wchar_t* to);

// Whether the last rename that failed was refused because something held
// what it moves (a sharing violation or access denied, to the last try).
bool last_move_was_held();
