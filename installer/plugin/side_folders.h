#pragma once

#include "product_entries.h"

#include <stddef.h>

// What a setup keeps beside its target folder, named after the target so
// that they are recognisably its own: "<target>.setup-new-<n>", the new
// version while it is written; "<target>.setup-old-<n>", the installed
// version moved aside for the swap; "<target>.setup-gone-<n>", that version
// while it is removed after the swap.
enum side_folder_kind { not_a_side_folder, new_version_folder, moved_aside_folder, removed_folder };

// Writes "<target>.setup-<kind>-<number>"; false when it does not fit.
bool compose_side_folder(wchar_t* path, size_t capacity, const wchar_t* target, side_folder_kind kind,
                         unsigned number);

// Which of them `name`, a name in the target's parent folder, is for a
// target folder named `target_name`, letter case ignored.
side_folder_kind side_folder_of(const wchar_t* name, const wchar_t* target_name);

// Files a setup keeps beside a whole new version's folder, named after it
// ("<folder>.swap", "<folder>.moved"), so that the installation never
// holds one. The swap mark is written just before the swap moves the
// installed version aside, and holds the name it is moved aside as: only
// it shows that a setup was killed between the swap's two renames, and
// which version goes back. The list of moved entries gets a line before
// each user's entry moves into the new version (the name it takes there,
// a tab, and its own name, UTF-8), so that each one goes back under its own
// name, whatever ends the setup. Both go once the swap is done.
constexpr const wchar_t swap_mark_suffix[] = L".swap";
constexpr const wchar_t moved_list_suffix[] = L".moved";

// The mark a setup writes into each folder of its own (new_version_mark)
// and into the installed version just before it moves it aside.
constexpr char mark_text[] = "Vembrio Studio Setup writes this folder; it is removed when the setup ends.\r\n";
constexpr size_t mark_length = sizeof mark_text - 1;

// What a file of the mark's name holds: the mark, none of its bytes (a
// setup killed between making the file and its one write), only a
// beginning of it, or anything else, which is a user's file.
enum mark_content { not_the_mark, empty_mark, part_of_the_mark, whole_mark };

// Which of them `count` bytes read from such a file are; read one byte
// past the mark, so that a longer file is told from it.
mark_content mark_content_of(const char* bytes, size_t count);

// Whether `name`, a name in the target's parent folder, is one of those
// files for a new version's folder of the target named `target_name`.
bool is_side_file_of(const wchar_t* name, const wchar_t* target_name);

