/*
 * Starts a program without a visible window and reports only whether it started, not how it ends.
 */
#include "hidden_process.h"

#include <windows.h>

unsigned long start_hidden_process(const wchar_t* program, wchar_t* command_line, const wchar_t* current_folder)
{
    STARTUPINFOW startup_info = {};
    startup_info.cb = sizeof startup_info;
    startup_info.dwFlags = STARTF_USESHOWWINDOW;
    startup_info.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(program, command_line, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, current_folder,
                        &startup_info, &started))
        return GetLastError();
    // Closing the handles does not end the process; it only gives up this program's hold on it.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return ERROR_SUCCESS;
}
