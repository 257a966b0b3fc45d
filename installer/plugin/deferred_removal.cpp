#include "deferred_removal.h"

#include "cleanup_command.h"
#include "file_identity.h"
#include "hidden_process.h"
#include "side_folders.h"
#include "system_program.h"
#include "text.h"

#include <windows.h>

namespace {

wchar_t system_folder[MAX_PATH];
wchar_t command_interpreter[MAX_PATH];
wchar_t working_folder[path_capacity];
wchar_t image_path[path_capacity];
wchar_t command[path_capacity];

// A launcher there again is a new installation, whose removal program
// stays.
bool add_image_removal(const wchar_t* folder, const wchar_t* image_name)
{
    if (!cmd_takes_name(image_name))
        return false;
    size_t length = wcslen(command);
    return format_bounded(command + length, command_line_capacity - length,
                          L" & if not exist \"%ls\\%ls\" del /f /q /a \"%ls\\%ls\"", folder, launcher_name, folder,
                          image_name) >= 0;
}

// Where cmd would expand the folder's path, it runs in the folder that
// holds it and names the folder by its own name; else from the temporary
// folder, by the folder's full path.
bool compose_image_cleanup(const wchar_t* install_folder, const wchar_t* image_name)
{
    const wchar_t* folder = install_folder;
    if (cmd_would_expand(install_folder)) {
        if (cleanup_from_parent(working_folder, install_folder, &folder) != ERROR_SUCCESS)
            return false;
    } else {
        DWORD length = GetTempPathW(path_capacity, working_folder);
        if (length == 0 || length >= path_capacity)
            return false;
    }
    return begin_cleanup(command, system_folder) == ERROR_SUCCESS && add_image_removal(folder, image_name) &&
           end_cleanup(command, folder, false) == ERROR_SUCCESS;
}

} // namespace

bool remove_after_exit(const wchar_t* install_folder, const wchar_t* image_name)
{
    // Only this program's own file, whatever spelling of the folder started
    // it; never another's of that name.
    if (format_bounded(image_path, path_capacity, L"%ls\\%ls", install_folder, image_name) < 0 ||
        !is_own_image(image_path) ||
        find_system_program(system_folder, command_interpreter, L"cmd.exe") != ERROR_SUCCESS ||
        !compose_image_cleanup(install_folder, image_name))
        return false;
    return start_hidden_process(command_interpreter, command, working_folder) == ERROR_SUCCESS;
}
