#pragma once

// Why a folder's text is not a folder Windows can install into, for the box
// that tells the user: a character that no folder name holds, a character
// that cannot be seen (a tab, a line feed), a folder without its drive or
// share, or else (a device path).
enum folder_refusal { refusal_character, refusal_invisible, refusal_incomplete, refusal_other };

// The first reason that applies, in that order; for a character no name
// holds, `character` receives it ("|"), else it is left empty.
folder_refusal folder_refusal_reason(const wchar_t* given, wchar_t character[2]);
