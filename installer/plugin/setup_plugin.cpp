// The setup's own Windows steps, called by name from the installer's script
// (VembrioSetup::Name arguments). Each takes its arguments from the NSIS
// stack and leaves one result there: "1" or "0", or a path ("" when it
// failed).

#include "free_space.h"
#include "given_folder.h"
#include "installed_entries.h"
#include "pending_cleanup.h"
#include "running_program.h"
#include "setup_log.h"
#include "side_folder_steps.h"
#include "target_folder.h"
#include "text.h"
#include "tree_removal.h"

#include <windows.h>

#include <pluginapi.h>

namespace {

wchar_t first_argument[path_capacity];
wchar_t second_argument[path_capacity];
wchar_t result_path[path_capacity];
wchar_t kept_entries[path_capacity];

void take_stack(int string_size, wchar_t* variables, stack_t** stack_top)
{
    g_stringsize = static_cast<unsigned int>(string_size);
    g_stacktop = stack_top;
    g_variables = variables;
}

// An argument missing from the stack is the empty text.
void pop_argument(wchar_t* argument)
{
    if (popstringn(argument, static_cast<int>(path_capacity)) != 0)
        argument[0] = L'\0';
}

void push_result(bool result)
{
    pushstring(result ? L"1" : L"0");
}

// NSIS unloads a plugin after each call unless it asks to stay: the log's
// open file must last from the first step to the setup's end.
UINT_PTR at_unload(enum NSPIM message)
{
    if (message == NSPIM_UNLOAD)
        close_setup_log();
    return 0;
}

void stay_loaded(extra_parameters* extra)
{
    HMODULE plugin = nullptr;
    if (extra != nullptr && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                               reinterpret_cast<LPCWSTR>(&at_unload), &plugin))
        extra->RegisterPluginCallback(plugin, at_unload);
}

} // namespace

#define SETUP_STEP(name) \
    extern "C" __declspec(dllexport) void name(HWND, int string_size, wchar_t* variables, stack_t** stack_top, \
                                               [[maybe_unused]] extra_parameters* extra)

// Opens the log given with /LOG=, and keeps the plugin loaded; leaves "1"
// when a log is written.
SETUP_STEP(StartLog)
{
    take_stack(string_size, variables, stack_top);
    stay_loaded(extra);
    push_result(open_setup_log(GetCommandLineW()));
}

// The setup's raw command line into the log: $CMDLINE has lost its /D=.
SETUP_STEP(LogCommandLine)
{
    take_stack(string_size, variables, stack_top);
    if (format_bounded(result_path, path_capacity, L"Command line: %ls", GetCommandLineW()) >= 0)
        write_setup_log(result_path);
}

// text: one line of the log, when there is one.
SETUP_STEP(Log)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    write_setup_log(first_argument);
}

// folder, KiB needed: leaves the space free, then the space needed, as a
// person reads them, then on top "1" when it is enough (or cannot be read).
SETUP_STEP(SpaceCheck)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    unsigned long long needed = myatou(second_argument);
    unsigned long long free_kib = 0;
    bool known = free_space_kib(first_argument, &free_kib);
    wchar_t text[32];
    format_size(text, 32, free_kib, false);
    pushstring(known ? text : L"");
    format_size(text, 32, needed, true);
    pushstring(text);
    push_result(!known || free_kib >= needed);
}

// Leaves "1" when the last failed rename was refused because something
// held what it moves.
SETUP_STEP(MoveWasHeld)
{
    take_stack(string_size, variables, stack_top);
    push_result(last_move_was_held());
}

// The folder given with /D=: leaves the folder, then on top "none",
// "usable" or "unusable". Read from the process's own command line: the
// setup cuts /D= off $CMDLINE.
SETUP_STEP(GivenFolder)
{
    take_stack(string_size, variables, stack_top);
    const wchar_t* kinds[] = {L"none", L"usable", L"unusable"};
    given_folder_kind kind = folder_given_with_d(GetCommandLineW(), result_path, path_capacity);
    pushstring(kind == no_folder_given ? L"" : result_path);
    pushstring(kinds[kind]);
}

// folder, the payload's longest path: leaves the install folder it stands
// for (as given when not usable), then on top "usable", "unusable" or
// "too long".
SETUP_STEP(TargetFolder)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    const wchar_t* kinds[] = {L"usable", L"unusable", L"too long"};
    target_folder_kind kind = read_target_folder(first_argument, myatou(second_argument), result_path,
                                                 path_capacity);
    pushstring(result_path);
    pushstring(kinds[kind]);
}

// folder
SETUP_STEP(ProgramRunning)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    push_result(program_runs_in_folder(first_argument));
}

// folder
SETUP_STEP(CleanupPending)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    push_result(cleanup_pending(first_argument));
}

// folder, milliseconds
SETUP_STEP(WaitForCleanup)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    push_result(wait_for_cleanup(first_argument, myatou(second_argument)));
}

// target
SETUP_STEP(FinishKilledSetup)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    push_result(finish_killed_setup(first_argument));
}

// target; leaves the new folder's path
SETUP_STEP(MakeNewVersionFolder)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pushstring(make_new_version_folder(first_argument, result_path) ? result_path : L"");
}

// target; leaves the path it was moved to
SETUP_STEP(MoveAside)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pushstring(move_aside(first_argument, result_path) ? result_path : L"");
}

// from, to
SETUP_STEP(MoveFolder)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    push_result(move_folder(first_argument, second_argument));
}

// target, the folder it was moved aside to
SETUP_STEP(RemoveMovedAside)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    push_result(remove_moved_aside(first_argument, second_argument));
}

// target, the new version's folder: leaves a line for each user's entry
// kept under another name, then on top the result.
SETUP_STEP(MoveUserEntries)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    bool moved = move_user_entries(first_argument, second_argument, kept_entries, path_capacity);
    pushstring(kept_entries);
    push_result(moved);
}

// target, the new version's folder
SETUP_STEP(DiscardNewVersion)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    push_result(discard_new_version(first_argument, second_argument));
}

// folder
SETUP_STEP(RemoveTree)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    push_result(remove_tree(first_argument));
}
