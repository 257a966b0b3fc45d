#include "side_folder_steps.h"

#include "file_attributes.h"
#include "folder_rule.h"
#include "installed_entries.h"
#include "retried_move.h"
#include "setup_log.h"
#include "side_folders.h"
#include "text_file.h"
#include "text.h"
#include "tree_removal.h"

#include <string.h>
#include <wchar.h>
#include <windows.h>

namespace {

constexpr unsigned most_side_folders = 10000;

wchar_t side_pattern[path_capacity];
wchar_t side_path[path_capacity];
wchar_t proof_path[path_capacity];
wchar_t mark_path[path_capacity];
wchar_t mark_search[path_capacity];
wchar_t removed_path[path_capacity];
wchar_t recovery_line[path_capacity];
wchar_t aside_name[path_capacity];
wchar_t aside_path[path_capacity];

// One line of the setup's log on what the recovery did with a folder.
void log_recovery(const wchar_t* format, const wchar_t* folder)
{
    if (format_bounded(recovery_line, path_capacity, format, folder) >= 0)
        write_setup_log(recovery_line);
}

bool exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool holds_file(const wchar_t* folder, const wchar_t* name)
{
    if (format_bounded(proof_path, path_capacity, L"%ls\\%ls", folder, name) < 0)
        return false;
    DWORD attributes = GetFileAttributesW(proof_path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether the mark is the one entry of `folder`.
bool holds_mark_alone(const wchar_t* folder)
{
    if (format_bounded(mark_search, path_capacity, L"%ls\\*", folder) < 0)
        return false;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(mark_search, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    int others = 0;
    do {
        if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0 &&
            _wcsicmp(entry.cFileName, new_version_mark) != 0)
            ++others;
    } while (others == 0 && FindNextFileW(search, &entry));
    FindClose(search);
    return others == 0;
}

// What the file of the mark's name in `folder` holds, read as bytes, no
// more than one byte past the mark; `path` receives its path. A folder
// without it holds not_the_mark.
mark_content read_mark(const wchar_t* folder, wchar_t* path)
{
    if (format_bounded(path, path_capacity, L"%ls\\%ls", folder, new_version_mark) < 0)
        return not_the_mark;
    HANDLE mark = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (mark == INVALID_HANDLE_VALUE)
        return not_the_mark;
    char bytes[mark_length + 1];
    DWORD read = 0;
    bool was_read = ReadFile(mark, bytes, sizeof bytes, &read, nullptr) != 0;
    CloseHandle(mark);
    return was_read ? mark_content_of(bytes, read) : not_the_mark;
}

// Whether a folder beside the target holds the mark with the very text the
// setup writes: a user's file of that name proves nothing. A setup killed
// while it wrote the mark leaves a part of it, alone in the folder it had
// just made. `path` receives the mark's path.
bool holds_mark(const wchar_t* folder, wchar_t* path)
{
    mark_content content = read_mark(folder, path);
    return content == whole_mark ||
           ((content == empty_mark || content == part_of_the_mark) && holds_mark_alone(folder));
}

// Whether the installed version holds the setup's mark: whole, or empty,
// as a setup killed between making the file and its one write leaves it (a
// failed write removes what it wrote). A file of its name with any other
// bytes may be a user's, among the user's files, and is not taken.
// `path` receives its path.
bool holds_own_mark(const wchar_t* target, wchar_t* path)
{
    mark_content content = read_mark(target, path);
    return content == whole_mark || content == empty_mark;
}

bool holds_programs(const wchar_t* folder)
{
    return holds_file(folder, launcher_name) || holds_file(folder, uninstaller_name);
}

// The first "<target>.setup-<kind>-<n>" that does not exist yet.
bool free_side_folder(const wchar_t* target, side_folder_kind kind, wchar_t* folder)
{
    for (unsigned number = 1; number <= most_side_folders; ++number) {
        if (!compose_side_folder(folder, path_capacity, target, kind, number))
            return false;
        if (!exists(folder))
            return true;
    }
    return false;
}

// Writes the mark into `folder`; what a failed write leaves of it goes,
// since it is the setup's own. `path` receives its path.
bool write_mark(const wchar_t* folder, wchar_t* path)
{
    if (format_bounded(path, path_capacity, L"%ls\\%ls", folder, new_version_mark) < 0)
        return false;
    HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool whole = WriteFile(mark, mark_text, mark_length, &written, nullptr) && written == mark_length;
    if (CloseHandle(mark) && whole)
        return true;
    DeleteFileW(path);
    return false;
}

// Marks the installed version before its move aside: a mark already whole
// stays, the empty one a killed setup left is written again whole, and any
// other file of that name stays and fails the move.
bool mark_installed_version(const wchar_t* target)
{
    mark_content content = read_mark(target, mark_path);
    if (content == whole_mark)
        return true;
    if (content == empty_mark && !DeleteFileW(mark_path))
        return false;
    if (write_mark(target, mark_path))
        return true;
    if (content != empty_mark && GetLastError() == ERROR_FILE_EXISTS)
        log_recovery(L"Could not mark \"%ls\" for its move aside: a file of the mark's name holds something else.",
                     target);
    return false;
}

// The name of the target within its parent folder.
const wchar_t* name_of(const wchar_t* target)
{
    const wchar_t* backslash = wcsrchr(target, L'\\');
    return backslash == nullptr ? target : backslash + 1;
}

// The search for what a setup may have left beside the target;
// INVALID_HANDLE_VALUE when there is nothing.
HANDLE find_side_folders(const wchar_t* target, WIN32_FIND_DATAW* entry)
{
    if (format_bounded(side_pattern, path_capacity, L"%ls.setup-*", target) < 0)
        return INVALID_HANDLE_VALUE;
    return FindFirstFileExW(side_pattern, FindExInfoBasic, entry, FindExSearchNameMatch, nullptr, 0);
}

// Whether the entry found beside the target is a folder a setup made, and
// proves it: a new version holds the mark while it is written, and its
// programs and record once it is whole; a version moved aside or being
// removed holds the mark the setup wrote into it before its first move,
// whatever else it holds (an installation the managed uninstall left holds
// no programs). Its path goes to side_path. Links never count.
side_folder_kind side_folder_made_by_a_setup(const wchar_t* target, const WIN32_FIND_DATAW* entry)
{
    side_folder_kind kind = side_folder_of(entry->cFileName, name_of(target));
    if (kind == not_a_side_folder || !is_plain_folder(entry->dwFileAttributes))
        return not_a_side_folder;
    const wchar_t* last_backslash = wcsrchr(target, L'\\');
    if (last_backslash == nullptr)
        return not_a_side_folder;
    int parent_length = static_cast<int>(last_backslash - target);
    if (format_bounded(side_path, path_capacity, L"%.*ls\\%ls", parent_length, target, entry->cFileName) < 0)
        return not_a_side_folder;
    // An empty one loses nothing: a removal killed before its first move.
    bool proven = kind == new_version_folder
                      ? holds_mark(side_path, mark_path) ||
                            (holds_programs(side_path) && holds_file(side_path, installed_record_name))
                      : holds_mark(side_path, mark_path) ||
                            (kind == removed_folder && is_empty_folder(side_path, false));
    return proven ? kind : not_a_side_folder;
}

// The name a whole new version's swap mark holds: the folder the installed
// version was moved aside as. False when there is no mark.
bool read_swap_mark(const wchar_t* folder, wchar_t* name, size_t capacity)
{
    return format_bounded(proof_path, path_capacity, L"%ls%ls", folder, swap_mark_suffix) >= 0 &&
           read_text_file(proof_path, name, capacity) && name[0] != L'\0' && wcschr(name, L'\\') == nullptr &&
           wcschr(name, L'/') == nullptr;
}

bool write_swap_mark(const wchar_t* folder, const wchar_t* name)
{
    return format_bounded(proof_path, path_capacity, L"%ls%ls", folder, swap_mark_suffix) >= 0 &&
           write_text_file(proof_path, name, false);
}

// Removes the mark a setup wrote into the installed version, whole or the
// empty one a killed setup left; any other file of its name stays. True when no mark is there.
bool remove_mark(const wchar_t* target)
{
    if (!holds_own_mark(target, mark_path))
        return true;
    return DeleteFileW(mark_path) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Removes a file a setup keeps beside a new version's folder; true when it
// is not there.
bool remove_side_file(const wchar_t* folder, const wchar_t* suffix)
{
    if (format_bounded(proof_path, path_capacity, L"%ls%ls", folder, suffix) < 0)
        return false;
    return DeleteFileW(proof_path) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
}

// Killed between its two renames: the installed version goes back. Only a
// whole new version beside the missing target, whose swap mark names a
// version moved aside, shows that; a version moved aside that an uninstall
// left alone is never put back.
void restore_moved_aside(const wchar_t* target)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = find_side_folders(target, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    bool restored = false;
    do {
        if (side_folder_made_by_a_setup(target, &entry) != new_version_folder || holds_file(side_path, new_version_mark) ||
            !read_swap_mark(side_path, aside_name, path_capacity))
            continue;
        const wchar_t* last_backslash = wcsrchr(target, L'\\');
        if (format_bounded(aside_path, path_capacity, L"%.*ls\\%ls", static_cast<int>(last_backslash - target), target,
                           aside_name) < 0 ||
            side_folder_of(aside_name, name_of(target)) != moved_aside_folder || !holds_mark(aside_path, mark_path))
            continue;
        restored = move_folder(aside_path, target);
        log_recovery(restored ? L"Recovery: moved \"%ls\" back into place; a setup was killed between its renames."
                              : L"Recovery: could not move \"%ls\" back into place.",
                     aside_path);
        if (restored) {
            remove_mark(target);
            remove_side_file(side_path, swap_mark_suffix);
        }
    } while (!restored && FindNextFileW(search, &entry));
    FindClose(search);
}

// The swap mark and list of moved entries of a new version's folder that is
// gone (it became the installation, or was removed).
bool remove_stale_side_files(const wchar_t* target)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = find_side_folders(target, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    bool all_removed = true;
    const wchar_t* last_backslash = wcsrchr(target, L'\\');
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || last_backslash == nullptr ||
            !is_side_file_of(entry.cFileName, name_of(target)) ||
            format_bounded(side_path, path_capacity, L"%.*ls\\%ls", static_cast<int>(last_backslash - target), target,
                           entry.cFileName) < 0)
            continue;
        // The folder it belongs to: the name without its suffix.
        wchar_t* suffix = wcsrchr(side_path, L'.');
        *suffix = L'\0';
        bool folder_there = exists(side_path);
        *suffix = L'.';
        if (folder_there)
            continue;
        bool removed = DeleteFileW(side_path) != 0;
        if (removed)
            log_recovery(L"Recovery: removed \"%ls\", left by a setup killed after its swap.", side_path);
        all_removed = removed && all_removed;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return all_removed;
}

bool remove_side_folders(const wchar_t* target)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = find_side_folders(target, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    bool all_removed = true;
    do {
        side_folder_kind kind = side_folder_made_by_a_setup(target, &entry);
        bool removed = true;
        if (kind == new_version_folder)
            removed = discard_new_version(target, side_path);
        else if (kind == moved_aside_folder)
            removed = remove_moved_aside(target, side_path);
        else if (kind == removed_folder)
            removed = remove_tree(side_path);
        if (kind == not_a_side_folder) {
            if (side_folder_of(entry.cFileName, name_of(target)) != not_a_side_folder)
                log_recovery(L"Recovery: left \"%ls\" alone: nothing shows that a setup made it.", entry.cFileName);
        } else if (removed) {
            log_recovery(kind == new_version_folder    ? L"Recovery: removed \"%ls\", a new version a killed setup left."
                         : kind == moved_aside_folder ? L"Recovery: removed \"%ls\", a version a killed setup moved aside."
                                                      : L"Recovery: removed \"%ls\", a version a killed setup was removing.",
                         side_path);
        } else {
            log_recovery(L"Recovery: kept \"%ls\": not all of it could go (a file held, or the user's own that could "
                         L"not go back); the next setup tries again.",
                         side_path);
        }
        all_removed = removed && all_removed;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return remove_stale_side_files(target) && all_removed;
}

} // namespace

bool make_marked_side_folder(const wchar_t* target, side_folder_kind kind, wchar_t* folder)
{
    for (unsigned attempt = 0; attempt < most_side_folders; ++attempt) {
        if (!free_side_folder(target, kind, folder))
            return false;
        if (CreateDirectoryW(folder, nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    if (write_mark(folder, mark_path))
        return true;
    remove_tree(folder);
    return false;
}

bool make_new_version_folder(const wchar_t* target, wchar_t* folder)
{
    return make_marked_side_folder(target, new_version_folder, folder);
}

bool move_aside(const wchar_t* target, const wchar_t* staging, wchar_t* folder)
{
    if (!free_side_folder(target, moved_aside_folder, folder) || !write_swap_mark(staging, name_of(folder)))
        return false;
    // Its proof goes with it: killed before the rename, the next setup
    // removes the mark from the installation.
    if (mark_installed_version(target) && move_folder(target, folder))
        return true;
    remove_mark(target);
    remove_side_file(staging, swap_mark_suffix);
    return false;
}

bool move_back(const wchar_t* folder, const wchar_t* target, const wchar_t* staging)
{
    if (!move_folder(folder, target))
        return false;
    remove_mark(target);
    remove_side_file(staging, swap_mark_suffix);
    return true;
}

bool complete_swap(const wchar_t* staging)
{
    bool swap_mark_gone = remove_side_file(staging, swap_mark_suffix);
    return remove_side_file(staging, moved_list_suffix) && swap_mark_gone;
}

bool remove_moved_aside(const wchar_t* target, const wchar_t* folder)
{
    if (free_side_folder(target, removed_folder, removed_path) && move_folder(folder, removed_path))
        return remove_tree(removed_path);
    // Removed under its own name, it must not pass for a whole version if
    // cut short: its interpreter goes first, its programs (whose folder it
    // was) last.
    // Never through a link: what it points to is not the setup's.
    if (format_bounded(proof_path, path_capacity, L"%ls\\runtime", folder) >= 0 &&
        is_plain_folder(GetFileAttributesW(proof_path)) &&
        format_bounded(proof_path, path_capacity, L"%ls\\runtime\\pythonw.exe", folder) >= 0)
        DeleteFileW(proof_path);
    return remove_tree(folder);
}

bool discard_new_version(const wchar_t* target, const wchar_t* folder)
{
    // Only a whole version can hold the user's entries: they move in after
    // the mark has gone.
    if (!holds_mark(folder, mark_path) && !return_user_entries(folder, target))
        return false;
    return remove_tree(folder) && complete_swap(folder);
}

bool finish_killed_setup(const wchar_t* target)
{
    if (!exists(target))
        restore_moved_aside(target);
    bool all_removed = remove_side_folders(target);
    // An earlier setup killed between its swap and its mark's removal, or
    // while it wrote the mark before its move aside.
    if (holds_own_mark(target, mark_path) && DeleteFileW(mark_path))
        log_recovery(L"Recovery: removed the mark an earlier setup left in \"%ls\".", target);
    return all_removed;
}
