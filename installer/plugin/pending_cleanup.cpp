/*
 * Looks through a snapshot of the running processes for the cleanup command of one folder, and can
 * poll until it has gone. Each candidate passes from the cheapest test to the dearest: its file
 * name, its full image path, then the texts read from its memory. The static buffers hold the
 * details of one process at a time. A failed lookup or snapshot counts as no cleanup pending, so
 * the wait then ends at once with true.
 */
#include "pending_cleanup.h"

#include "cleanup_match.h"
#include "process_text.h"
#include "system_program.h"
#include "text.h"

#include <wchar.h>
#include <windows.h>

#include <tlhelp32.h>

namespace {

constexpr DWORD look_pause_ms = 100;

wchar_t system_folder[MAX_PATH];
wchar_t command_interpreter[MAX_PATH];
wchar_t process_image[path_capacity];
wchar_t command_line[path_capacity];
wchar_t current_folder[path_capacity];
wchar_t expected_folder[path_capacity];

bool is_cleanup_process(DWORD process_id, const wchar_t* install_folder)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id);
    if (process == nullptr)
        return false;
    DWORD length = path_capacity;
    // The order matters: the texts are read only once the image is known to be the system folder's
    // interpreter, and is_cleanup_of needs both texts filled.
    bool cleanup = QueryFullProcessImageNameW(process, 0, process_image, &length) &&
                   _wcsicmp(process_image, command_interpreter) == 0 &&
                   read_process_texts(process, command_line, current_folder, path_capacity) &&
                   is_cleanup_of(command_line, current_folder, install_folder, expected_folder);
    CloseHandle(process);
    return cleanup;
}

} // namespace

bool cleanup_pending(const wchar_t* install_folder)
{
    if (find_system_program(system_folder, command_interpreter, L"cmd.exe") != ERROR_SUCCESS)
        return false;
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE)
        return false;

    bool pending = false;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(processes, &entry); more && !pending; more = Process32NextW(processes, &entry))
        pending = _wcsicmp(entry.szExeFile, L"cmd.exe") == 0 && is_cleanup_process(entry.th32ProcessID, install_folder);
    CloseHandle(processes);
    return pending;
}

bool wait_for_cleanup(const wchar_t* install_folder, unsigned long milliseconds)
{
    ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (cleanup_pending(install_folder)) {
        // Checked after a look, so a wait of 0 ms still looks once.
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(look_pause_ms);
    }
    return true;
}
