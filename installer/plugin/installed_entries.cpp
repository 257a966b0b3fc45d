#include "installed_entries.h"

#include "retried_move.h"
#include "setup_log.h"
#include "side_folders.h"
#include "small_files.h"
#include "text.h"
#include "text_file.h"

#include <wchar.h>
#include <windows.h>

namespace {

constexpr unsigned most_kept_names = 1000;

wchar_t installed_record[path_capacity];
wchar_t new_record[path_capacity];
wchar_t search_pattern[path_capacity];
wchar_t from_path[path_capacity];
wchar_t to_path[path_capacity];
wchar_t kept_name[path_capacity];
wchar_t kept_line[path_capacity];
wchar_t log_line[path_capacity];
wchar_t list_path[path_capacity];
wchar_t list_line[path_capacity];
wchar_t moved_name[path_capacity];
wchar_t own_name[path_capacity];
text_lines moved_lines;
// A kept-entries text ends with this line when not all of them fit.
constexpr size_t more_line_room = 80;

bool exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool is_dot_entry(const wchar_t* name)
{
    return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

// The first entry of `folder` that is not the product's, past `skip` of
// them; false when there is none.
bool first_users_entry(const wchar_t* folder, const wchar_t* installed, const wchar_t* fresh, WIN32_FIND_DATAW* entry,
                       unsigned long skip = 0)
{
    if (format_bounded(search_pattern, path_capacity, L"%ls\\*", folder) < 0)
        return false;
    HANDLE search = FindFirstFileExW(search_pattern, FindExInfoBasic, entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do
        found = !is_dot_entry(entry->cFileName) && !is_product_entry(entry->cFileName, installed, fresh) &&
                skip-- == 0;
    while (!found && FindNextFileW(search, entry));
    FindClose(search);
    return found;
}

// The name folder\name takes in `destination`: its own, or where that is
// taken, the first free kept name.
bool free_name_in(const wchar_t* destination, const WIN32_FIND_DATAW* entry, const wchar_t* name, wchar_t* kept_as)
{
    if (format_bounded(kept_as, path_capacity, L"%ls", name) < 0)
        return false;
    bool is_folder = (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    for (unsigned number = 1; number <= most_kept_names; ++number) {
        if (format_bounded(to_path, path_capacity, L"%ls\\%ls", destination, kept_as) < 0)
            return false;
        if (!exists(to_path))
            return true;
        if (!compose_kept_name(kept_as, path_capacity, name, is_folder, number))
            return false;
    }
    return false;
}

// One line "<name>\t<own name>" added to the list of moved entries beside
// `staging`, on the disk before the move it announces.
bool add_to_moved_list(const wchar_t* staging, const wchar_t* name, const wchar_t* first_name)
{
    return format_bounded(list_path, path_capacity, L"%ls%ls", staging, moved_list_suffix) >= 0 &&
           format_bounded(kept_line, path_capacity, L"%ls\t%ls\r\n", name, first_name) >= 0 &&
           write_text_file(list_path, kept_line, true);
}

enum list_reading { list_missing, list_whole, list_unreadable };

// Whether every line of the list of moved entries beside `staging` can be
// read: an entry never goes back under a name a line it cannot read may
// have given it.
list_reading check_moved_list(const wchar_t* staging)
{
    if (format_bounded(list_path, path_capacity, L"%ls%ls", staging, moved_list_suffix) < 0)
        return list_unreadable;
    if (!open_text_lines(&moved_lines, list_path))
        return exists(list_path) ? list_unreadable : list_missing;
    line_result result;
    do
        result = next_text_line(&moved_lines, list_line, path_capacity);
    while (result == line_read);
    close_text_lines(&moved_lines);
    return result == no_more_lines ? list_whole : list_unreadable;
}

// The first name on the line, up to its tab.
bool line_names(const wchar_t* line, const wchar_t* name)
{
    const wchar_t* tab = wcschr(line, L'\t');
    size_t length = tab == nullptr ? wcslen(line) : static_cast<size_t>(tab - line);
    return length == wcslen(name) && _wcsnicmp(line, name, length) == 0;
}

// Whether a line of the list names `name` as an entry of the new version.
bool list_names(const wchar_t* name)
{
    if (!open_text_lines(&moved_lines, list_path))
        return false;
    bool named = false;
    while (!named && next_text_line(&moved_lines, list_line, path_capacity) == line_read)
        named = line_names(list_line, name);
    close_text_lines(&moved_lines);
    return named;
}

void log_entry(const wchar_t* format, const wchar_t* first, const wchar_t* second = L"", const wchar_t* third = L"")
{
    if (format_bounded(log_line, path_capacity, format, first, second, third) >= 0)
        write_setup_log(log_line);
}

// Adds a kept line to `kept` when it fits with room for the closing line.
void add_kept_line(wchar_t* kept, size_t capacity, const wchar_t* name, const wchar_t* kept_as, unsigned long* left_out)
{
    size_t length = wcslen(kept);
    if (*left_out == 0 &&
        format_bounded(kept_line, path_capacity, L"\"%ls\" \u2192 \"%ls\"\r\n", name, kept_as) >= 0 &&
        capacity > more_line_room && length + wcslen(kept_line) < capacity - more_line_room) {
        wmemcpy(kept + length, kept_line, wcslen(kept_line) + 1);
        return;
    }
    ++*left_out;
}

} // namespace

bool is_plain_name(const wchar_t* name)
{
    size_t length = wcslen(name);
    if (length == 0 || wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0 || name[length - 1] == L'.' ||
        name[length - 1] == L' ')
        return false;
    for (const wchar_t* character = name; *character != L'\0'; ++character)
        if (*character < 0x20 || wcschr(L"\\/:*?\"<>|", *character) != nullptr)
            return false;
    return true;
}

bool read_moved_line(const wchar_t* line, wchar_t* name, wchar_t* own, size_t capacity)
{
    const wchar_t* tab = wcschr(line, L'\t');
    if (tab == nullptr)
        return false;
    return format_bounded(name, capacity, L"%.*ls", static_cast<int>(tab - line), line) >= 0 &&
           format_bounded(own, capacity, L"%ls", tab + 1) >= 0 && is_plain_name(name) && is_plain_name(own);
}

bool read_moved_name(const wchar_t* line, wchar_t* name, size_t capacity)
{
    const wchar_t* tab = wcschr(line, L'\t');
    int length = static_cast<int>(tab == nullptr ? wcslen(line) : static_cast<size_t>(tab - line));
    return format_bounded(name, capacity, L"%.*ls", length, line) >= 0 && is_plain_name(name);
}

bool compose_kept_name(wchar_t* kept, size_t capacity, const wchar_t* name, bool folder, unsigned number)
{
    const wchar_t* dot = folder ? nullptr : wcsrchr(name, L'.');
    if (dot == name)
        dot = nullptr;
    int stem_length = static_cast<int>(dot == nullptr ? wcslen(name) : static_cast<size_t>(dot - name));
    const wchar_t* extension = dot == nullptr ? L"" : dot;
    if (number <= 1)
        return format_bounded(kept, capacity, L"%.*ls (yours)%ls", stem_length, name, extension) >= 0;
    return format_bounded(kept, capacity, L"%.*ls (yours %lu)%ls", stem_length, name,
                          static_cast<unsigned long>(number), extension) >= 0;
}

bool move_user_entries(const wchar_t* target, const wchar_t* staging, wchar_t* kept, size_t capacity)
{
    kept[0] = L'\0';
    if (!read_record(staging, new_record, path_capacity))
        return false;
    const wchar_t* installed = read_record(target, installed_record, path_capacity) ? installed_record : nullptr;
    unsigned long left_out = 0;
    // One entry a search: the folder changes under a search that goes on.
    WIN32_FIND_DATAW entry;
    while (first_users_entry(target, installed, new_record, &entry)) {
        if (format_bounded(from_path, path_capacity, L"%ls\\%ls", target, entry.cFileName) < 0 ||
            !free_name_in(staging, &entry, entry.cFileName, kept_name) ||
            !add_to_moved_list(staging, kept_name, entry.cFileName) || !move_folder(from_path, to_path)) {
            log_entry(L"Could not move the user's \"%ls\" into the new version.", entry.cFileName);
            return false;
        }
        if (is_setup_log(to_path))
            log_entry(L"Moved the setup's log \"%ls\" into the new version, as \"%ls\".", entry.cFileName, kept_name);
        else if (wcscmp(kept_name, entry.cFileName) == 0)
            log_entry(L"Moved the user's \"%ls\" into the new version.", entry.cFileName);
        else {
            log_entry(L"Kept the user's \"%ls\" beside the new version's, as \"%ls\".", entry.cFileName, kept_name);
            add_kept_line(kept, capacity, entry.cFileName, kept_name, &left_out);
        }
    }
    if (left_out > 0) {
        size_t length = wcslen(kept);
        format_bounded(kept + length, capacity - length, L"\u2026 +%lu\r\n", left_out);
    }
    return true;
}

bool return_user_entries(const wchar_t* staging, const wchar_t* target)
{
    if (!read_record(staging, new_record, path_capacity))
        return false;
    list_reading list = check_moved_list(staging);
    if (list == list_unreadable) {
        log_entry(L"Could not read the names the user's entries had, in \"%ls\".", list_path);
        return false;
    }
    WIN32_FIND_DATAW entry;
    // Each line in the order the entries moved: a kept name goes back
    // before the user's entry that had it is looked at.
    if (list == list_whole && open_text_lines(&moved_lines, list_path)) {
        while (next_text_line(&moved_lines, list_line, path_capacity) == line_read) {
            // A damaged line (a blank one, a power cut's leftover) puts an
            // entry under a plain name back under that name; one that names
            // none has nothing to put back.
            if (!read_moved_line(list_line, moved_name, own_name, path_capacity) &&
                !(read_moved_name(list_line, moved_name, path_capacity) &&
                  format_bounded(own_name, path_capacity, L"%ls", moved_name) >= 0))
                continue;
            if (is_product_entry(moved_name, new_record, new_record) ||
                format_bounded(from_path, path_capacity, L"%ls\\%ls", staging, moved_name) < 0)
                continue;
            HANDLE search = FindFirstFileExW(from_path, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
            // Never moved (its move failed), or back already.
            if (search == INVALID_HANDLE_VALUE)
                continue;
            FindClose(search);
            if (!exists(target) || !free_name_in(target, &entry, own_name, kept_name) || !move_folder(from_path, to_path)) {
                log_entry(L"Could not move the user's \"%ls\" back from \"%ls\".", moved_name, staging);
                close_text_lines(&moved_lines);
                return false;
            }
            log_entry(L"Moved the user's \"%ls\" back into \"%ls\" as \"%ls\".", moved_name, target, kept_name);
        }
        close_text_lines(&moved_lines);
    }
    // What no line names goes back under the name it has; what a line the
    // folder could not take names stays.
    unsigned long skipped = 0;
    while (first_users_entry(staging, new_record, new_record, &entry, skipped)) {
        if (list == list_whole && list_names(entry.cFileName)) {
            ++skipped;
            continue;
        }
        if (!exists(target) || format_bounded(from_path, path_capacity, L"%ls\\%ls", staging, entry.cFileName) < 0 ||
            !free_name_in(target, &entry, entry.cFileName, kept_name) || !move_folder(from_path, to_path)) {
            log_entry(L"Could not move the user's \"%ls\" back from \"%ls\".", entry.cFileName, staging);
            return false;
        }
        log_entry(L"Moved the user's \"%ls\" back into \"%ls\" as \"%ls\".", entry.cFileName, target, kept_name);
    }
    return skipped == 0;
}
