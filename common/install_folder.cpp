/*
 * Finds the folder of the running program and the runtime path below it, cutting the module path
 * in place at its last backslash.
 */
#include "install_folder.h"

#include "text.h"

#include <wchar.h>
#include <windows.h>

bool cut_install_folder(wchar_t* module_path, unsigned long length)
{
    // A result that fills the whole buffer means the path was cut.
    if (length == 0 || length >= path_capacity)
        return false;

    wchar_t* last_backslash = wcsrchr(module_path, L'\\');
    if (last_backslash == nullptr)
        return false;

    *last_backslash = L'\0';
    // "C:\Apps\a.exe" becomes "C:\Apps", and "C:\a.exe" becomes "C:"; form_runtime_path adds the
    // backslash again.
    return true;
}

bool form_runtime_path(wchar_t* runtime_path, const wchar_t* install_folder)
{
    return format_bounded(runtime_path, path_capacity, L"%ls\\runtime\\pythonw.exe", install_folder) >= 0;
}

bool find_install_folder(wchar_t* install_folder)
{
    DWORD length = GetModuleFileNameW(nullptr, install_folder, path_capacity);
    return cut_install_folder(install_folder, length);
}

bool runtime_exists(const wchar_t* runtime_path)
{
    return GetFileAttributesW(runtime_path) != INVALID_FILE_ATTRIBUTES;
}
