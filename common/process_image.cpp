#include "process_image.h"

#include <wchar.h>

namespace {

// The path without its \\?\ or \\?\UNC\ prefix, and without the two
// backslashes of a UNC path; `unc` tells the two apart afterwards.
const wchar_t* plain_path(const wchar_t* path, bool* unc)
{
    *unc = false;
    if (wcsncmp(path, L"\\\\?\\", 4) == 0) {
        path += 4;
        if (_wcsnicmp(path, L"UNC\\", 4) == 0) {
            *unc = true;
            return path + 4;
        }
        return path;
    }
    if (wcsncmp(path, L"\\\\", 2) == 0) {
        *unc = true;
        return path + 2;
    }
    return path;
}

} // namespace

bool image_lies_in_folder(const wchar_t* image_path, const wchar_t* folder)
{
    bool image_unc = false;
    bool folder_unc = false;
    const wchar_t* image = plain_path(image_path, &image_unc);
    const wchar_t* plain_folder = plain_path(folder, &folder_unc);
    size_t folder_length = wcslen(plain_folder);
    return image_unc == folder_unc && folder_length > 0 && _wcsnicmp(image, plain_folder, folder_length) == 0 &&
           image[folder_length] == L'\\';
}
