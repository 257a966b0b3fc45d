#include "entry.h"

#include "command_line.h"

#include <corecrt_startup.h>
#include <windows.h>

// The tail handed in by the start-up code is not used: the launcher forwards
// its tail verbatim, so it is derived here, the one tested way.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    STARTUPINFOW startup_info = {};
    GetStartupInfoW(&startup_info);
    return program_entry(instance, nullptr, command_line_tail(_wcmdln),
                         show_state(startup_info.dwFlags, startup_info.wShowWindow));
}
