/*
 * Starts the application's Python module with the private runtime and exits without waiting for
 * it. The install folder is found first, the runtime path is formed from it and checked, and the
 * environment is changed before the process is created in that folder. A failure at any of these
 * checked steps is reported and returns 1; 0 says only that the process was created.
 */
#include "../common/entry.h"
#include "../common/failure_report.h"
#include "../common/install_folder.h"
#include "../common/message_box.h"
#include "../common/product.h"
#include "../common/text.h"

#include <windows.h>

namespace {

constexpr const wchar_t not_found_lead[] = L"Could not find where Vembrio Studio is installed.";
constexpr const wchar_t not_started_lead[] = L"Vembrio Studio could not be started.";
constexpr const wchar_t missing_runtime_text[] =
    L"The 'runtime' folder next to Vembrio Studio.exe is missing.\n\n"
    L"Please reinstall Vembrio Studio, or keep the whole folder together if you are using the "
    L"portable version.";

struct EnvironmentChange {
    const wchar_t* name;
    const wchar_t* value; // null removes the variable
};

// The private runtime must see neither the user's Python nor the user's Qt.
constexpr EnvironmentChange environment_changes[] = {
    {L"PYTHONHOME", nullptr},
    {L"PYTHONPATH", nullptr},
    {L"PYTHONSTARTUP", nullptr},
    {L"PYTHONNOUSERSITE", L"1"},
    {L"QT_PLUGIN_PATH", nullptr},
    {L"QT_QPA_PLATFORM_PLUGIN_PATH", nullptr},
    {L"QT_QPA_PLATFORM", nullptr},
};

wchar_t install_folder[path_capacity];
wchar_t runtime_path[path_capacity];
wchar_t interpreter_command_line[path_capacity];

} // namespace

int program_entry(HINSTANCE, HINSTANCE, const wchar_t* command_line_tail, int)
{
    if (!find_install_folder(install_folder)) {
        report_failure(not_found_lead, GetLastError());
        return 1;
    }

    // A runtime path too long to form cannot be there either.
    if (!form_runtime_path(runtime_path, install_folder) || !runtime_exists(runtime_path)) {
        show_message_box(missing_runtime_text, product_name, MB_ICONERROR);
        return 1;
    }

    // Made in the launcher's own environment, which the new process inherits because
    // CreateProcessW gets a null environment block; so this must come first.
    for (const EnvironmentChange& change : environment_changes)
        SetEnvironmentVariableW(change.name, change.value);

    // The quotes keep a runtime path with spaces one argument, and the user's arguments follow as
    // they came, with their own quoting. -I makes Python ignore PYTHON* variables and leave the
    // current folder and the user's site-packages off its module path.
    if (format_bounded(interpreter_command_line, command_line_capacity,
                       L"\"%ls\" -I -m vembrio %ls", runtime_path, command_line_tail) < 0) {
        report_failure(not_started_lead, ERROR_FILENAME_EXCED_RANGE);
        return 1;
    }

    // No flags: no show state, title or handles of ours reach the application.
    STARTUPINFOW startup_info = {};
    startup_info.cb = sizeof startup_info;
    PROCESS_INFORMATION application = {};
    // CreateProcessW may write to the command line, so it gets an array, never a literal.
    if (!CreateProcessW(runtime_path, interpreter_command_line, nullptr, nullptr, FALSE, 0, nullptr,
                        install_folder, &startup_info, &application)) {
        report_failure(not_started_lead, GetLastError());
        return 1;
    }

    CloseHandle(application.hThread);
    CloseHandle(application.hProcess);
    return 0;
}
