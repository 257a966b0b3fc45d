/*
 * Tells whether a path leads to this running program by comparing volume serial number and file
 * index. The program's own identity is read once and kept for later comparisons, from the held
 * handle if hold_own_image ran first, otherwise through the module path. The size test is a cheap
 * filter ahead of the comparison that opens the file.
 */
#include "file_identity.h"

#include "text.h"

// Backup semantics let a folder open as well, and a link is opened as itself, so the identity is
// the link's and not its target's.
bool file_identity(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* identity)
{
    // No access asked: a running program's image opens too.
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool read = GetFileInformationByHandle(file, identity);
    CloseHandle(file);
    return read;
}

namespace {

wchar_t own_image[path_capacity];
BY_HANDLE_FILE_INFORMATION own_identity;
bool own_identity_read = false;
HANDLE held_image = INVALID_HANDLE_VALUE;

bool read_own_identity()
{
    // Only a success is remembered; after a failure the next call tries again.
    if (!own_identity_read) {
        DWORD length = GetModuleFileNameW(nullptr, own_image, path_capacity);
        own_identity_read = length > 0 && length < path_capacity && file_identity(own_image, &own_identity);
    }
    return own_identity_read;
}

} // namespace

bool hold_own_image()
{
    // The handle is kept on purpose and never closed here; a repeated call finds it and opens
    // nothing.
    if (held_image != INVALID_HANDLE_VALUE)
        return true;
    DWORD length = GetModuleFileNameW(nullptr, own_image, path_capacity);
    if (length == 0 || length >= path_capacity)
        return false;
    // Windows lets a running image be renamed; shared for reading only, it
    // can be neither moved nor deleted while this program runs.
    held_image = CreateFileW(own_image, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held_image == INVALID_HANDLE_VALUE) {
        read_own_identity();
        return false;
    }
    own_identity_read = GetFileInformationByHandle(held_image, &own_identity);
    return own_identity_read;
}

bool is_own_image(const wchar_t* path)
{
    BY_HANDLE_FILE_INFORMATION identity;
    return read_own_identity() && file_identity(path, &identity) &&
           (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           identity.dwVolumeSerialNumber == own_identity.dwVolumeSerialNumber &&
           identity.nFileIndexLow == own_identity.nFileIndexLow && identity.nFileIndexHigh == own_identity.nFileIndexHigh;
}

bool may_be_own_image(unsigned long long size)
{
    // Widened before the shift, which 32 bits could not hold: high 1 and low 5 give 4294967301.
    return !read_own_identity() ||
           size == (static_cast<unsigned long long>(own_identity.nFileSizeHigh) << 32 | own_identity.nFileSizeLow);
}
