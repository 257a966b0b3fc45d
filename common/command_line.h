#pragma once

// The raw command line after the program name and the blanks that follow
// it, as a pointer into the same text; the empty text when there is none.
const wchar_t* command_line_tail(const wchar_t* raw_command_line);

// The show state handed to the entry, from the start-up flags and value.
int show_state(unsigned long startup_flags, unsigned short show_window);
