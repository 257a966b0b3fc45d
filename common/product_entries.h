#pragma once

// Which top-level entries of an install folder are the product's, by the
// rule the setup's update and its managed uninstall go by: the two
// programs, the setup's record, the setup's mark and what the record names;
// without a record, the programs, runtime\ and vembrio\. Everything else
// there is the user's.

// The record the setup writes at the top of the folder: a heading line, then
// the name of each top-level entry it installed, one a line, UTF-8.
constexpr const wchar_t installed_record_file[] = L"Installed by Vembrio Studio Setup.txt";

// When the cleanup removes an entry, if at all: the programs first, so that
// a cleanup cut short leaves no folder that looks installed, the record
// last, so that what is left still shows whose it was.
enum entry_pass { kept_entry, programs_pass, named_pass, record_pass };

// The pass of the top-level entry `name`, letter case ignored. `record` is
// the record's text, or null where there is none (a portable copy, an
// earlier setup's installation, a record that cannot be read).
entry_pass entry_pass_of(const wchar_t* name, const wchar_t* record);
