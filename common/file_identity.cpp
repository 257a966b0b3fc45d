#include "file_identity.h"

#include "text.h"

namespace {

wchar_t own_image[path_capacity];
BY_HANDLE_FILE_INFORMATION own_identity;
bool own_identity_read = false;

} // namespace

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

bool is_own_image(const wchar_t* path)
{
    if (!own_identity_read) {
        DWORD length = GetModuleFileNameW(nullptr, own_image, path_capacity);
        if (length == 0 || length >= path_capacity || !file_identity(own_image, &own_identity))
            return false;
        own_identity_read = true;
    }
    BY_HANDLE_FILE_INFORMATION identity;
    return file_identity(path, &identity) && (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           identity.dwVolumeSerialNumber == own_identity.dwVolumeSerialNumber &&
           identity.nFileIndexLow == own_identity.nFileIndexLow && identity.nFileIndexHigh == own_identity.nFileIndexHigh;
}
