#pragma once

#include "product_entries.h"

#include <stddef.h>

// What an update replaces and what it keeps. The product's entries at the
// top of an installation are the two programs, the record and what the
// record names; everything else there is the user's and moves into the new
// version before the swap.

// Whether `name` is a plain name of an entry in a folder: not empty, no
// separator, no character no file name holds, not "." or "..", and no
// trailing dot or blank, which Windows would drop.
bool is_plain_name(const wchar_t* name);

// A line of the list of moved entries, "<name>\t<own name>": the name the
// entry took in the new version and its own; false unless both are plain
// names.
bool read_moved_line(const wchar_t* line, wchar_t* name, wchar_t* own_name, size_t capacity);

// The name the entry of a damaged line took in the new version, up to its
// tab or the whole line; false unless it is a plain name.
bool read_moved_name(const wchar_t* line, wchar_t* name, size_t capacity);

// The name a user's entry is kept under beside the new version's entry of
// its name: "notes (yours).txt", "docs (yours)", then "(yours 2)" and on
// for the `number`s after 1. A folder's name has no extension.
bool compose_kept_name(wchar_t* kept, size_t capacity, const wchar_t* name, bool folder, unsigned number);

// Moves the user's top-level entries of the installed `target` into the
// whole new version `staging`, with their bytes and times (renames on one
// drive), each under its own name or, where the new version has that
// name, a kept name; each move is written to the list of moved entries
// beside `staging` first. The setup's own log, given inside the target, moves the same way
// and is never counted as the user's. `kept` receives a line "<name>" is
// kept as "<kept name>". for each of those, as many as fit its `capacity`
// and then a line saying how many more the log names. False when one could
// not be moved: those moved are in `staging`, and return_user_entries takes
// them back.
bool move_user_entries(const wchar_t* target, const wchar_t* staging, wchar_t* kept, size_t capacity);

// Moves what move_user_entries put into `staging` (the entries its record
// does not name) back into `target`, each under its own name: the list of
// moved entries is read a line at a time, whatever its length, in the
// order the entries moved. An entry whose line names no plain name stays
// where it is, as the log says; one the list does not name (a kill before
// its line was written) goes back under the name it has. True when nothing
// of the user's is left in `staging`.
bool return_user_entries(const wchar_t* staging, const wchar_t* target);
