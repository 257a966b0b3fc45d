#pragma once

#include "side_folders.h"

// The setup's own steps beside its target folder. Each takes full paths.

// Makes a new "<target>.setup-<kind>-<n>" folder and writes the mark into
// it first; `folder` receives its path. False when it cannot be made.
bool make_marked_side_folder(const wchar_t* target, side_folder_kind kind, wchar_t* folder);

// The same for a new version's folder.
bool make_new_version_folder(const wchar_t* target, wchar_t* folder);

// Moves the installed version aside as "<target>.setup-old-<n>", after
// writing that name into the whole new version's swap mark beside
// `staging` and the mark into the installed version, its proof beside the
// target; `folder` receives the path.
bool move_aside(const wchar_t* target, const wchar_t* staging, wchar_t* folder);

// Moves the installed version back from `folder` after a swap that failed,
// and clears its mark and the swap mark of `staging`.
bool move_back(const wchar_t* folder, const wchar_t* target, const wchar_t* staging);

// Removes the swap mark and the list of moved entries beside the new
// version's folder `staging`, once it is in place; true when neither is
// left.
bool complete_swap(const wchar_t* staging);

// Removes a version moved aside: renamed "<target>.setup-gone-<n>" first, so
// that a removal cut short is never taken for a whole version; where that
// rename fails, its interpreter is removed first.
bool remove_moved_aside(const wchar_t* target, const wchar_t* folder);

// Removes a new version's folder that did not become the target: the
// user's entries it took from the target go back there first, and a folder
// that keeps one of them stays. True when it is gone.
bool discard_new_version(const wchar_t* target, const wchar_t* folder);

// Finishes what a killed setup left beside the target: a version moved
// aside goes back when the target is missing and a whole new version's swap
// mark names it (killed between the swap's two renames); then every folder
// of the setup's own (a new version holding the mark, or whole with its
// programs and record; a version moved aside or being removed holding the
// mark) is removed, a new version's after the user's entries in it went
// back to the target under their own names; a swap mark and list of moved
// entries whose folder is gone, and a mark an earlier setup left in the
// target, go. Folders of these names without that proof, and
// links, are left alone. True when nothing of a setup's is left.
bool finish_killed_setup(const wchar_t* target);
