/*
 * Walks a snapshot of the system's processes and stops at the first whose image lies in the
 * folder. Folder and image are each compared in canonical form, or as given where that cannot be
 * had. The paths live in static buffers, so two calls must not overlap.
 */
#include "running_program.h"

#include "canonical_folder.h"
#include "file_identity.h"
#include "process_image.h"
#include "text.h"

#include <windows.h>

#include <tlhelp32.h>

namespace {

wchar_t process_image[path_capacity];
wchar_t canonical_image[path_capacity];
wchar_t canonical_folder_path[path_capacity];

// Both sides read as Windows reads them: a process started through a short
// name or a doubled backslash runs from the same folder as any other.
bool runs_in(HANDLE process, const wchar_t* folder, bool own_image_counts)
{
    // Capacity going in, characters written coming out, so it has to be set anew for each process.
    DWORD length = path_capacity;
    if (!QueryFullProcessImageNameW(process, 0, process_image, &length))
        return false;
    const wchar_t* image = canonical_folder(process_image, canonical_image, path_capacity) ? canonical_image
                                                                                             : process_image;
    // The own-image test takes the path as the system reported it, not the canonical one.
    return image_lies_in_folder(image, folder) && (own_image_counts || !is_own_image(process_image));
}

} // namespace

bool program_runs_in_folder(const wchar_t* folder, bool own_image_counts)
{
    if (canonical_folder(folder, canonical_folder_path, path_capacity))
        folder = canonical_folder_path;
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // Without a snapshot the answer is the same as for no program found.
    if (processes == INVALID_HANDLE_VALUE)
        return false;

    DWORD own_id = GetCurrentProcessId();
    bool running = false;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(processes, &entry); more && !running; more = Process32NextW(processes, &entry)) {
        if (entry.th32ProcessID == own_id)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr)
            continue;
        running = runs_in(process, folder, own_image_counts);
        // Closed before the loop tests `running`, so a match leaves no handle open.
        CloseHandle(process);
    }
    CloseHandle(processes);
    return running;
}
