#pragma once

// Whether the shell link `link` starts `program`: its target read back as
// the shell reads it, both read as Windows reads a path (full, canonical,
// long names), letter case ignored. False for a link that cannot be read.
bool shortcut_starts(const wchar_t* link, const wchar_t* program);
