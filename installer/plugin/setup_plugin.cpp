// The setup's own Windows steps, called by name from the installer's script
// (VembrioSetup::Name arguments). Each takes its arguments from the NSIS
// stack and leaves one result there: "1" or "0", or a path ("" when it
// failed). The script's strings hold fewer characters than a path may have:
// a text that does not fit is never left cut.

#include "deferred_removal.h"
#include "file_attributes.h"
#include "file_identity.h"
#include "folder_refusal.h"
#include "folder_rule.h"
#include "free_space.h"
#include "given_folder.h"
#include "installed_entries.h"
#include "log_option.h"
#include "long_path.h"
#include "pending_cleanup.h"
#include "product_removal.h"
#include "retried_move.h"
#include "running_program.h"
#include "setup_language.h"
#include "setup_log.h"
#include "shortcut_target.h"
#include "side_folder_steps.h"
#include "target_folder.h"
#include "text.h"
#include "tree_removal.h"
#include "version_order.h"

#include <windows.h>

#include <pluginapi.h>

namespace {

wchar_t first_argument[path_capacity];
wchar_t second_argument[path_capacity];
wchar_t result_path[path_capacity];
wchar_t kept_entries[path_capacity];
wchar_t given_folder[path_capacity];
wchar_t gone_folder[path_capacity];
wchar_t long_folder[path_capacity];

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

// Whether a text fits the script's strings whole.
bool fits_script(const wchar_t* text)
{
    return wcslen(text) < g_stringsize;
}

// Room the script's sentences around a shown text take.
constexpr size_t sentence_room = 400;

// A text shown in a box or the log, never an action's: one too long for the
// script's sentences around it is shortened with a mark that says so.
void push_shown_text(wchar_t* text)
{
    if (g_stringsize > sentence_room && wcslen(text) >= g_stringsize - sentence_room)
        wcscpy(text + g_stringsize - sentence_room - 4, L"...");
    pushstring(text);
}

const wchar_t* const target_kinds[] = {L"usable", L"unusable", L"too long", L"link"};

// A folder read for the install: "usable" with the folder, or its refusal
// with the text as given. A folder that does not fit the script's strings
// would be too long for the payload anyway.
void push_target(target_folder_kind kind)
{
    if (kind == usable_target && !fits_script(result_path))
        kind = too_long_target;
    // Only a folder of its own, never a link to another (junction, symbolic
    // link, mount point): a removal ends by deleting the folder, which would
    // act on the link, and a rename of it, under Wine, on what it points to.
    if (kind == usable_target && is_link(GetFileAttributesW(result_path)))
        kind = linked_target;
    if (kind == usable_target)
        pushstring(result_path);
    else
        push_shown_text(result_path);
    pushstring(target_kinds[kind]);
}

// A removal takes folders longer than an install's: where its side folder
// and the names in it could pass MAX_PATH, its steps take the long form.
const wchar_t* removal_path(const wchar_t* folder)
{
    if (wcslen(folder) > longest_target(wcslen(installed_record_name)) &&
        long_path_form(folder, long_folder, path_capacity))
        return long_folder;
    return folder;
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

// The removal program's first step: holds its own image open until it
// ends, so that a setup started meanwhile cannot move it aside, and keeps
// the plugin loaded with what it learned; leaves "1" when held.
SETUP_STEP(HoldOwnImage)
{
    take_stack(string_size, variables, stack_top);
    stay_loaded(extra);
    push_result(hold_own_image());
}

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

// the payload's longest path: leaves the install folder that the folder
// given with /D= stands for (as given when it is not usable), then on top
// "none", "usable", "unusable", "too long" or "link". Read from the process's own
// command line: the setup cuts /D= off $CMDLINE, and its strings would cut
// a long one.
SETUP_STEP(GivenFolder)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    given_folder_kind given = folder_given_with_d(GetCommandLineW(), given_folder, path_capacity);
    if (given == no_folder_given) {
        pushstring(L"");
        pushstring(L"none");
        return;
    }
    target_folder_kind kind = unusable_target;
    if (given == usable_folder_given)
        kind = read_target_folder(given_folder, myatou(first_argument), result_path, path_capacity);
    else
        format_bounded(result_path, path_capacity, L"%ls", given_folder);
    push_target(kind);
}

// folder, the payload's longest path: leaves the install folder it stands
// for (as given when not usable), then on top "usable", "unusable",
// "too long" or "link" (a folder that is a link to another).
SETUP_STEP(TargetFolder)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    push_target(read_target_folder(first_argument, myatou(second_argument), result_path, path_capacity));
}

// a folder that was not usable, as given: leaves the character no folder
// name holds ("" for another reason), then on top why it is refused:
// "character", "invisible", "incomplete" or "other".
SETUP_STEP(FolderRefusal)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    static const wchar_t* const reasons[] = {L"character", L"invisible", L"incomplete", L"other"};
    wchar_t character[2];
    folder_refusal reason = folder_refusal_reason(first_argument, character);
    pushstring(character);
    pushstring(reasons[reason]);
}

// the folder page's field (a window handle), the payload's longest path:
// as TargetFolder, for the text as typed. The page's own reading drops
// characters (/ : * ? " < > |) before the script sees it.
SETUP_STEP(FieldFolder)
{
    take_stack(string_size, variables, stack_top);
    HWND field = reinterpret_cast<HWND>(popintptr());
    pop_argument(second_argument);
    int length = GetWindowTextLengthW(field);
    given_folder[0] = L'\0';
    if (length < 0 || static_cast<size_t>(length) >= path_capacity ||
        GetWindowTextW(field, given_folder, static_cast<int>(path_capacity)) != length) {
        format_bounded(result_path, path_capacity, L"%ls", given_folder);
        push_target(unusable_target);
        return;
    }
    push_target(read_target_folder(given_folder, myatou(second_argument), result_path, path_capacity));
}

// folder: leaves "1" when the install may go there: it does not exist, is
// empty but for the setup's own log, or holds an installation.
SETUP_STEP(FolderTakesInstallation)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    push_result(folder_takes_installation(first_argument));
}

// folder. Another start of the same setup or removal program is not
// counted: the one-setup-at-a-time check refuses whichever comes second.
SETUP_STEP(ProgramRunning)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    push_result(program_runs_in_folder(first_argument, false));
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
    push_result(finish_killed_setup(removal_path(first_argument)));
}

// target; leaves the new folder's path
SETUP_STEP(MakeNewVersionFolder)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pushstring(make_new_version_folder(first_argument, result_path) ? result_path : L"");
}

// target, the whole new version's folder; leaves the path the target was
// moved to
SETUP_STEP(MoveAside)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    pushstring(move_aside(first_argument, second_argument, result_path) ? result_path : L"");
}

// from, to
SETUP_STEP(MoveFolder)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    push_result(move_folder(first_argument, second_argument));
}

// the folder it was moved aside to, target, the new version's folder
SETUP_STEP(MoveBack)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    pop_argument(result_path);
    push_result(move_back(first_argument, second_argument, result_path));
}

// the new version's folder, once it is in place
SETUP_STEP(CompleteSwap)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    push_result(complete_swap(first_argument));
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
    bool moved = move_user_entries(first_argument, second_argument, kept_entries, g_stringsize);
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

// Leaves "1" when /UNINSTALL is given: the managed removal, not an install.
SETUP_STEP(UninstallAsked)
{
    take_stack(string_size, variables, stack_top);
    push_result(switch_given(GetCommandLineW(), L"/UNINSTALL"));
}

// folder: leaves "whole", "cut short" (a removal that did not end) or "none".
SETUP_STEP(InstallationIn)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    const wchar_t* kinds[] = {L"none", L"whole", L"cut short"};
    pushstring(kinds[installation_in(removal_path(first_argument))]);
}

// target: leaves a line for each user's entry kept, then how many, then the
// folder the product's entries went to, then on top "moved", "in place"
// (a failure, everything put back) or "partly" (a failure, and not all of
// it could go back).
SETUP_STEP(MoveProductAside)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    unsigned long kept_count = 0;
    product_move moved =
        move_product_aside(removal_path(first_argument), result_path, kept_entries, g_stringsize, &kept_count);
    pushstring(kept_entries);
    wchar_t count[16];
    format_bounded(count, 16, L"%lu", kept_count);
    pushstring(count);
    if (moved == product_left_in_place || !plain_path_form(result_path, gone_folder, path_capacity))
        gone_folder[0] = L'\0';
    pushstring(gone_folder);
    const wchar_t* results[] = {L"moved", L"in place", L"partly"};
    pushstring(results[moved]);
}

// target, the folder its product's entries went to: leaves "1" when the
// folder is gone, "log" when the setup's own log inside keeps it, else "0".
SETUP_STEP(RemoveEmptiedFolder)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    const wchar_t* target = removal_path(first_argument);
    if (target == long_folder && long_path_form(second_argument, result_path, path_capacity))
        format_bounded(second_argument, path_capacity, L"%ls", result_path);
    const wchar_t* results[] = {L"1", L"0", L"log"};
    pushstring(results[remove_emptied_folder(target, second_argument)]);
}

// shell link, program: leaves "starts", "other" (a shortcut of the user's
// to elsewhere) or "unreadable".
SETUP_STEP(ShortcutStarts)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    const wchar_t* kinds[] = {L"starts", L"other", L"unreadable"};
    pushstring(kinds[shortcut_target_kind(first_argument, second_argument)]);
}

// this setup's version, the installed one: leaves "older", "same",
// "newer" or "unknown", this setup's version to the installed one.
SETUP_STEP(OrderOfVersions)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    const wchar_t* orders[] = {L"older", L"same", L"newer", L"unknown"};
    pushstring(orders[order_of_versions(first_argument, second_argument)]);
}

// the setup's languages ("1033 1031 ..."): the one of its texts for this
// user's Windows, as a number.
SETUP_STEP(SetupLanguage)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    wchar_t language[8];
    unsigned long picked = setup_language(GetUserDefaultUILanguage(), first_argument);
    format_bounded(language, 8, L"%lu", picked);
    pushstring(language);
}

// install folder, this program's name there: its image removed once it
// has ended.
SETUP_STEP(RemoveAfterExit)
{
    take_stack(string_size, variables, stack_top);
    pop_argument(first_argument);
    pop_argument(second_argument);
    push_result(remove_after_exit(first_argument, second_argument));
}
