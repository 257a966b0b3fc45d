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

// Moves folder\name into destination under its own name or the first free
// kept name; `kept_as` receives the name it took.
bool move_entry(const wchar_t* folder, const WIN32_FIND_DATAW* entry, const wchar_t* destination, wchar_t* kept_as)
{
    if (format_bounded(from_path, path_capacity, L"%ls\\%ls", folder, entry->cFileName) < 0 ||
        format_bounded(kept_as, path_capacity, L"%ls", entry->cFileName) < 0)
        return false;
    bool is_folder = (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    for (unsigned number = 1; number <= most_kept_names; ++number) {
        if (format_bounded(to_path, path_capacity, L"%ls\\%ls", destination, kept_as) < 0)
            return false;
        if (!exists(to_path))
            return move_folder(from_path, to_path);
        if (!compose_kept_name(kept_as, path_capacity, entry->cFileName, is_folder, number))
            return false;
    }
    return false;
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

bool read_record(const wchar_t* folder, wchar_t* record, size_t capacity)
{
    if (format_bounded(from_path, path_capacity, L"%ls\\%ls", folder, installed_record_name) < 0)
        return false;
    HANDLE file = CreateFileW(from_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = 0;
    bool read = ReadFile(file, record_bytes, largest_record, &size, nullptr) && size < largest_record;
    CloseHandle(file);
    if (!read)
        return false;
    if (size == 0) {
        record[0] = L'\0';
        return true;
    }
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, record_bytes, static_cast<int>(size), record,
                                     static_cast<int>(capacity - 1));
    if (length <= 0)
        return false;
    record[length] = L'\0';
    return true;
}

bool move_user_entries(const wchar_t* target, const wchar_t* staging, wchar_t* kept, size_t capacity)
{
    kept[0] = L'\0';
    if (!read_record(staging, new_record, path_capacity))
        return false;
    const wchar_t* installed = read_record(target, installed_record, path_capacity) ? installed_record : nullptr;
    // One entry a search: the folder changes under a search that goes on.
    WIN32_FIND_DATAW entry;
    while (first_users_entry(target, installed, new_record, &entry)) {
        if (!move_entry(target, &entry, staging, kept_name)) {
            if (format_bounded(log_line, path_capacity, L"Could not move the user's \"%ls\" into the new version.",
                               entry.cFileName) >= 0)
                write_setup_log(log_line);
            return false;
        }
        if (wcscmp(kept_name, entry.cFileName) == 0 &&
            format_bounded(log_line, path_capacity, L"Moved the user's \"%ls\" into the new version.",
                           entry.cFileName) >= 0)
            write_setup_log(log_line);
        if (wcscmp(kept_name, entry.cFileName) != 0) {
            if (format_bounded(log_line, path_capacity,
                               L"Kept the user's \"%ls\" beside the new version's, as \"%ls\".", entry.cFileName,
                               kept_name) >= 0)
                write_setup_log(log_line);
            size_t length = wcslen(kept);
            if (format_bounded(kept_line, path_capacity, L"\"%ls\" is kept as \"%ls\".\r\n", entry.cFileName,
                               kept_name) >= 0 &&
                length + wcslen(kept_line) < capacity)
                wmemcpy(kept + length, kept_line, wcslen(kept_line) + 1);
        }
    }
    return true;
}

bool return_user_entries(const wchar_t* staging, const wchar_t* target)
{
    if (!read_record(staging, new_record, path_capacity))
        return false;
    WIN32_FIND_DATAW entry;
    while (first_users_entry(staging, new_record, new_record, &entry)) {
        if (!exists(target) || !move_entry(staging, &entry, target, kept_name)) {
            if (format_bounded(log_line, path_capacity, L"Could not move the user's \"%ls\" back from \"%ls\".",
                               entry.cFileName, staging) >= 0)
                write_setup_log(log_line);
            return false;
        }
        if (format_bounded(log_line, path_capacity, L"Moved the user's \"%ls\" back into \"%ls\" as \"%ls\".",
                           entry.cFileName, target, kept_name) >= 0)
            write_setup_log(log_line);
    }
    return true;
}
