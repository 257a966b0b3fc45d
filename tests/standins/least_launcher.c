/* The least a launcher can do: find its folder, start runtime\pythonw.exe
 * there with the interpreter line and the tail, close both handles, end.
 * No checks, no environment changes, no boxes: the benchmark's floor for
 * what any launcher costs. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static wchar_t folder[32768];
static wchar_t runtime_path[32768];
static wchar_t command_line[32768];

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous_instance, PWSTR tail, int show)
{
    STARTUPINFOW startup_info;
    PROCESS_INFORMATION application;
    (void)instance;
    (void)previous_instance;
    (void)show;
    ZeroMemory(&startup_info, sizeof startup_info);
    startup_info.cb = sizeof startup_info;
    GetModuleFileNameW(NULL, folder, 32768);
    *wcsrchr(folder, L'\\') = L'\0';
    _snwprintf(runtime_path, 32768, L"%ls\\runtime\\pythonw.exe", folder);
    _snwprintf(command_line, 32768, L"\"%ls\" -I -m vembrio %ls", runtime_path, tail);
    if (!CreateProcessW(runtime_path, command_line, NULL, NULL, FALSE, 0, NULL, folder, &startup_info,
                        &application))
        return 1;
    CloseHandle(application.hThread);
    CloseHandle(application.hProcess);
    return 0;
}
