#include "../common/cleanup_command.h"
#include "../common/entry.h"
#include "../common/failure_report.h"
#include "../common/hidden_process.h"
#include "../common/install_folder.h"
#include "../common/message_box.h"
#include "../common/product.h"
#include "../common/product_entries.h"
#include "../common/running_program.h"
#include "../common/system_function.h"
#include "../common/system_program.h"
#include "../common/text.h"
#include "confirmation_answer.h"
#include "installation_name.h"

#include <shlobj.h>
#include <wchar.h>
#include <windows.h>

namespace {

constexpr const wchar_t uninstall_caption[] = L"Uninstall Vembrio Studio";
constexpr const wchar_t not_found_lead[] = L"Could not find the installation.";
constexpr const wchar_t not_an_installation_text[] =
    L"This does not look like a Vembrio Studio installation folder, so nothing was removed.";
constexpr const wchar_t still_running_text[] =
    L"Vembrio Studio is still running, so nothing was removed.\n\n"
    L"Please close it and run the uninstaller again.";
constexpr const wchar_t confirmation_text[] =
    L"Remove Vembrio Studio from this computer?\n\n"
    L"Your album projects, exported files and settings are kept.";
constexpr const wchar_t removed_text[] = L"Vembrio Studio has been removed.";
constexpr const wchar_t not_deleted_format[] = L"The folder \"%ls\" could not be deleted. Please delete it yourself.";

constexpr const wchar_t shortcut_name[] = L"\\Vembrio Studio.lnk";
constexpr const wchar_t uninstall_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VembrioStudio";

// The shell fills at most MAX_PATH characters; the name adds 19.
constexpr size_t shortcut_path_capacity = 2048;
wchar_t install_folder[path_capacity];
wchar_t runtime_path[path_capacity];
wchar_t cleanup_folder[path_capacity];
wchar_t cleanup_command[path_capacity];
wchar_t not_deleted_lead[lead_capacity];
wchar_t entry_path[path_capacity];
wchar_t installed_record[path_capacity];
wchar_t system_folder[MAX_PATH];

// Only the current user's shortcut lying directly in the folder goes.
void delete_shortcut(int folder_id)
{
    auto shell_folder_path =
        reinterpret_cast<decltype(&SHGetFolderPathW)>(system_function(L"shell32.dll", "SHGetFolderPathW"));
    wchar_t shortcut_path[shortcut_path_capacity] = {};
    if (shell_folder_path == nullptr ||
        shell_folder_path(nullptr, folder_id, nullptr, SHGFP_TYPE_CURRENT, shortcut_path) != S_OK)
        return;
    wcscat(shortcut_path, shortcut_name);
    DeleteFileW(shortcut_path);
}

void delete_uninstall_key()
{
    auto delete_tree = reinterpret_cast<decltype(&RegDeleteTreeW)>(system_function(L"advapi32.dll", "RegDeleteTreeW"));
    if (delete_tree != nullptr)
        delete_tree(HKEY_CURRENT_USER, uninstall_key);
}

unsigned long find_temporary_folder()
{
    DWORD length = GetTempPathW(path_capacity, cleanup_folder);
    if (length == 0)
        return GetLastError();
    if (length >= path_capacity)
        return ERROR_FILENAME_EXCED_RANGE;
    return ERROR_SUCCESS;
}

bool record_file_exists()
{
    return format_bounded(entry_path, path_capacity, L"%ls\\%ls", install_folder, installed_record_name) >= 0 &&
           GetFileAttributesW(entry_path) != INVALID_FILE_ATTRIBUTES;
}

// Adds, for each entry of the folder that goes in `pass`, named as the
// folder holds it, its removal, or with `checks` the check that it is gone
// (`*first_check` until the first is added). An entry whose name cmd
// cannot take stays, and clears `all_named`.
unsigned long add_entries_of_pass(entry_pass pass, const wchar_t* record, const wchar_t* folder_in_command,
                                  bool checks, bool* first_check, bool* all_named)
{
    if (format_bounded(entry_path, path_capacity, L"%ls\\*", install_folder) < 0)
        return ERROR_FILENAME_EXCED_RANGE;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(entry_path, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError();
    unsigned long code = ERROR_SUCCESS;
    do {
        if (entry_pass_of(entry.cFileName, record) != pass)
            continue;
        if (!checks) {
            code = add_entry_removal(cleanup_command, folder_in_command, entry.cFileName, entry.dwFileAttributes);
        } else {
            code = add_entry_check(cleanup_command, folder_in_command, entry.cFileName, *first_check);
            *first_check = false;
        }
        if (code == ERROR_INVALID_NAME) {
            *all_named = false;
            code = ERROR_SUCCESS;
        }
    } while (code == ERROR_SUCCESS && FindNextFileW(search, &entry));
    FindClose(search);
    return code;
}

// The command for the folder as `folder_in_command` names it: the
// product's entries, then, once they are gone, the record and the folder
// itself once it is empty.
unsigned long compose_cleanup_naming(const wchar_t* folder_in_command)
{
    // Only compared with the names the folder holds, so no line of the
    // record can name anything else.
    const wchar_t* record = read_record(install_folder, installed_record, path_capacity) ? installed_record : nullptr;
    unsigned long begun = begin_cleanup(cleanup_command, system_folder);
    if (begun != ERROR_SUCCESS)
        return begun;
    // A file of the record's name that cannot be read as one is not known
    // to be the setup's: it stays, and so does the folder.
    bool all_named = record != nullptr || !record_file_exists();
    bool first_check = true;
    const entry_pass passes[] = {programs_pass, named_pass};
    for (entry_pass pass : passes) {
        unsigned long code = add_entries_of_pass(pass, record, folder_in_command, false, &first_check, &all_named);
        if (code != ERROR_SUCCESS)
            return code;
    }
    for (entry_pass pass : passes) {
        unsigned long code =
            all_named ? add_entries_of_pass(pass, record, folder_in_command, true, &first_check, &all_named)
                      : ERROR_SUCCESS;
        if (code != ERROR_SUCCESS)
            return code;
    }
    return end_cleanup(cleanup_command, folder_in_command, all_named);
}

// What the user keeps in the folder stays, and so does the folder. The
// folder is named by its full path from the temporary folder; where cmd
// would expand part of it, or the full path once an entry would not fit,
// by its own name from the folder that holds it, so that every folder the
// uninstaller accepts gets its command.
unsigned long compose_cleanup()
{
    const wchar_t* folder_in_command = install_folder;
    unsigned long code = ERROR_FILENAME_EXCED_RANGE;
    if (!cmd_would_expand(install_folder)) {
        code = find_temporary_folder();
        if (code == ERROR_SUCCESS)
            code = compose_cleanup_naming(install_folder);
    }
    if (code != ERROR_FILENAME_EXCED_RANGE)
        return code;
    code = cleanup_from_parent(cleanup_folder, install_folder, &folder_in_command);
    if (code != ERROR_SUCCESS)
        return code;
    return compose_cleanup_naming(folder_in_command);
}

// Hands the folder, which still holds this program, to a hidden command
// interpreter that outlives us. Returns ERROR_SUCCESS, or the code of what
// kept it from starting.
unsigned long start_folder_deletion()
{
    wchar_t command_interpreter[MAX_PATH];
    // ping, which the command starts, by the same system folder.
    unsigned long code = find_system_program(system_folder, command_interpreter, L"cmd.exe");
    if (code == ERROR_SUCCESS)
        code = compose_cleanup();
    if (code != ERROR_SUCCESS)
        return code;
    return start_hidden_process(command_interpreter, cleanup_command, cleanup_folder);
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
        show_message_box(not_an_installation_text, product_name, MB_ICONWARNING);
        return 1;
    }

    // Another process started from the folder holds files that rmdir cannot
    // delete; removing the shortcuts and the entry then would leave a broken
    // folder that nothing uninstalls.
    if (program_runs_in_folder(install_folder, true)) {
        show_message_box(still_running_text, product_name, MB_ICONWARNING);
        return 1;
    }

    // The setup's lock, held from the question to the end: a setup started
    // meanwhile says an uninstall runs, rather than install what Yes then
    // removes. Where a setup holds it already this program goes on as ever,
    // since its texts are fixed.
    CreateMutexW(nullptr, FALSE, setup_lock_name);

    // A box that could not show (no display, a desktop not ready yet) asked
    // nothing: that is a failure, with nothing changed, not the user's No.
    confirmation_answer answer =
        read_confirmation(show_message_box(confirmation_text, uninstall_caption, MB_ICONQUESTION | MB_YESNO));
    if (answer == not_asked)
        return 1;
    if (answer == answered_no)
        return 0;

    delete_shortcut(CSIDL_PROGRAMS);
    delete_shortcut(CSIDL_DESKTOPDIRECTORY);
    delete_uninstall_key();

    show_message_box(removed_text, uninstall_caption, MB_ICONINFORMATION);
    unsigned long code = start_folder_deletion();
    if (code != ERROR_SUCCESS) {
        // The lead always fits: it holds one folder of the path capacity.
        format_bounded(not_deleted_lead, lead_capacity, not_deleted_format, install_folder);
        report_failure(not_deleted_lead, code);
        return 1;
    }
    return 0;
}
