/*
 * Decides from a folder's attributes and its top-level entries whether an install may go there.
 * Entries that mark an installation are looked up first, and the folder is listed only when none
 * is found. rule_path is shared by the helpers: it holds the search pattern, then the path of the
 * entry being examined.
 */
#include "folder_rule.h"

#include "file_attributes.h"
#include "installed_entries.h"
#include "setup_log.h"
#include "side_folders.h"
#include "text.h"

#include <wchar.h>
#include <windows.h>

namespace {

wchar_t rule_path[path_capacity];

bool holds_entry(const wchar_t* folder, const wchar_t* name)
{
    // Only existence is asked, so a folder of that name counts as much as a file.
    return format_bounded(rule_path, path_capacity, L"%ls\\%ls", folder, name) >= 0 &&
           GetFileAttributesW(rule_path) != INVALID_FILE_ATTRIBUTES;
}

// What a removal whose clean-up was cut short leaves: its own program, a
// plain file, not a link to one.
bool is_removal_leftover(const WIN32_FIND_DATAW* entry)
{
    return _wcsicmp(entry->cFileName, removal_program_name) == 0 && !is_link(entry->dwFileAttributes) &&
           (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Whether `folder` holds nothing but, with `log_aside`, the setup's own
// log, and, with `leftover_aside`, what a removal left.
bool holds_nothing_else(const wchar_t* folder, bool log_aside, bool leftover_aside)
{
    if (format_bounded(rule_path, path_capacity, L"%ls\\*", folder) < 0)
        return false;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(rule_path, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    // A folder that cannot be listed counts as holding something.
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool empty = true;
    do {
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0)
            continue;
        // In a do-while, `continue` goes to the condition: `empty` is still true there, so the
        // search moves on.
        if (leftover_aside && is_removal_leftover(&entry))
            continue;
        // The pattern in rule_path is no longer needed once the search is open. The first entry
        // that is not the log ends the loop.
        empty = log_aside && format_bounded(rule_path, path_capacity, L"%ls\\%ls", folder, entry.cFileName) >= 0 &&
                is_setup_log(rule_path);
    } while (empty && FindNextFileW(search, &entry));
    FindClose(search);
    return empty;
}

} // namespace

bool folder_takes_installation(const wchar_t* target)
{
    DWORD attributes = GetFileAttributesW(target);
    // Only a path that is not there is free to take; another error, such as access denied, refuses
    // it.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (holds_entry(target, launcher_name) || holds_entry(target, uninstaller_name) ||
        holds_entry(target, installed_record_name))
        return true;
    return holds_nothing_else(target, true, true);
}

bool is_empty_folder(const wchar_t* folder, bool log_aside)
{
    // A removal's leftover program is not set aside here, so a folder holding just that is not
    // empty, though folder_takes_installation accepts it.
    return holds_nothing_else(folder, log_aside, false);
}
