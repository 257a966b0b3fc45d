/*
 * Splits an install folder at its last backslash into the folder to run in and the name to delete
 * there.
 */
#include "cleanup_command.h"

#include "../common/text.h"

#include <wchar.h>

bool compose_cleanup_command(wchar_t* working_folder, wchar_t* command, const wchar_t* install_folder)
{
    const wchar_t* last_backslash = wcsrchr(install_folder, L'\\');
    if (last_backslash == nullptr)
        return false;

    size_t working_folder_length = static_cast<size_t>(last_backslash - install_folder) + 1;
    if (working_folder_length >= path_capacity)
        return false;
    // wcsncpy writes no terminator here, so the next line adds it.
    wcsncpy(working_folder, install_folder, working_folder_length);
    working_folder[working_folder_length] = L'\0';

    // ping gives the uninstaller about two seconds to end before its own
    // folder goes.
    return format_bounded(command, path_capacity, L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q \"%ls\"",
                          last_backslash + 1) >= 0;
}
