#pragma once

// Starts `program` with `command_line` (CreateProcessW may write into it)
// in `current_folder`, hidden, and lets it outlive the caller: its handles
// are closed at once, so nothing waits for it. CREATE_NO_WINDOW without
// DETACHED_PROCESS, since with it CREATE_NO_WINDOW is ignored and a console
// program it starts (ping) opens a visible console; SW_HIDE for any window
// of its own. ERROR_SUCCESS, or the code of what kept it from starting.
unsigned long start_hidden_process(const wchar_t* program, wchar_t* command_line, const wchar_t* current_folder);
