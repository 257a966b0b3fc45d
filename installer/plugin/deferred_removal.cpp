#include "deferred_removal.h"

#include "cleanup_command.h"
#include "side_folders.h"
#include "text.h"

#include <windows.h>

namespace {

// ping gives this program about two seconds to end; a launcher there again
// is a new installation, whose removal program stays.
constexpr const wchar_t image_cleanup_format[] =
    L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & if not exist \"%ls%ls\" del /f /q \"%ls%ls\"";

wchar_t command_interpreter[MAX_PATH];
wchar_t working_folder[path_capacity];
wchar_t command[path_capacity];

bool compose_image_cleanup(const wchar_t* install_folder, const wchar_t* image_name)
{
    // Where cmd would expand the folder's path it runs in the folder itself
    // and names the files alone; else from the temporary folder, which
    // holds nothing up.
    static wchar_t folder_prefix[path_capacity];
    folder_prefix[0] = L'\0';
    if (cmd_would_expand(install_folder)) {
        if (format_bounded(working_folder, path_capacity, L"%ls", install_folder) < 0)
            return false;
    } else {
        DWORD length = GetTempPathW(path_capacity, working_folder);
        if (length == 0 || length >= path_capacity ||
            format_bounded(folder_prefix, path_capacity, L"%ls\\", install_folder) < 0)
            return false;
    }
    return format_bounded(command, path_capacity, image_cleanup_format, folder_prefix, launcher_name, folder_prefix,
                          image_name) >= 0;
}

bool compose_folder_cleanup(const wchar_t* install_folder)
{
    if (cmd_would_expand(install_folder))
        return compose_cleanup_by_name(working_folder, command, install_folder) == ERROR_SUCCESS;
    DWORD length = GetTempPathW(path_capacity, working_folder);
    return length > 0 && length < path_capacity && compose_cleanup_by_path(command, install_folder) == ERROR_SUCCESS;
}

} // namespace

bool remove_after_exit(const wchar_t* install_folder, const wchar_t* image_name, bool users_entries_kept)
{
    bool composed = users_entries_kept ? compose_image_cleanup(install_folder, image_name)
                                       : compose_folder_cleanup(install_folder);
    UINT length = GetSystemDirectoryW(command_interpreter, MAX_PATH);
    if (!composed || length == 0 ||
        format_bounded(command_interpreter + length, MAX_PATH - length, L"\\cmd.exe") < 0)
        return false;
    // Without DETACHED_PROCESS: with it CREATE_NO_WINDOW is ignored, and
    // ping opens a console.
    STARTUPINFOW startup_info = {};
    startup_info.cb = sizeof startup_info;
    startup_info.dwFlags = STARTF_USESHOWWINDOW;
    startup_info.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION cleanup = {};
    if (!CreateProcessW(command_interpreter, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        working_folder, &startup_info, &cleanup))
        return false;
    CloseHandle(cleanup.hThread);
    CloseHandle(cleanup.hProcess);
    return true;
}
