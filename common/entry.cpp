#include "entry.h"

#include "command_line.h"

#include <corecrt_startup.h>
#include <windows.h>

// The tail handed in by the start-up code is not used: the launcher forwards
// its tail verbatim, so it is derived here, the one tested way.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // First of all: a DLL that something loads by name later (uxtheme for the
    // boxes, version for the shell) must come from the system folder, never
    // from the install folder, which the search would otherwise try first.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    STARTUPINFOW startup_info = {};
    GetStartupInfoW(&startup_info);
    return program_entry(instance, nullptr, command_line_tail(_wcmdln),
                         show_state(startup_info.dwFlags, startup_info.wShowWindow));
}
