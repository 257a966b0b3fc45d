#pragma once

#include <stddef.h>

// Which top-level entries of an install folder are the product's, by one
// rule for the setup's update, its managed uninstall and the uninstaller:
// the two programs, the setup's record, the setup's mark and what the
// record names; without a record, the programs, runtime\ and vembrio\.
// Everything else there is the user's.

// The names a folder must hold at its root to be an installation, and which
// a removal leaves for the end.
constexpr const wchar_t launcher_name[] = L"Vembrio Studio.exe";
constexpr const wchar_t uninstaller_name[] = L"Uninstall Vembrio Studio.exe";

// The quiet removal program, which a clean-up cut short leaves alone in an
// emptied folder.
constexpr const wchar_t removal_program_name[] = L"Remove Vembrio Studio.exe";

// The setup's mark: written first into a new version's folder and a
// removal's, and into the installed version just before it is moved aside;
// removed last. A folder of those names without it (or, for a whole new
// version, without its programs and record) was not made by a setup.
constexpr const wchar_t new_version_mark[] = L"Vembrio Studio Setup.partial";

// The record at the top of an installation: a heading line, then the name
// of each top-level entry the setup installed, one a line, UTF-8. Written
// with the new version, so that a version never goes without one.
constexpr const wchar_t installed_record_name[] = L"Installed by Vembrio Studio Setup.txt";

// The record's heading lines while a removal takes away what it names, and
// once it has: then the record names nothing, and everything beside it is
// the user's. An ended record is the heading and CR LF, ASCII.
constexpr const wchar_t removal_begun_heading[] =
    L"Vembrio Studio Setup is removing the entries below from this folder; the next setup finishes it.";
constexpr const wchar_t removal_ended_heading[] =
    L"Vembrio Studio Setup removed Vembrio Studio from this folder. Everything else here is yours.";

// What counts as the record of an installation without one: the heading
// line is not a name.
constexpr const wchar_t default_record[] = L"\nruntime\nvembrio\n";

// Whether a record's text names `name` on a line after its heading, letter
// case ignored; a line's CR is not part of the name.
bool record_names(const wchar_t* record, const wchar_t* name);

// Whether a record's heading line is `heading`, letter case ignored.
bool has_heading(const wchar_t* record, const wchar_t* heading);

// Whether a top-level entry of an installation is the product's: the two
// programs, the record, the setup's mark, and what the installation's
// record names; an installation without one (`installed_record` null: made
// by an earlier setup, or a portable copy) counts what `new_record` names.
bool is_product_entry(const wchar_t* name, const wchar_t* installed_record, const wchar_t* new_record);

// The record at the top of `folder` as wide text; false when there is none
// or it cannot be read whole.
bool read_record(const wchar_t* folder, wchar_t* record, size_t capacity);

// When the uninstaller's cleanup removes an entry, if at all: the programs
// first, so that a cleanup cut short leaves no folder that looks installed,
// the record last, so that what is left still shows whose it was.
enum entry_pass { kept_entry, programs_pass, named_pass, record_pass };

// The pass of the top-level entry `name` by is_product_entry, with
// default_record for a `record` that is null (none, or one that cannot be
// read).
entry_pass entry_pass_of(const wchar_t* name, const wchar_t* record);
