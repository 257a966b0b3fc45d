#pragma once

// The full path of a program of Windows' own, `name` such as L"cmd.exe",
// into `path`, and the system folder it lies in into `system_folder`, each
// of MAX_PATH characters: started by its name alone, it would be looked for
// in this program's folder, or the current folder, first. ERROR_SUCCESS,
// the system's code when it gives no system folder, or
// ERROR_FILENAME_EXCED_RANGE.
unsigned long find_system_program(wchar_t* system_folder, wchar_t* path, const wchar_t* name);
