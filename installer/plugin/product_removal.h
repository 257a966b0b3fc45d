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
    // A removal cut short: a record that says a removal has begun, or the
    // record and an entry it names besides itself.
    installation_cut_short,
};

installation_kind installation_in(const wchar_t* target);

enum product_move {
    product_moved_aside,
    // A failure, and everything that moved is back, the record as it was.
    product_left_in_place,
    // A failure, and not all of it could go back: the record says that a
    // removal has begun, and the next finishes it.
    product_partly_moved,
};

// Moves the product's top-level entries of `target` but its record into a
// new "<target>.setup-gone-<n>", made with the setup's mark in it first,
// whose path `gone` receives. Before the first move the record says that a
// removal has begun (an installation without one gets one), and once all
// have moved that nothing of the product is left, so that what the user
// puts there later is never taken for the product's. This program's own
// image, when it lies there, stays, counted neither the product's nor the
// user's: it cannot move while it runs. `kept` receives a
// line for each entry of the user's that stays, as many as fit its
// `capacity`, then a line saying how many more the log names; `kept_count`
// how many there are. On a failure every entry moved goes back under its
// name, the record as it was, and the new folder goes (last_move_was_held()
// tells a held file); but when a link went on a failure (its removal could
// not be taken back), the rest stays moved, for the next removal.
product_move move_product_aside(const wchar_t* target, wchar_t* gone, wchar_t* kept, size_t capacity,
                                unsigned long* kept_count);

enum emptied_folder { folder_removed, folder_kept, folder_kept_for_log };

// Moves the record into `gone` too and removes `target`, once nothing of
// the user's is left in it. The setup's own log inside keeps the folder
// and the record, which says that nothing of the product is left.
emptied_folder remove_emptied_folder(const wchar_t* target, const wchar_t* gone);
