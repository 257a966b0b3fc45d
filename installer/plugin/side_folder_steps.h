#pragma once

// The setup's own steps beside its target folder. Each takes full paths.

// Makes a new "<target>.setup-new-<n>" folder and writes the mark into it
// first; `folder` receives its path. False when it cannot be made.
bool make_new_version_folder(const wchar_t* target, wchar_t* folder);

// Renames a folder, trying again for a short while when the rename is
// refused for a moment (a virus scanner holding a file it has just seen
// written: a sharing violation or access denied).
bool move_folder(const wchar_t* from, const wchar_t* to);

// Whether the last rename that failed was refused because something held
// what it moves (a sharing violation or access denied, to the last try).
bool last_move_was_held();

// Moves the installed version aside as "<target>.setup-old-<n>"; `folder`
// receives that path.
bool move_aside(const wchar_t* target, wchar_t* folder);

// Removes a version moved aside: renamed "<target>.setup-gone-<n>" first, so
// that a removal cut short is never taken for a whole version.
bool remove_moved_aside(const wchar_t* target, const wchar_t* folder);

// Removes a new version's folder that did not become the target: the
// user's entries it took from the target go back there first, and a folder
// that keeps one of them stays. True when it is gone.
bool discard_new_version(const wchar_t* target, const wchar_t* folder);

// Finishes what a killed setup left beside the target: a version moved
// aside goes back when the target is missing; then every folder of the
// setup's own (a new version holding the mark, or whole with its programs
// and record; a version moved aside or being removed holding its programs)
// is removed, a new version's after the user's entries in it went back to
// the target, and a mark an earlier setup left in the target goes. Folders
// of these names without that proof, and links, are left alone. True when
// nothing of a setup's is left.
bool finish_killed_setup(const wchar_t* target);
