#pragma once

enum shortcut_kind { shortcut_starts_program, shortcut_starts_other, shortcut_unreadable };

// Whether the shell link `link` starts `program`: its target read back as
// the shell reads it, both read as Windows reads a path (full, canonical,
// long names), letter case ignored. An 8.3 name is expanded only while the
// program is there: read it before the program moves. A link that cannot
// be read (held open, damaged, missing) is none of the two.
shortcut_kind shortcut_target_kind(const wchar_t* link, const wchar_t* program);
