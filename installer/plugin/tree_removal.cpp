#include "tree_removal.h"

#include "file_attributes.h"
#include "installed_entries.h"
#include "long_path.h"
#include "side_folders.h"
#include "text.h"

#include <wchar.h>
#include <windows.h>

namespace {

// Each level of the walk takes at least two characters of the path.
constexpr size_t deepest_level = path_capacity / 2;

wchar_t walk_path[path_capacity];
// How many sub-folders of each open level could not be removed: the walk
// passes over them when it looks at that level again.
unsigned skipped_subfolders[deepest_level];

bool is_kept_for_last(const wchar_t* name)
{
    return _wcsicmp(name, launcher_name) == 0 || _wcsicmp(name, uninstaller_name) == 0 ||
           _wcsicmp(name, new_version_mark) == 0 || _wcsicmp(name, installed_record_name) == 0;
}

// A file, or a directory link: RemoveDirectoryW removes a junction or a
// directory symbolic link itself and never touches what it points to.
bool remove_entry(const wchar_t* path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryW(path) != 0;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return DeleteFileW(path) != 0;
}

// walk_path + "\" + name, for the length of one call; false when it does
// not fit.
bool append_name(size_t length, const wchar_t* name)
{
    size_t name_length = wcslen(name);
    if (length + 1 + name_length >= path_capacity)
        return false;
    walk_path[length] = L'\\';
    wmemcpy(walk_path + length + 1, name, name_length + 1);
    return true;
}

// One look at the folder in walk_path (of `length` characters): removes
// its files and links, at the root all but the names kept for last, and
// names in `subfolder` the first sub-folder past the `skip` ones. Returns
// whether there is such a sub-folder; `left` tells whether an entry other
// than a sub-folder stayed.
bool look_at_folder(size_t length, bool at_root, unsigned skip, wchar_t* subfolder, bool* left)
{
    *left = false;
    if (!append_name(length, L"*"))
        return false;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(walk_path, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    walk_path[length] = L'\0';
    if (search == INVALID_HANDLE_VALUE)
        return false;

    unsigned subfolders_seen = 0;
    bool found = false;
    do {
        const wchar_t* name = entry.cFileName;
        if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0)
            continue;
        if (is_plain_folder(entry.dwFileAttributes)) {
            if (!found && subfolders_seen++ == skip) {
                wcscpy(subfolder, name);
                found = true;
            }
            continue;
        }
        if (at_root && is_kept_for_last(name)) {
            continue;
        }
        if (!append_name(length, name) || !remove_entry(walk_path, entry.dwFileAttributes))
            *left = true;
        walk_path[length] = L'\0';
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

// The root holds nothing but the names kept for last: they go, the
// setup's mark (its proof) last, then the root.
bool remove_root(size_t length)
{
    const wchar_t* kept[] = {installed_record_name, uninstaller_name, launcher_name, new_version_mark};
    for (const wchar_t* name : kept) {
        if (append_name(length, name)) {
            DWORD attributes = GetFileAttributesW(walk_path);
            if (attributes != INVALID_FILE_ATTRIBUTES)
                remove_entry(walk_path, attributes);
        }
        walk_path[length] = L'\0';
    }
    return RemoveDirectoryW(walk_path) != 0;
}

} // namespace

bool remove_tree(const wchar_t* folder)
{
    // In the long form: a folder moved into a longer one than it was
    // installed in may hold paths past MAX_PATH.
    if (!long_path_form(folder, walk_path, path_capacity))
        return false;
    DWORD attributes = GetFileAttributesW(walk_path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    }
    if (!is_plain_folder(attributes))
        return remove_entry(walk_path, attributes);

    size_t length = wcslen(walk_path);
    size_t depth = 0;
    skipped_subfolders[0] = 0;
    bool root_left = false;
    for (;;) {
        wchar_t subfolder[MAX_PATH];
        bool left = false;
        bool descend = look_at_folder(length, depth == 0, skipped_subfolders[depth], subfolder, &left);
        if (depth == 0)
            root_left = root_left || left;
        if (descend) {
            if (depth + 1 < deepest_level && append_name(length, subfolder)) {
                length += 1 + wcslen(subfolder);
                skipped_subfolders[++depth] = 0;
            } else {
                ++skipped_subfolders[depth];
            }
            continue;
        }
        if (depth == 0)
            return !root_left && skipped_subfolders[0] == 0 && remove_root(length);

        bool removed = RemoveDirectoryW(walk_path) != 0;
        while (walk_path[length] != L'\\')
            --length;
        walk_path[length] = L'\0';
        --depth;
        if (!removed)
            ++skipped_subfolders[depth];
    }
}
