#pragma once

#include <windows.h>

// Each program's own sequence. `command_line_tail` is never null; the show
// state is derived but neither program uses it.
int program_entry(HINSTANCE instance, HINSTANCE previous_instance, const wchar_t* command_line_tail,
                  int show_state);
