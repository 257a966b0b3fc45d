#include "cleanup_command.h"

#include "text.h"

#include <wchar.h>
#include <windows.h>

namespace {

// ping gives the uninstaller about two seconds to end before its own folder
// goes.
constexpr const wchar_t cleanup_format[] = L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q \"%ls\"";

bool is_drive_path(const wchar_t* path)
{
    wchar_t drive = path[0];
    return ((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z')) && path[1] == L':' &&
           path[2] == L'\\';
}

} // namespace

bool cmd_would_expand(const wchar_t* path)
{
    return wcspbrk(path, L"%!") != nullptr;
}

unsigned long compose_cleanup_by_path(wchar_t* command, const wchar_t* install_folder)
{
    if (format_bounded(command, command_line_capacity, cleanup_format, install_folder) < 0)
        return ERROR_FILENAME_EXCED_RANGE;
    return ERROR_SUCCESS;
}

unsigned long compose_cleanup_by_name(wchar_t* working_folder, wchar_t* command, const wchar_t* install_folder)
{
    const wchar_t* last_backslash = wcsrchr(install_folder, L'\\');
    if (last_backslash == nullptr || !is_drive_path(install_folder))
        return ERROR_INVALID_NAME;

    size_t working_folder_length = static_cast<size_t>(last_backslash - install_folder) + 1;
    if (working_folder_length >= path_capacity)
        return ERROR_FILENAME_EXCED_RANGE;
    wmemcpy(working_folder, install_folder, working_folder_length);
    working_folder[working_folder_length] = L'\0';

    if (format_bounded(command, command_line_capacity, cleanup_format, last_backslash + 1) < 0)
        return ERROR_FILENAME_EXCED_RANGE;
    return ERROR_SUCCESS;
}
