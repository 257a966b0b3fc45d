#pragma once

#include <stddef.h>

// The managed uninstall's removal of the product from an install folder,
// keeping the user's entries. The product's entries are those an update
// replaces: the two programs, the record and what the record names; without
// a record, the programs, runtime\ and vembrio\. They leave by renaming into
// "<target>.setup-gone-<n>", the programs first, so that a kill never leaves
// something that looks like a whole installation, and the next removal or
// setup finishes it.

enum installation_kind {
    no_installation,
    // The two programs and runtime\pythonw.exe, as the uninstaller checks.
    whole_installation,
    // A removal cut short: the record, and an entry it names besides itself.
    installation_cut_short,
};

installation_kind installation_in(const wchar_t* target);

// Moves the product's top-level entries of `target` but its record into a
// new "<target>.setup-gone-<n>", whose path `gone` receives. `kept`
// receives a line for each entry of the user's that stays, as many as fit
// its `capacity`, then a line saying how many more the log names; `kept_count`
// how many there are. On a failure every entry moved goes back under its
// name, the new folder goes, and false comes back (last_move_was_held()
// tells a held file).
bool move_product_aside(const wchar_t* target, wchar_t* gone, wchar_t* kept, size_t capacity,
                        unsigned long* kept_count);

// Moves the record into `gone` too and removes `target`, once nothing of
// the user's is left in it; true when the folder is gone.
bool remove_emptied_folder(const wchar_t* target, const wchar_t* gone);
