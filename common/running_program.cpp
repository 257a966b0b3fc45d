#include "running_program.h"

#include "process_image.h"
#include "text.h"

#include <windows.h>

#include <tlhelp32.h>

namespace {

wchar_t process_image[path_capacity];

} // namespace

bool program_runs_in_folder(const wchar_t* folder)
{
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE)
        return false;

    DWORD own_id = GetCurrentProcessId();
    bool running = false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(processes, &entry); more && !running; more = Process32NextW(processes, &entry)) {
        if (entry.th32ProcessID == own_id)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr)
            continue;
        DWORD length = path_capacity;
        running = QueryFullProcessImageNameW(process, 0, process_image, &length) &&
                  image_lies_in_folder(process_image, folder);
        CloseHandle(process);
    }
    CloseHandle(processes);
    return running;
}
