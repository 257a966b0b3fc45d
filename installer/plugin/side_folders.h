#pragma once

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

// The file written first into a new version's folder and removed last: a
// folder of that name without it was not made by a setup.
constexpr const wchar_t new_version_mark[] = L"Vembrio Studio Setup.partial";

// The names a folder must hold at its root to be an installation, and which
// a removal leaves for the end.
constexpr const wchar_t launcher_name[] = L"Vembrio Studio.exe";
constexpr const wchar_t uninstaller_name[] = L"Uninstall Vembrio Studio.exe";
