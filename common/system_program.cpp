#include "system_program.h"

#include "text.h"

#include <windows.h>

unsigned long find_system_program(wchar_t* system_folder, wchar_t* path, const wchar_t* name)
{
    UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
    if (length == 0)
        return GetLastError();
    // For a buffer too small the call returns the size it needs, so a length of MAX_PATH or more
    // means no folder was written.
    if (length >= MAX_PATH || format_bounded(path, MAX_PATH, L"%ls\\%ls", system_folder, name) < 0)
        return ERROR_FILENAME_EXCED_RANGE;
    return ERROR_SUCCESS;
}
