// Prints, one a line, the folders an installer puts shortcuts in: the current
// user's Start-menu Programs and Desktop folders, then the all-users Programs
// folder.
#include <shlobj.h>
#include <stdio.h>
#include <windows.h>

int wmain()
{
    const int folders[] = {CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS};
    for (int folder : folders) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
            return 1;
        wprintf(L"%ls\n", path);
    }
    return 0;
}
