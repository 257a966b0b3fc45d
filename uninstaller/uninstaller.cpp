#include "../common/entry.h"
#include "../common/failure_report.h"
#include "../common/install_folder.h"
#include "../common/product.h"
#include "../common/text.h"
#include "cleanup_command.h"
#include "installation_name.h"

#include <shlobj.h>
#include <wchar.h>
#include <windows.h>

namespace {

constexpr const wchar_t uninstall_caption[] = L"Uninstall Vembrio Studio";
constexpr const wchar_t not_found_lead[] = L"Could not find the installation.";
constexpr const wchar_t not_an_installation_text[] =
    L"This does not look like a Vembrio Studio installation folder, so nothing was removed.";
constexpr const wchar_t confirmation_text[] =
    L"Remove Vembrio Studio from this computer?\n\n"
    L"Your album projects, exported files and settings are kept.";
constexpr const wchar_t removed_text[] = L"Vembrio Studio has been removed.";

constexpr const wchar_t shortcut_name[] = L"\\Vembrio Studio.lnk";
constexpr const wchar_t uninstall_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VembrioStudio";

// The shell fills at most MAX_PATH characters; the name adds 19.
constexpr size_t shortcut_path_capacity = 2048;

wchar_t install_folder[path_capacity];
wchar_t runtime_path[path_capacity];
wchar_t cleanup_folder[path_capacity];
wchar_t cleanup_command[path_capacity];

// Only the current user's shortcut lying directly in the folder goes.
void delete_shortcut(int folder_id)
{
    wchar_t shortcut_path[shortcut_path_capacity] = {};
    if (SHGetFolderPathW(nullptr, folder_id, nullptr, SHGFP_TYPE_CURRENT, shortcut_path) != S_OK)
        return;
    wcscat(shortcut_path, shortcut_name);
    DeleteFileW(shortcut_path);
}

// Hands the folder, which still holds this program, to a hidden command
// interpreter that outlives us. DETACHED_PROCESS is left out on purpose:
// with it CREATE_NO_WINDOW is ignored and ping opens a visible console.
void start_folder_deletion()
{
    if (!compose_cleanup_command(cleanup_folder, cleanup_command, install_folder))
        return;

    STARTUPINFOW startup_info = {};
    startup_info.cb = sizeof startup_info;
    startup_info.dwFlags = STARTF_USESHOWWINDOW;
    startup_info.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION cleanup = {};
    if (!CreateProcessW(nullptr, cleanup_command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        cleanup_folder, &startup_info, &cleanup))
        return;

    CloseHandle(cleanup.hThread);
    CloseHandle(cleanup.hProcess);
}

} // namespace

int program_entry(HINSTANCE, HINSTANCE, const wchar_t*, int)
{
    if (!find_install_folder(install_folder)) {
        report_failure(not_found_lead, GetLastError());
        return 1;
    }

    bool runtime_formed = form_runtime_path(runtime_path, install_folder);
    if (!has_installation_name(install_folder) || !runtime_formed || !runtime_exists(runtime_path)) {
        MessageBoxW(nullptr, not_an_installation_text, product_name, MB_ICONWARNING);
        return 1;
    }

    if (MessageBoxW(nullptr, confirmation_text, uninstall_caption, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return 0;

    delete_shortcut(CSIDL_PROGRAMS);
    delete_shortcut(CSIDL_DESKTOPDIRECTORY);
    RegDeleteTreeW(HKEY_CURRENT_USER, uninstall_key);

    MessageBoxW(nullptr, removed_text, uninstall_caption, MB_ICONINFORMATION);
    start_folder_deletion();
    return 0;
}
