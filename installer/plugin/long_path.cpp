/*
 * Adds or removes the long-path prefix by comparing the start of the path alone, without asking
 * the file system.
 */
#include "long_path.h"

#include "text.h"

#include <wchar.h>

bool long_path_form(const wchar_t* path, wchar_t* long_form, size_t capacity)
{
    if (wcsncmp(path, L"\\\\?\\", 4) == 0)
        return format_bounded(long_form, capacity, L"%ls", path) >= 0;
    // Tested after the full prefix, which starts with two backslashes as well. Here \\server\share
    // loses those two and becomes \\?\UNC\server\share.
    if (wcsncmp(path, L"\\\\", 2) == 0)
        return format_bounded(long_form, capacity, L"\\\\?\\UNC\\%ls", path + 2) >= 0;
    return format_bounded(long_form, capacity, L"\\\\?\\%ls", path) >= 0;
}

bool plain_path_form(const wchar_t* path, wchar_t* plain, size_t capacity)
{
    if (_wcsnicmp(path, L"\\\\?\\UNC\\", 8) == 0)
        return format_bounded(plain, capacity, L"\\\\%ls", path + 8) >= 0;
    if (wcsncmp(path, L"\\\\?\\", 4) == 0)
        return format_bounded(plain, capacity, L"%ls", path + 4) >= 0;
    return format_bounded(plain, capacity, L"%ls", path) >= 0;
}
