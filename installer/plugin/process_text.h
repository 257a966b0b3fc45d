#pragma once

#include <stddef.h>
#include <windows.h>

// The command line and current folder another process was started with,
// read from its process parameters; each text is cut to `capacity`.
// Windows 8.1's ProcessCommandLineInformation is not used: Wine 8 does not
// answer it, and the parameters give the current folder too.
bool read_process_texts(HANDLE process, wchar_t* command_line, wchar_t* current_folder, size_t capacity);
