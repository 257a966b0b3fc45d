#include "cleanup_match.h"

#include "cleanup_command.h"

#include <wchar.h>
#include <windows.h>

namespace {

// The same folder with or without a final backslash.
bool same_folder(const wchar_t* one, const wchar_t* other)
{
    size_t one_length = wcslen(one);
    size_t other_length = wcslen(other);
    while (one_length > 0 && one[one_length - 1] == L'\\')
        --one_length;
    while (other_length > 0 && other[other_length - 1] == L'\\')
        --other_length;
    return one_length == other_length && _wcsnicmp(one, other, one_length) == 0;
}

} // namespace

bool is_cleanup_of(const wchar_t* command_line, const wchar_t* current_folder, const wchar_t* install_folder,
                   wchar_t* expected_folder)
{
    if (!cmd_would_expand(install_folder) && is_cleanup_command(command_line, install_folder))
        return true;
    // The folder by its own name, from the folder that holds it: one that
    // cmd would expand, or one too long for the full path once per entry.
    const wchar_t* own_name = install_folder;
    return cleanup_from_parent(expected_folder, install_folder, &own_name) == ERROR_SUCCESS &&
           same_folder(current_folder, expected_folder) && is_cleanup_command(command_line, own_name);
}
