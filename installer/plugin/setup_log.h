#pragma once

// The setup's log, for a machine nobody watches: the file given with /LOG=,
// replaced if it exists. A log that cannot be opened or written changes
// nothing else.

// Opens the log given on the setup's raw command line; false when none was
// given or it cannot be opened.
bool open_setup_log(const wchar_t* raw_command_line);

// Writes one line, "<local time> <text>", UTF-8 with CRLF; nothing when no
// log is open.
void write_setup_log(const wchar_t* text);

void close_setup_log();

// Whether `path` is the open log itself, whatever its spelling: a log given
// inside the install folder is the setup's, never the user's entry.
bool is_setup_log(const wchar_t* path);
