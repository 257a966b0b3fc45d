/*
 * Turns the many spellings of a folder into one text. The path is made full, its trailing
 * backslashes go, and then ever shorter leading parts are looked up for their long names until one
 * exists. The root's length bounds both the trimming and that search, so neither cuts into a drive
 * or share root. The two work buffers are shared by all calls, so calls must not overlap.
 */
#include "canonical_folder.h"

#include "text.h"

#include <wchar.h>
#include <windows.h>

namespace {

wchar_t full_path[path_capacity];
wchar_t long_path[path_capacity];

bool is_drive_root(const wchar_t* path)
{
    return ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':' &&
           path[2] == L'\\';
}

// "server\share\" from its first character; 0 without both names.
size_t share_root_length(const wchar_t* path)
{
    const wchar_t* server_end = wcschr(path, L'\\');
    if (server_end == nullptr || server_end == path)
        return 0;
    const wchar_t* share = server_end + 1;
    if (*share == L'\0' || *share == L'\\')
        return 0;
    const wchar_t* share_end = wcschr(share, L'\\');
    // For "server\share\x" the second backslash is at 12, so the result is 13. Callers add the
    // prefix they skipped: 15 for "\\server\share\x".
    return share_end == nullptr ? wcslen(path) : static_cast<size_t>(share_end - path) + 1;
}

} // namespace

size_t root_length(const wchar_t* path)
{
    if (wcsncmp(path, L"\\\\?\\", 4) == 0) {
        if (is_drive_root(path + 4))
            return 7;
        if (_wcsnicmp(path + 4, L"UNC\\", 4) == 0) {
            size_t share = share_root_length(path + 8);
            return share == 0 ? 0 : 8 + share;
        }
        return 0;
    }
    if (is_drive_root(path))
        return 3;
    // "\\?\" and "\\.\" also start with two backslashes, but ? and . are no server names.
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.') {
        size_t share = share_root_length(path + 2);
        return share == 0 ? 0 : 2 + share;
    }
    return 0;
}

void drop_trailing_backslashes(wchar_t* path)
{
    size_t root = root_length(path);
    size_t length = wcslen(path);
    while (length > root && length > 0 && path[length - 1] == L'\\')
        path[--length] = L'\0';
}

bool canonical_folder(const wchar_t* folder, wchar_t* canonical, size_t capacity)
{
    DWORD length = GetFullPathNameW(folder, static_cast<DWORD>(path_capacity), full_path, nullptr);
    // Given too small a buffer, the call returns the size it needs, so a large result is a failure
    // too.
    if (length == 0 || length >= path_capacity)
        return false;
    drop_trailing_backslashes(full_path);
    length = static_cast<DWORD>(wcslen(full_path));

    // GetLongPathNameW needs a path that exists: the longest leading part
    // that does is looked up, the rest (a folder still to be made) kept.
    size_t root = root_length(full_path);
    // With only C:\Apps there, "C:\Apps\New" fails at cut 11, then succeeds at 7, and "\New" is
    // put back behind the long name. A path without a known root skips the loop and is copied as
    // it is.
    for (size_t cut = length; root > 0 && cut > root; --cut) {
        if (cut != length && full_path[cut] != L'\\')
            continue;
        wchar_t kept = full_path[cut];
        full_path[cut] = L'\0';
        DWORD long_length = GetLongPathNameW(full_path, long_path, static_cast<DWORD>(path_capacity));
        // Put back before the result is tested: both the next round and the kept rest, which
        // starts at this backslash, need it.
        full_path[cut] = kept;
        if (long_length > 0 && long_length < path_capacity) {
            drop_trailing_backslashes(long_path);
            return format_bounded(canonical, capacity, L"%ls%ls", long_path, full_path + cut) >= 0;
        }
    }
    return format_bounded(canonical, capacity, L"%ls", full_path) >= 0;
}
