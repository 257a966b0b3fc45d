/*
 * Reads a link's stored target through COM, brings it and the given program to one canonical form
 * and compares them; the paths sit in static buffers shared by all calls, so two calls must not
 * overlap.
 */
#include "shortcut_target.h"

#include "canonical_folder.h"
#include "text.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wchar.h>
#include <windows.h>

namespace {

wchar_t link_target[path_capacity];
wchar_t canonical_target[path_capacity];
wchar_t canonical_program[path_capacity];

// The target path stored in the link, as written, not searched for.
bool read_link_target(const wchar_t* link)
{
    IShellLinkW* shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell_link))))
        return false;
    IPersistFile* file = nullptr;
    // GetPath answers S_FALSE, a success code, when the link holds no path, so only S_OK counts as
    // read.
    bool read = SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                SUCCEEDED(file->Load(link, STGM_READ)) &&
                shell_link->GetPath(link_target, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK;
    if (file != nullptr)
        file->Release();
    shell_link->Release();
    return read;
}

} // namespace

shortcut_kind shortcut_target_kind(const wchar_t* link, const wchar_t* program)
{
    // The setup's thread has COM already; where it has not, it is brought
    // up for this call only.
    HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool read = read_link_target(link);
    // S_FALSE, for a thread that has COM already, must be balanced too; a failure such as
    // RPC_E_CHANGED_MODE must not be.
    if (SUCCEEDED(initialised))
        CoUninitialize();
    if (!read)
        return shortcut_unreadable;
    // A path that cannot be made canonical counts as another program, not as an unreadable link.
    return canonical_folder(link_target, canonical_target, path_capacity) &&
                   canonical_folder(program, canonical_program, path_capacity) &&
                   _wcsicmp(canonical_target, canonical_program) == 0
               ? shortcut_starts_program
               : shortcut_starts_other;
}
