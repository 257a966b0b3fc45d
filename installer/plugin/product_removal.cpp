#include "product_removal.h"

#include "installed_entries.h"
#include "setup_log.h"
#include "side_folder_steps.h"
#include "side_folders.h"
#include "text.h"

#include <wchar.h>
#include <windows.h>

namespace {

constexpr unsigned most_side_folders = 10000;
// What an installation without a record counts as the product's, with the
// two programs (the record's heading line is not a name).
constexpr const wchar_t default_record[] = L"\nruntime\nvembrio\n";
// A kept-entries text ends with this line when not all of them fit.
constexpr size_t more_line_room = 80;

wchar_t record[path_capacity];
wchar_t pattern[path_capacity];
wchar_t from_path[path_capacity];
wchar_t to_path[path_capacity];
wchar_t line[path_capacity];

bool exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool holds(const wchar_t* folder, const wchar_t* name)
{
    return format_bounded(from_path, path_capacity, L"%ls\\%ls", folder, name) >= 0 && exists(from_path);
}

bool is_dot_entry(const wchar_t* name)
{
    return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

void log_line(const wchar_t* format, const wchar_t* first, const wchar_t* second = L"")
{
    if (format_bounded(line, path_capacity, format, first, second) >= 0)
        write_setup_log(line);
}

// The record of `target`, or what counts as one without it.
const wchar_t* product_record(const wchar_t* target)
{
    return read_record(target, record, path_capacity) ? record : default_record;
}

enum entry_kind { any_entry, product_entry, users_entry };

// The first entry of `folder` of that kind: any at all, the product's (but
// the record), or the user's (the record and the setup's own log aside);
// false when there is none. One entry a search: the folder changes under a
// search that goes on.
bool first_entry(const wchar_t* folder, const wchar_t* record_text, entry_kind kind, WIN32_FIND_DATAW* entry)
{
    if (format_bounded(pattern, path_capacity, L"%ls\\*", folder) < 0)
        return false;
    HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        if (is_dot_entry(entry->cFileName))
            continue;
        if (kind == any_entry) {
            found = true;
            continue;
        }
        if (_wcsicmp(entry->cFileName, installed_record_name) == 0)
            continue;
        bool is_product = is_product_entry(entry->cFileName, record_text, record_text);
        found = kind == product_entry ? is_product
                                      : !is_product && !(format_bounded(from_path, path_capacity, L"%ls\\%ls", folder,
                                                                        entry->cFileName) >= 0 &&
                                                         is_setup_log(from_path));
    } while (!found && FindNextFileW(search, entry));
    FindClose(search);
    return found;
}

bool move_entry(const wchar_t* from_folder, const wchar_t* name, const wchar_t* to_folder)
{
    return format_bounded(from_path, path_capacity, L"%ls\\%ls", from_folder, name) >= 0 &&
           format_bounded(to_path, path_capacity, L"%ls\\%ls", to_folder, name) >= 0 &&
           move_folder(from_path, to_path);
}

// A new "<target>.setup-gone-<n>", made empty.
bool make_gone_folder(const wchar_t* target, wchar_t* gone)
{
    for (unsigned number = 1; number <= most_side_folders; ++number) {
        if (!compose_side_folder(gone, path_capacity, target, removed_folder, number))
            return false;
        if (CreateDirectoryW(gone, nullptr))
            return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

// Everything moved into `gone` back into `target`, under its name.
void move_back(const wchar_t* gone, const wchar_t* target)
{
    WIN32_FIND_DATAW entry;
    while (first_entry(gone, L"", any_entry, &entry)) {
        if (!move_entry(gone, entry.cFileName, target)) {
            log_line(L"Could not move \"%ls\" back into \"%ls\".", entry.cFileName, target);
            return;
        }
    }
    RemoveDirectoryW(gone);
}

} // namespace

installation_kind installation_in(const wchar_t* target)
{
    if (holds(target, launcher_name) && holds(target, uninstaller_name) && holds(target, L"runtime\\pythonw.exe"))
        return whole_installation;
    if (!read_record(target, record, path_capacity))
        return no_installation;
    WIN32_FIND_DATAW entry;
    return first_entry(target, record, product_entry, &entry) ? installation_cut_short : no_installation;
}

bool move_product_aside(const wchar_t* target, wchar_t* gone, wchar_t* kept, size_t capacity,
                        unsigned long* kept_count)
{
    kept[0] = L'\0';
    *kept_count = 0;
    if (product_record(target) == default_record)
        format_bounded(record, path_capacity, L"%ls", default_record);
    if (!make_gone_folder(target, gone))
        return false;
    // The programs first: from then on the folder no longer looks installed.
    const wchar_t* const programs[] = {uninstaller_name, launcher_name};
    for (const wchar_t* program : programs) {
        if (holds(target, program) && !move_entry(target, program, gone)) {
            move_back(gone, target);
            return false;
        }
    }
    WIN32_FIND_DATAW entry;
    while (first_entry(target, record, product_entry, &entry)) {
        if (!move_entry(target, entry.cFileName, gone)) {
            log_line(L"Could not move \"%ls\" out of \"%ls\".", entry.cFileName, target);
            move_back(gone, target);
            return false;
        }
    }
    // What is left is the user's, and stays.
    if (format_bounded(pattern, path_capacity, L"%ls\\*", target) < 0)
        return true;
    HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    unsigned long left_out = 0;
    do {
        if (is_dot_entry(entry.cFileName) || _wcsicmp(entry.cFileName, installed_record_name) == 0 ||
            (format_bounded(from_path, path_capacity, L"%ls\\%ls", target, entry.cFileName) >= 0 &&
             is_setup_log(from_path)))
            continue;
        ++*kept_count;
        log_line(L"Kept the user's \"%ls\" in \"%ls\".", entry.cFileName, target);
        size_t length = wcslen(kept);
        if (left_out == 0 && capacity > more_line_room &&
            format_bounded(line, path_capacity, L"%ls\r\n", entry.cFileName) >= 0 &&
            length + wcslen(line) < capacity - more_line_room)
            wmemcpy(kept + length, line, wcslen(line) + 1);
        else
            ++left_out;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    if (left_out > 0) {
        size_t length = wcslen(kept);
        format_bounded(kept + length, capacity - length, L"And %lu more, which the setup's log names.\r\n", left_out);
    }
    return true;
}

bool remove_emptied_folder(const wchar_t* target, const wchar_t* gone)
{
    WIN32_FIND_DATAW entry;
    if (first_entry(target, product_record(target), users_entry, &entry))
        return false;
    if (holds(target, installed_record_name) && !move_entry(target, installed_record_name, gone))
        return false;
    return RemoveDirectoryW(target) != 0;
}
