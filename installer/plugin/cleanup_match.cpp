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
    const wchar_t* folder_in_command = install_folder;
    if (cmd_would_expand(install_folder) &&
        (cleanup_from_parent(expected_folder, install_folder, &folder_in_command) != ERROR_SUCCESS ||
         !same_folder(current_folder, expected_folder)))
        return false;
    return is_cleanup_command(command_line, folder_in_command);
}
