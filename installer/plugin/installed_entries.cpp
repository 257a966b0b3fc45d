#include "installed_entries.h"

#include "setup_log.h"
#include "side_folder_steps.h"
#include "side_folders.h"
#include "text.h"

#include <wchar.h>
#include <windows.h>

namespace {

// A record far larger than any payload's top-level list is not one of ours.
constexpr DWORD largest_record = 1 << 16;
constexpr unsigned most_kept_names = 1000;

char record_bytes[largest_record];
wchar_t installed_record[path_capacity];
wchar_t new_record[path_capacity];
wchar_t search_pattern[path_capacity];
wchar_t from_path[path_capacity];
wchar_t to_path[path_capacity];
wchar_t kept_name[path_capacity];
wchar_t kept_line[path_capacity];
wchar_t log_line[path_capacity];
wchar_t list_path[path_capacity];
wchar_t moved_list[path_capacity];
wchar_t own_name[path_capacity];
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

// The first entry of `folder` that is not the product's; false when there is
// none.
bool first_users_entry(const wchar_t* folder, const wchar_t* installed, const wchar_t* fresh, WIN32_FIND_DATAW* entry)
{
    if (format_bounded(search_pattern, path_capacity, L"%ls\\*", folder) < 0)
        return false;
    HANDLE search = FindFirstFileExW(search_pattern, FindExInfoBasic, entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do
        found = !is_dot_entry(entry->cFileName) && !is_product_entry(entry->cFileName, installed, fresh);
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

// The list of moved entries beside `staging` as wide text, empty when there
// is none; false when there is one that cannot be read whole, which no
// entry may then go back without.
bool read_moved_list(const wchar_t* staging)
{
    moved_list[0] = L'\0';
    if (format_bounded(list_path, path_capacity, L"%ls%ls", staging, moved_list_suffix) < 0)
        return false;
    return read_text_file(list_path, moved_list, path_capacity) || !exists(list_path);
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
        format_bounded(kept_line, path_capacity, L"\"%ls\" is kept as \"%ls\".\r\n", name, kept_as) >= 0 &&
        capacity > more_line_room && length + wcslen(kept_line) < capacity - more_line_room) {
        wmemcpy(kept + length, kept_line, wcslen(kept_line) + 1);
        return;
    }
    ++*left_out;
}

} // namespace

bool record_names(const wchar_t* record, const wchar_t* name)
{
    size_t name_length = wcslen(name);
    const wchar_t* line = wcschr(record, L'\n');
    while (line != nullptr) {
        ++line;
        const wchar_t* line_end = wcschr(line, L'\n');
        size_t length = line_end == nullptr ? wcslen(line) : static_cast<size_t>(line_end - line);
        if (length > 0 && line[length - 1] == L'\r')
            --length;
        if (length == name_length && name_length > 0 && _wcsnicmp(line, name, length) == 0)
            return true;
        line = line_end;
    }
    return false;
}

bool is_product_entry(const wchar_t* name, const wchar_t* installed_record, const wchar_t* new_record)
{
    if (_wcsicmp(name, launcher_name) == 0 || _wcsicmp(name, uninstaller_name) == 0 ||
        _wcsicmp(name, installed_record_name) == 0 || _wcsicmp(name, new_version_mark) == 0)
        return true;
    return record_names(installed_record != nullptr ? installed_record : new_record, name);
}

bool own_name_in_list(const wchar_t* list, const wchar_t* name, wchar_t* own, size_t capacity)
{
    bool found = false;
    size_t name_length = wcslen(name);
    for (const wchar_t* line = list; *line != L'\0';) {
        const wchar_t* line_end = wcschr(line, L'\n');
        size_t length = line_end == nullptr ? wcslen(line) : static_cast<size_t>(line_end - line);
        if (length > 0 && line[length - 1] == L'\r')
            --length;
        const wchar_t* tab = wmemchr(line, L'\t', length);
        if (tab != nullptr && static_cast<size_t>(tab - line) == name_length && _wcsnicmp(line, name, name_length) == 0) {
            int own_length = static_cast<int>(length - name_length - 1);
            found = own_length > 0 && format_bounded(own, capacity, L"%.*ls", own_length, tab + 1) >= 0;
        }
        if (line_end == nullptr)
            break;
        line = line_end + 1;
    }
    return found;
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

bool read_text_file(const wchar_t* path, wchar_t* text, size_t capacity)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = 0;
    bool read = ReadFile(file, record_bytes, largest_record, &size, nullptr) && size < largest_record;
    CloseHandle(file);
    if (!read)
        return false;
    if (size == 0) {
        text[0] = L'\0';
        return true;
    }
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, record_bytes, static_cast<int>(size), text,
                                     static_cast<int>(capacity - 1));
    if (length <= 0)
        return false;
    text[length] = L'\0';
    return true;
}

bool write_text_file(const wchar_t* path, const wchar_t* text, bool append)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, record_bytes, static_cast<int>(sizeof record_bytes),
                                     nullptr, nullptr);
    if (length <= 1)
        return false;
    HANDLE file = CreateFileW(path, append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool whole = WriteFile(file, record_bytes, static_cast<DWORD>(length - 1), &written, nullptr) &&
                 written == static_cast<DWORD>(length - 1) && FlushFileBuffers(file);
    return CloseHandle(file) && whole;
}

bool read_record(const wchar_t* folder, wchar_t* record, size_t capacity)
{
    return format_bounded(from_path, path_capacity, L"%ls\\%ls", folder, installed_record_name) >= 0 &&
           read_text_file(from_path, record, capacity);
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
        format_bounded(kept + length, capacity - length, L"And %lu more, which the setup's log names.\r\n", left_out);
    }
    return true;
}

bool return_user_entries(const wchar_t* staging, const wchar_t* target)
{
    if (!read_record(staging, new_record, path_capacity))
        return false;
    if (!read_moved_list(staging)) {
        log_entry(L"Could not read the names the user's entries had, in \"%ls\".", list_path);
        return false;
    }
    WIN32_FIND_DATAW entry;
    while (first_users_entry(staging, new_record, new_record, &entry)) {
        const wchar_t* first_name =
            own_name_in_list(moved_list, entry.cFileName, own_name, path_capacity) ? own_name : entry.cFileName;
        if (!exists(target) || format_bounded(from_path, path_capacity, L"%ls\\%ls", staging, entry.cFileName) < 0 ||
            !free_name_in(target, &entry, first_name, kept_name) || !move_folder(from_path, to_path)) {
            log_entry(L"Could not move the user's \"%ls\" back from \"%ls\".", entry.cFileName, staging);
            return false;
        }
        log_entry(L"Moved the user's \"%ls\" back into \"%ls\" as \"%ls\".", entry.cFileName, target, kept_name);
    }
    return true;
}
