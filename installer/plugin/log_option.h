#pragma once

#include <stddef.h>

// The setup's options on its raw command line.

// The file given with /LOG= on the setup's raw command line, as deployment
// tools and winget write it: /LOG=C:\x.log, /LOG="C:\a b\x.log" or
// "/LOG=C:\a b\x.log" (letter case ignored). Unquoted, the path ends at the
// next blank. An option inside another argument, or after /D= (which takes
// the rest of the line), is none. False when there is none, or it does
// not fit.
bool log_file_given(const wchar_t* raw_command_line, wchar_t* path, size_t capacity);

// Whether a switch (/UNINSTALL) is an argument of its own on the setup's raw
// command line, read as /LOG= is: letter case ignored, bare or quoted, never
// inside another argument or after /D=.
bool switch_given(const wchar_t* raw_command_line, const wchar_t* name);

// "2026-12-19T07:30:05+01:00": a local time and its offset from UTC in
// minutes (east positive), ISO 8601.
bool format_local_time(wchar_t* text, size_t capacity, unsigned year, unsigned month, unsigned day, unsigned hour,
                       unsigned minute, unsigned second, long offset_minutes);
