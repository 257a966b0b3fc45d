#include "product_removal.h"

#include "file_attributes.h"
#include "file_identity.h"
#include "installed_entries.h"
#include "retried_move.h"
#include "setup_log.h"
#include "side_folder_steps.h"
#include "side_folders.h"
#include "small_files.h"
#include "text.h"

#include <wchar.h>
#include <windows.h>

namespace {

// A kept-entries text ends with this line when not all of them fit.
constexpr size_t more_line_room = 80;

wchar_t record[path_capacity];
wchar_t marked_record[path_capacity];
wchar_t pattern[path_capacity];
wchar_t from_path[path_capacity];
wchar_t to_path[path_capacity];
wchar_t record_path[path_capacity];
wchar_t scratch_path[path_capacity];
wchar_t line[path_capacity];
bool had_record = false;
wchar_t entry_path[path_capacity];
// The product's links, held open for their removal.
constexpr size_t most_links = 64;
HANDLE link_handles[most_links];
wchar_t link_names[most_links][MAX_PATH];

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

// Whether the entry is this program's own image: the quiet removal program
// runs from the installation, and Windows refuses to delete a running
// program's image (Wine refuses the rename too). It stays, for the
// clean-up that this program starts as it ends. Only a file of the image's
// size is opened.
bool is_own_image_entry(const wchar_t* folder, const WIN32_FIND_DATAW* entry)
{
    return (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           may_be_own_image(static_cast<unsigned long long>(entry->nFileSizeHigh) << 32 | entry->nFileSizeLow) &&
           format_bounded(entry_path, path_capacity, L"%ls\\%ls", folder, entry->cFileName) >= 0 &&
           is_own_image(entry_path);
}

// The record of `target`, or what counts as one without it.
const wchar_t* product_record(const wchar_t* target)
{
    return read_record(target, record, path_capacity) ? record : default_record;
}

enum entry_kind { any_entry, product_entry, product_link, users_entry };

// The attributes of folder\name; INVALID_FILE_ATTRIBUTES when it is missing.
unsigned long entry_attributes(const wchar_t* folder, const wchar_t* name)
{
    if (format_bounded(from_path, path_capacity, L"%ls\\%ls", folder, name) < 0)
        return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(from_path);
}

// The entry of `folder` of that kind after `skip` others of it: any at all
// but the setup's mark, the product's (but the record) that is no link, the
// product's that is a link (junction, symbolic link), or the user's (the
// record and the setup's own log aside); false when there is none.
bool nth_entry(const wchar_t* folder, const wchar_t* record_text, entry_kind kind, size_t skip,
               WIN32_FIND_DATAW* entry)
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
            found = _wcsicmp(entry->cFileName, new_version_mark) != 0;
        } else if (_wcsicmp(entry->cFileName, installed_record_name) != 0 && !is_own_image_entry(folder, entry)) {
            bool is_product = is_product_entry(entry->cFileName, record_text, record_text);
            found = kind == product_entry  ? is_product && !is_link(entry->dwFileAttributes)
                    : kind == product_link ? is_product && is_link(entry->dwFileAttributes)
                                           : !is_product && !(format_bounded(from_path, path_capacity, L"%ls\\%ls",
                                                                            folder, entry->cFileName) >= 0 &&
                                                             is_setup_log(from_path));
        }
        found = found && skip-- == 0;
    } while (!found && FindNextFileW(search, entry));
    FindClose(search);
    return found;
}

// The first entry of `folder` of that kind. One entry a search: the folder
// changes under a search that goes on.
bool first_entry(const wchar_t* folder, const wchar_t* record_text, entry_kind kind, WIN32_FIND_DATAW* entry)
{
    return nth_entry(folder, record_text, kind, 0, entry);
}

// Closes the first `count` links opened in `target`, their removal taken
// back first when `marked` of them were marked for it. False when a mark
// could not be taken back: that link goes as its handle closes.
bool close_links(const wchar_t* target, size_t count, size_t marked)
{
    FILE_DISPOSITION_INFO keep = {FALSE};
    bool all_kept = true;
    for (size_t index = 0; index < count; ++index) {
        if (index < marked && !SetFileInformationByHandle(link_handles[index], FileDispositionInfo, &keep, sizeof keep)) {
            log_line(L"Could not take back the removal of the link \"%ls\" in \"%ls\": it goes.", link_names[index],
                     target);
            all_kept = false;
        }
        CloseHandle(link_handles[index]);
    }
    return all_kept;
}

// The product's links in `target` go as the links themselves, never
// followed (a rename would move, under Wine, what a link points to), and
// only all together: a link removed cannot be put back. Each is opened as
// the link, for deletion, and marked for it; when one cannot be, the marks
// are taken back and none goes. They go as their handles close. On Windows
// that never touches what a link points to; Wine follows a link to an empty
// folder and removes that folder instead (tests/WINE.md). Says whether
// they went, stayed as they were (a failure), or some went on a failure (a
// mark that could not be taken back).
product_move remove_links(const wchar_t* target, const wchar_t* record_text)
{
    size_t count = 0;
    WIN32_FIND_DATAW entry;
    while (nth_entry(target, record_text, product_link, count, &entry)) {
        if (count == most_links) {
            log_line(L"Could not remove the links in \"%ls\": there are too many; what they point to stays as it is.",
                     target);
            close_links(target, count, 0);
            return product_left_in_place;
        }
        if (format_bounded(from_path, path_capacity, L"%ls\\%ls", target, entry.cFileName) < 0 ||
            format_bounded(link_names[count], MAX_PATH, L"%ls", entry.cFileName) < 0)
            link_handles[count] = INVALID_HANDLE_VALUE;
        else
            link_handles[count] = CreateFileW(from_path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING,
                                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (link_handles[count] == INVALID_HANDLE_VALUE) {
            log_line(L"Could not remove the link \"%ls\" in \"%ls\"; what it points to stays as it is.",
                     entry.cFileName, target);
            close_links(target, count, 0);
            return product_left_in_place;
        }
        ++count;
    }
    FILE_DISPOSITION_INFO removal = {TRUE};
    for (size_t index = 0; index < count; ++index) {
        if (!SetFileInformationByHandle(link_handles[index], FileDispositionInfo, &removal, sizeof removal)) {
            log_line(L"Could not remove the link \"%ls\" in \"%ls\"; what it points to stays as it is.",
                     link_names[index], target);
            return close_links(target, count, index) ? product_left_in_place : product_partly_moved;
        }
    }
    for (size_t index = 0; index < count; ++index) {
        CloseHandle(link_handles[index]);
        if (entry_attributes(target, link_names[index]) == INVALID_FILE_ATTRIBUTES)
            log_line(L"Removed the link \"%ls\" in \"%ls\"; what it pointed to stays as it is.", link_names[index],
                     target);
        else
            log_line(L"Could not remove the link \"%ls\" in \"%ls\": it is still there.", link_names[index], target);
    }
    return product_moved_aside;
}

bool move_entry(const wchar_t* from_folder, const wchar_t* name, const wchar_t* to_folder)
{
    return format_bounded(from_path, path_capacity, L"%ls\\%ls", from_folder, name) >= 0 &&
           format_bounded(to_path, path_capacity, L"%ls\\%ls", to_folder, name) >= 0 &&
           move_folder(from_path, to_path);
}

// The record of `target` replaced by one with this heading and the names
// of `names` (a record's text, its heading line skipped), written in
// `gone` first; `names` null for none.
bool mark_record(const wchar_t* target, const wchar_t* gone, const wchar_t* heading, const wchar_t* names)
{
    const wchar_t* rest = names == nullptr ? nullptr : wcschr(names, L'\n');
    return format_bounded(marked_record, path_capacity, L"%ls\r\n%ls", heading, rest == nullptr ? L"" : rest + 1) >= 0 &&
           format_bounded(record_path, path_capacity, L"%ls\\%ls", target, installed_record_name) >= 0 &&
           format_bounded(scratch_path, path_capacity, L"%ls\\%ls", gone, installed_record_name) >= 0 &&
           replace_text_file(record_path, marked_record, scratch_path);
}

// The record as it was before the removal began.
bool restore_record(const wchar_t* target, const wchar_t* gone)
{
    if (!had_record)
        return format_bounded(record_path, path_capacity, L"%ls\\%ls", target, installed_record_name) >= 0 &&
               (DeleteFileW(record_path) || GetLastError() == ERROR_FILE_NOT_FOUND);
    return format_bounded(record_path, path_capacity, L"%ls\\%ls", target, installed_record_name) >= 0 &&
           format_bounded(scratch_path, path_capacity, L"%ls\\%ls", gone, installed_record_name) >= 0 &&
           replace_text_file(record_path, record, scratch_path);
}

// Everything moved into `gone` back into `target`, under its name, and the
// record as it was; then `gone` goes. False when something stays there.
bool move_back(const wchar_t* gone, const wchar_t* target)
{
    WIN32_FIND_DATAW entry;
    while (first_entry(gone, L"", any_entry, &entry)) {
        if (!move_entry(gone, entry.cFileName, target)) {
            log_line(L"Could not move \"%ls\" back into \"%ls\".", entry.cFileName, target);
            return false;
        }
    }
    if (!restore_record(target, gone)) {
        log_line(L"Could not write the record of \"%ls\" back as it was.", target);
        return false;
    }
    if (format_bounded(from_path, path_capacity, L"%ls\\%ls", gone, new_version_mark) >= 0)
        DeleteFileW(from_path);
    RemoveDirectoryW(gone);
    return true;
}

// Puts back what moved after a failure; says which of the two it is.
product_move put_back(const wchar_t* gone, const wchar_t* target)
{
    return move_back(gone, target) ? product_left_in_place : product_partly_moved;
}

// Whether `folder` holds an entry besides the record.
bool holds_other_than_record(const wchar_t* folder)
{
    if (format_bounded(pattern, path_capacity, L"%ls\\*", folder) < 0)
        return true;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool other = false;
    do
        other = !is_dot_entry(entry.cFileName) && _wcsicmp(entry.cFileName, installed_record_name) != 0 &&
                !is_own_image_entry(folder, &entry);
    while (!other && FindNextFileW(search, &entry));
    FindClose(search);
    return other;
}

} // namespace

installation_kind installation_in(const wchar_t* target)
{
    if (holds(target, launcher_name) && holds(target, uninstaller_name) && holds(target, L"runtime\\pythonw.exe"))
        return whole_installation;
    if (!read_record(target, record, path_capacity) || has_heading(record, removal_ended_heading))
        return no_installation;
    if (has_heading(record, removal_begun_heading))
        return installation_cut_short;
    WIN32_FIND_DATAW entry;
    return first_entry(target, record, product_entry, &entry) ? installation_cut_short : no_installation;
}

product_move move_product_aside(const wchar_t* target, wchar_t* gone, wchar_t* kept, size_t capacity,
                                unsigned long* kept_count)
{
    kept[0] = L'\0';
    *kept_count = 0;
    had_record = product_record(target) != default_record;
    if (!had_record)
        format_bounded(record, path_capacity, L"%ls", default_record);
    if (!make_marked_side_folder(target, removed_folder, gone))
        return product_left_in_place;
    // The record says first that a removal has begun, so that whatever ends
    // this one, the next finishes it, with or without the key.
    if (!mark_record(target, gone, removal_begun_heading, record)) {
        log_line(L"Could not write into the record of \"%ls\".", target);
        return put_back(gone, target);
    }
    // The programs first: from then on the folder no longer looks installed.
    const wchar_t* const programs[] = {uninstaller_name, launcher_name};
    for (const wchar_t* program : programs) {
        unsigned long attributes = entry_attributes(target, program);
        if (attributes != INVALID_FILE_ATTRIBUTES && !is_link(attributes) && !move_entry(target, program, gone))
            return put_back(gone, target);
    }
    WIN32_FIND_DATAW entry;
    while (first_entry(target, record, product_entry, &entry)) {
        if (!move_entry(target, entry.cFileName, gone)) {
            log_line(L"Could not move \"%ls\" out of \"%ls\".", entry.cFileName, target);
            return put_back(gone, target);
        }
    }
    // Links last, once all else has moved: a link removed cannot be put back.
    // When one went on a failure, the rest stays moved, and the record says
    // that a removal has begun: the next finishes it.
    product_move links = remove_links(target, record);
    if (links == product_left_in_place)
        return put_back(gone, target);
    if (links == product_partly_moved)
        return product_partly_moved;
    // Nothing of the product is left: what the user puts here later is the
    // user's, for a removal and an install alike.
    if (!mark_record(target, gone, removal_ended_heading, nullptr))
        log_line(L"Could not write into the record of \"%ls\" that nothing of the product is left.", target);
    // What is left is the user's, and stays.
    if (format_bounded(pattern, path_capacity, L"%ls\\*", target) < 0)
        return product_moved_aside;
    HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return product_moved_aside;
    unsigned long left_out = 0;
    do {
        if (is_dot_entry(entry.cFileName) || _wcsicmp(entry.cFileName, installed_record_name) == 0 ||
            is_own_image_entry(target, &entry) ||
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
    return product_moved_aside;
}

emptied_folder remove_emptied_folder(const wchar_t* target, const wchar_t* gone)
{
    WIN32_FIND_DATAW entry;
    if (first_entry(target, L"", users_entry, &entry))
        return folder_kept;
    // The setup's own log inside keeps the folder, and the record with it,
    // which says that nothing of the product is there: the next install
    // takes the folder, and the log as the user's.
    if (holds_other_than_record(target))
        return folder_kept_for_log;
    if (holds(target, installed_record_name) && !move_entry(target, installed_record_name, gone))
        return folder_kept;
    return RemoveDirectoryW(target) ? folder_removed : folder_kept;
}
