// The setup's own Windows steps, called by name from the installer's script
// (VembrioSetup::Name arguments). Each takes its arguments from the NSIS
// stack and leaves one result there: "1" or "0", or a path ("" when it
// failed).

#include "given_folder.h"
#include "pending_cleanup.h"
#include "running_program.h"
#include "side_folder_steps.h"
#include "text.h"
#include "tree_removal.h"

#include <windows.h>

#include <pluginapi.h>

namespace {

wchar_t first_argument[path_capacity];
wchar_t second_argument[path_capacity];
wchar_t result_path[path_capacity];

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

} // namespace

#define SETUP_STEP(name) \
    extern "C" __declspec(dllexport) void name(HWND, int string_size, wchar_t* variables, stack_t** stack_top, \
                                               extra_parameters*)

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

// folder
SETUP_STEP(RemoveTree)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    push_result(remove_tree(first_argument));
}
