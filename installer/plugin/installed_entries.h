#pragma once

#include <stddef.h>

// What an update replaces and what it keeps. The product's entries at the
// top of an installation are the two programs, the record and what the
// record names; everything else there is the user's and moves into the new
// version before the swap.

// The record at the top of an installation: a heading line, then the name
// of each top-level entry the setup installed, one a line, UTF-8. Written
// with the new version, so that a version never goes without one.
constexpr const wchar_t installed_record_name[] = L"Installed by Vembrio Studio Setup.txt";

// Whether a record's text names `name`, letter case ignored.
bool record_names(const wchar_t* record, const wchar_t* name);

// Whether a top-level entry of an installation is the product's: the two
// programs, the record, the setup's mark, and what the installation's
// record names; an installation
// without one (`installed_record` null: made by an earlier setup, or a
// portable copy) counts what the new version's names.
bool is_product_entry(const wchar_t* name, const wchar_t* installed_record, const wchar_t* new_record);

// The own name of the entry `name` in a list of moved entries (lines of
// "<name>\t<own name>", the last line for a name counting); false when the
// list does not name it.
bool own_name_in_list(const wchar_t* list, const wchar_t* name, wchar_t* own_name, size_t capacity);

// The name a user's entry is kept under beside the new version's entry of
// its name: "notes (yours).txt", "docs (yours)", then "(yours 2)" and on
// for the `number`s after 1. A folder's name has no extension.
bool compose_kept_name(wchar_t* kept, size_t capacity, const wchar_t* name, bool folder, unsigned number);

// A small UTF-8 file (a record, a list or a mark of the setup's) as wide
// text, whole; false when there is none or it cannot be read whole.
bool read_text_file(const wchar_t* path, wchar_t* text, size_t capacity);

// Writes wide text to a file as UTF-8, replacing it or added at its end,
// flushed to the disk before it returns.
bool write_text_file(const wchar_t* path, const wchar_t* text, bool append);

// The record at the top of `folder` as wide text; false when there is none
// or it cannot be read whole.
bool read_record(const wchar_t* folder, wchar_t* record, size_t capacity);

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
// does not name) back into `target`, each under its own name. True when
// nothing of the user's is left in `staging`.
bool return_user_entries(const wchar_t* staging, const wchar_t* target);
