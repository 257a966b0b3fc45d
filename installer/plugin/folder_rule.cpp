#include "folder_rule.h"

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
    return format_bounded(rule_path, path_capacity, L"%ls\\%ls", folder, name) >= 0 &&
           GetFileAttributesW(rule_path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

bool folder_takes_installation(const wchar_t* target)
{
    DWORD attributes = GetFileAttributesW(target);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (holds_entry(target, launcher_name) || holds_entry(target, uninstaller_name) ||
        holds_entry(target, installed_record_name))
        return true;
    return is_empty_folder(target, true);
}

bool is_empty_folder(const wchar_t* folder, bool log_aside)
{
    if (format_bounded(rule_path, path_capacity, L"%ls\\*", folder) < 0)
        return false;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(rule_path, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool empty = true;
    do {
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0)
            continue;
        empty = log_aside && format_bounded(rule_path, path_capacity, L"%ls\\%ls", folder, entry.cFileName) >= 0 &&
                is_setup_log(rule_path);
    } while (empty && FindNextFileW(search, &entry));
    FindClose(search);
    return empty;
}
