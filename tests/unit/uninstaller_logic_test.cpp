/*
 * Tests the decisions an uninstaller rests on: whether a folder bears the product's name, what the
 * box result means, which pass an entry belongs to, and whether a running program lies inside the
 * folder. The larger part covers the cmd.exe command that deletes the entries. It grows in one
 * buffer, in the order begin_cleanup, add_entry_removal, add_entry_check, end_cleanup, and is
 * compared in full with text put together here. The same command then goes to is_cleanup_command
 * or is_cleanup_of, so composing and recognising are held to one wording.
 */
#include "case_name.h"
#include "cleanup_command.h"
#include "cleanup_match.h"
#include "confirmation_answer.h"
#include "installation_name.h"
#include "process_image.h"
#include "product_entries.h"
#include "text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

namespace {

struct NameCase {
    const wchar_t* install_folder;
    bool passes;
};

const NameCase name_cases[] = {
    {L"C:\\Vembrio Studio", true},
    {L"D:\\Programs\\VEMBRIO STUDIO", true},
    {L"C:\\Apps\\vembrio studio", true},
    {L"x\\Vembrio Studio", true},
    {L"\\\\?\\C:\\Apps\\Vembrio Studio", true},
    {L"\\Vembrio Studio", false},
    {L"Vembrio Studio", false},
    {L"C:\\Tools\\Vembrio Studio (old)", false},
    {L"C:\\Tools\\Vembrio Studio2", false},
    {L"C:\\Tools\\MyVembrio Studio", false},
    {L"C:\\Tools\\Vembrio  Studio", false},
    {L"C:\\Tools\\Vembrio Studio\\", false},
    {L"C:/Tools/Vembrio Studio", false},
    {L"C:", false},
    {L"", false},
};

class InstallationName : public testing::TestWithParam<NameCase> {};

TEST_P(InstallationName, LastFolderMustBeTheProductName)
{
    EXPECT_EQ(has_installation_name(GetParam().install_folder), GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallationName, testing::ValuesIn(name_cases));

// Only Yes removes and only No keeps; a box that failed (0, or Wine's -1)
// or any other result asked nothing.
struct AnswerCase {
    // The tables with a name field hand case_name to gtest as the name generator, which needs
    // names that are distinct within a table and made of letters, digits and underscores.
    const char* name;
    int box_result;
    confirmation_answer answer;
};

const AnswerCase answer_cases[] = {
    {"Yes", IDYES, answered_yes},
    {"No", IDNO, answered_no},
    {"FailedBox", 0, not_asked},
    {"WindowNotMade", -1, not_asked},
    {"Ok", IDOK, not_asked},
    {"Cancel", IDCANCEL, not_asked},
    {"Close", IDCLOSE, not_asked},
};

class ConfirmationAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(ConfirmationAnswer, OnlyYesAndNoAreAnswers)
{
    EXPECT_EQ(read_confirmation(GetParam().box_result), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfirmationAnswer, testing::ValuesIn(answer_cases), case_name<AnswerCase>);

// The setup's record as describe_payload writes it, naming an entry the
// folder no longer holds ("extras") besides the payload's.
constexpr const wchar_t record[] =
    L"Vembrio Studio Setup installed the entries below at the top of this folder. An update replaces them and keeps "
    L"everything else here.\r\n"
    L"extras\r\nInstalled by Vembrio Studio Setup.txt\r\nRemove Vembrio Studio.exe\r\nruntime\r\n"
    L"Uninstall Vembrio Studio.exe\r\nvembrio\r\nVembrio Studio.exe\r\n";

struct PassCase {
    const char* name;
    const wchar_t* entry;
    // Null and empty differ: for vembrio, null gives named_pass, while an empty record gives
    // kept_entry.
    const wchar_t* record; // null: no record
    entry_pass pass;
};

// A record names an entry by a whole line, compared without case; lines may end in CR LF or LF,
// and the last needs no ending. The first line is a heading and names nothing. Some entries need
// no line of their own: the launcher stays in programs_pass and the .partial mark in named_pass
// though the record given does not list them. With no record, runtime, vembrio and the programs
// are still recognised, while extras is kept.
const PassCase pass_cases[] = {
    {"uninstaller", L"Uninstall Vembrio Studio.exe", record, programs_pass},
    {"launcher_other_case", L"vembrio studio.EXE", record, programs_pass},
    {"record_itself", L"installed by vembrio studio setup.txt", record, record_pass},
    {"named", L"Runtime", record, named_pass},
    {"quiet_removal_program", L"Remove Vembrio Studio.exe", record, named_pass},
    {"named_last_line", L"Vembrio Studio.exe", L"heading\nruntime\nvembrio", programs_pass},
    {"named_without_cr", L"vembrio", L"heading\nruntime\nvembrio", named_pass},
    {"setup_mark", L"Vembrio Studio Setup.partial", record, named_pass},
    {"users_album", L"my album.vembrio", record, kept_entry},
    {"users_folder_named_like_the_products", L"vembrio (yours)", record, kept_entry},
    {"part_of_a_name", L"vembrio.exe", record, kept_entry},
    {"heading_is_no_name", L"heading", L"heading\r\nruntime\r\n", kept_entry},
    {"empty_line_names_nothing", L"", L"heading\r\n\r\nruntime\r\n", kept_entry},
    {"blank_differs", L"runtime ", record, kept_entry},
    {"not_named_by_the_record", L"runtime", L"heading\r\nvembrio\r\n", kept_entry},
    {"empty_record", L"vembrio", L"", kept_entry},
    // A removal's record: a begun one still names the product's entries,
    // an ended one names nothing.
    {"begun_record_names", L"runtime",
     L"Vembrio Studio Setup is removing the entries below from this folder; the next setup finishes it.\r\nruntime\r\n",
     named_pass},
    {"ended_record_names_nothing", L"runtime",
     L"Vembrio Studio Setup removed Vembrio Studio from this folder. Everything else here is yours.\r\n", kept_entry},
    {"ended_record_itself", L"Installed by Vembrio Studio Setup.txt",
     L"Vembrio Studio Setup removed Vembrio Studio from this folder. Everything else here is yours.\r\n",
     record_pass},
    {"no_record_runtime", L"runtime", nullptr, named_pass},
    {"no_record_vembrio", L"VEMBRIO", nullptr, named_pass},
    {"no_record_programs", L"Uninstall Vembrio Studio.exe", nullptr, programs_pass},
    {"no_record_other", L"extras", nullptr, kept_entry},
    {"no_record_users_folder", L"vembrio (yours)", nullptr, kept_entry},
};

class EntryPass : public testing::TestWithParam<PassCase> {};

TEST_P(EntryPass, TheSetupsRuleForTheProductsEntries)
{
    EXPECT_EQ(entry_pass_of(GetParam().entry, GetParam().record), GetParam().pass);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryPass, testing::ValuesIn(pass_cases), case_name<PassCase>);

// Has to be a folder that begin_cleanup accepts, and pause below has to stay the exact text it
// writes for this folder, since the expected commands start with it.
constexpr const wchar_t system_folder[] = L"C:\\windows\\system32";
// Three pings go out about a second apart, so the deletions start after about two seconds. /d
// keeps cmd from running AutoRun commands first.
constexpr const wchar_t pause[] = L"cmd.exe /d /c C:\\windows\\system32\\ping.exe -n 3 127.0.0.1 >nul";
constexpr unsigned long plain_folder = FILE_ATTRIBUTE_DIRECTORY;
// The reparse bit decides between a tree and a link: with it the expected command is rmdir without
// /s, so nothing behind the link is walked.
constexpr unsigned long directory_link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
constexpr unsigned long plain_file = FILE_ATTRIBUTE_ARCHIVE;
// A file link gets the same del as a plain file, which removes the link and leaves its target.
constexpr unsigned long file_link = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;

// How each entry is removed, and the names cmd would read otherwise, which
// are left out: inside quotes & ^ ( ) are plain characters, % and ! are not,
// and a quote would end the quotes.
struct RemovalCase {
    const char* name;
    const wchar_t* entry;
    unsigned long attributes;
    const wchar_t* removal; // null: left out
};

// Each expected text starts with " & ", which joins it to whatever the command already holds.
// Among the names left out, a slash, a backslash, a colon or dots alone would lead away from the
// entry, and * or ? would match others. A trailing dot or blank is dropped by Win32 when it opens
// a path, so "runtime." would delete runtime.
const RemovalCase removal_cases[] = {
    {"folder", L"runtime", plain_folder, L" & rmdir /s /q \"C:\\Apps\\Vembrio Studio\\runtime\""},
    {"directory_link_as_the_link", L"vembrio", directory_link, L" & rmdir \"C:\\Apps\\Vembrio Studio\\vembrio\""},
    {"read_only_folder", L"runtime", plain_folder | FILE_ATTRIBUTE_READONLY,
     L" & rmdir /s /q \"C:\\Apps\\Vembrio Studio\\runtime\""},
    {"file", L"Vembrio Studio.exe", plain_file, L" & del /f /q /a \"C:\\Apps\\Vembrio Studio\\Vembrio Studio.exe\""},
    {"file_link_as_the_link", L"notes.txt", file_link, L" & del /f /q /a \"C:\\Apps\\Vembrio Studio\\notes.txt\""},
    {"signs_cmd_takes_in_quotes", L"a & b ^c (d), e;f=g 'h'", plain_folder,
     L" & rmdir /s /q \"C:\\Apps\\Vembrio Studio\\a & b ^c (d), e;f=g 'h'\""},
    {"leading_blank_and_dots", L" ..x", plain_file, L" & del /f /q /a \"C:\\Apps\\Vembrio Studio\\ ..x\""},
    {"percent", L"100%TEMP%", plain_folder, nullptr},
    {"lone_percent", L"100%", plain_file, nullptr},
    {"exclamation", L"!PATH!", plain_folder, nullptr},
    {"quote", L"a\" & rmdir /s /q \"C:\\", plain_folder, nullptr},
    {"dot", L".", plain_folder, nullptr},
    {"dot_dot", L"..", plain_folder, nullptr},
    {"empty", L"", plain_folder, nullptr},
    {"trailing_dot", L"runtime.", plain_folder, nullptr},
    {"trailing_blank", L"runtime ", plain_folder, nullptr},
    {"backslash", L"..\\..\\Desktop", plain_folder, nullptr},
    {"slash", L"runtime/Lib", plain_folder, nullptr},
    {"drive", L"C:x", plain_file, nullptr},
    {"wildcard_star", L"*", plain_file, nullptr},
    {"wildcard_question", L"vembri?", plain_folder, nullptr},
    {"redirection", L"a>b", plain_file, nullptr},
    {"pipe", L"a|b", plain_file, nullptr},
    {"line_feed", L"a\nrmdir /s /q C:\\", plain_file, nullptr},
    {"tab", L"a\tb", plain_file, nullptr},
};

class EntryRemoval : public testing::TestWithParam<RemovalCase> {};

TEST_P(EntryRemoval, NamedInQuotesOrLeftOut)
{
    const RemovalCase& c = GetParam();
    // Static, to keep a buffer of path_capacity characters off the stack; begin_cleanup starts the
    // text afresh, so nothing carries over from the case before.
    static wchar_t command[path_capacity];
    begin_cleanup(command, system_folder);
    // The check on the name alone has to agree with add_entry_removal below, so that a name it
    // turns down is also one the composer refuses.
    EXPECT_EQ(cmd_takes_name(c.entry), c.removal != nullptr);
    unsigned long code = add_entry_removal(command, L"C:\\Apps\\Vembrio Studio", c.entry, c.attributes);
    EXPECT_EQ(code, c.removal != nullptr ? 0u : static_cast<unsigned long>(ERROR_INVALID_NAME));
    // A refused name leaves the command as it was, here the bare pause, so one such entry does not
    // spoil the removals already added.
    EXPECT_EQ(std::wstring(command), std::wstring(pause) + (c.removal != nullptr ? c.removal : L""));
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryRemoval, testing::ValuesIn(removal_cases), case_name<RemovalCase>);

// The entries of a folder as the setup installs it, in the order the
// uninstaller adds them; `folder` as the command names it. False when it
// does not fit.
const wchar_t* const installed_entries[] = {L"Uninstall Vembrio Studio.exe", L"Vembrio Studio.exe",
                                            L"Remove Vembrio Studio.exe", L"runtime", L"vembrio"};

// Returns 0 or the code of the first step that failed. The removals come first and the checks
// after them, because the checks ask whether those removals worked.
unsigned long compose_for_installation(wchar_t* command, const wchar_t* folder)
{
    begin_cleanup(command, system_folder);
    unsigned long code = 0;
    // The dot tells files from folders, which holds for the five names above: the programs end in
    // .exe, and runtime and vembrio have no dot. A new entry has to keep to this or be given its
    // attributes another way.
    for (const wchar_t* name : installed_entries) {
        // After an error the remaining steps are skipped. A step that does not fit empties the
        // command, and adding to it again would give a text without its start.
        if (code == 0)
            code = add_entry_removal(command, folder, name, wcschr(name, L'.') == nullptr ? plain_folder : plain_file);
    }
    // The first check opens the condition with " & if not exist"; the later ones follow with " if
    // not exist" alone, which nests them into one condition.
    bool first = true;
    for (const wchar_t* name : installed_entries) {
        if (code == 0)
            code = add_entry_check(command, folder, name, first);
        first = false;
    }
    // end_cleanup adds the part that depends on the checks, so it has to come last.
    return code == 0 ? end_cleanup(command, folder, true) : code;
}

// Spells out the command expected for a folder without calling the functions under test. The five
// conditions are nested, so the bracketed part runs only when those entries are gone; if one could
// not be deleted, the record stays and still names it. In the brackets rmdir has no /s, so a
// folder that holds anything else survives, and echo then writes a new record whose single line
// names nothing.
std::wstring cleanup_of(const std::wstring& folder)
{
    // Ends with the closing quote but has no opening one: both places that use it, after del and
    // after >, write the opening quote themselves.
    const std::wstring record_path = folder + L"\\Installed by Vembrio Studio Setup.txt\"";
    return std::wstring(pause) + L" & del /f /q /a \"" + folder + L"\\Uninstall Vembrio Studio.exe\" & del /f /q /a \"" +
           folder + L"\\Vembrio Studio.exe\" & del /f /q /a \"" + folder + L"\\Remove Vembrio Studio.exe\" & rmdir /s /q \"" +
           folder + L"\\runtime\" & rmdir /s /q \"" + folder + L"\\vembrio\" & if not exist \"" + folder +
           L"\\Uninstall Vembrio Studio.exe\" if not exist \"" + folder + L"\\Vembrio Studio.exe\" if not exist \"" +
           folder + L"\\Remove Vembrio Studio.exe\" if not exist \"" + folder + L"\\runtime\" if not exist \"" + folder +
           L"\\vembrio\" (del /f /q /a \"" + record_path + L" & rmdir \"" + folder + L"\" & if exist \"" + folder +
           L"\" echo Vembrio Studio Setup removed Vembrio Studio from this folder. Everything else here is yours.>\"" +
           record_path + L")";
}

// A folder in which cmd would expand nothing is named by its full path, on
// a share and behind \\?\ too, which rmdir and del take; the others by
// their own name from the folder that holds them, so that cmd never reads
// the path.
struct CleanupCase {
    const char* name;
    const wchar_t* install_folder;
    // What cleanup_from_parent returns. When it is not 0 the two fields below are null and are not
    // read.
    unsigned long code;
    const wchar_t* working_folder; // null: the temporary folder
    const wchar_t* named_as;
};

const CleanupCase cleanup_cases[] = {
    {"plain", L"C:\\Apps\\Vembrio Studio", 0, nullptr, L"C:\\Apps\\Vembrio Studio"},
    {"drive_root", L"C:\\Vembrio Studio", 0, nullptr, L"C:\\Vembrio Studio"},
    {"blanks_and_signs", L"D:\\a & b ^c (x)\\VEMBRIO STUDIO", 0, nullptr, L"D:\\a & b ^c (x)\\VEMBRIO STUDIO"},
    {"unc", L"\\\\server\\share\\Vembrio Studio", 0, nullptr, L"\\\\server\\share\\Vembrio Studio"},
    {"long_path_prefix", L"\\\\?\\C:\\Apps\\Vembrio Studio", 0, nullptr, L"\\\\?\\C:\\Apps\\Vembrio Studio"},
    {"long_path_unc", L"\\\\?\\UNC\\server\\share\\Vembrio Studio", 0, nullptr,
     L"\\\\?\\UNC\\server\\share\\Vembrio Studio"},
    {"percent", L"C:\\100%TEMP%\\Vembrio Studio", 0, L"C:\\100%TEMP%\\", L"Vembrio Studio"},
    {"exclamation", L"C:\\a & b ^!x!\\vembrio studio", 0, L"C:\\a & b ^!x!\\", L"vembrio studio"},
    {"percent_in_drive_root", L"c:\\%x\\..\\Vembrio Studio", 0, L"c:\\%x\\..\\", L"Vembrio Studio"},
    {"percent_on_unc", L"\\\\server\\100%\\Vembrio Studio", ERROR_INVALID_NAME, nullptr, nullptr},
    {"percent_behind_prefix", L"\\\\?\\C:\\100%\\Vembrio Studio", ERROR_INVALID_NAME, nullptr, nullptr},
    {"percent_relative", L"UNC\\s\\%x%\\Vembrio Studio", ERROR_INVALID_NAME, nullptr, nullptr},
};

class CleanupCommand : public testing::TestWithParam<CleanupCase> {};

TEST_P(CleanupCommand, ComposedForTheFolder)
{
    const CleanupCase& c = GetParam();
    static wchar_t working_folder[path_capacity];
    static wchar_t command[path_capacity];
    // Static storage starts as zeros, which would hide a missing terminator; after this fill, one
    // shows up as extra characters in the comparison.
    std::fill(std::begin(working_folder), std::end(working_folder), L'#');
    // Stands as the expected name when the path goes into the command whole; cleanup_from_parent
    // replaces it otherwise.
    const wchar_t* named_as = c.install_folder;
    // A case with an error code counts too: its path would be expanded as well, but has no parent
    // the command could run from.
    bool by_name = c.working_folder != nullptr || c.code != 0;
    ASSERT_EQ(cmd_would_expand(c.install_folder), by_name);
    if (by_name) {
        // A refusal ends the case before the outputs are looked at, and no command is composed.
        ASSERT_EQ(cleanup_from_parent(working_folder, c.install_folder, &named_as), c.code);
        if (c.code != 0)
            return;
        EXPECT_EQ(std::wstring(working_folder), c.working_folder);
    }
    EXPECT_EQ(std::wstring(named_as), c.named_as);
    ASSERT_EQ(compose_for_installation(command, named_as), 0u);
    EXPECT_EQ(std::wstring(command), cleanup_of(c.named_as));
    // The setup knows the command again, and waits for it.
    EXPECT_TRUE(is_cleanup_command(command, named_as));
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanupCommand, testing::ValuesIn(cleanup_cases), case_name<CleanupCase>);

// The command line takes 32766 characters. It names a folder given by path
// twice an entry and four times more at its end: with ping in
// C:\windows\system32 and the setup's five entries before the record the
// fixed part is 632 characters and each of the fourteen names of the
// folder adds its length, so the longest folder by path is 2295 characters
// (32762 in all). A longer one is named by its own name from the folder
// that holds it, and the setup knows that command too.
TEST(CleanupCommand, LongestFolderByPathFitsAndALongerOneGoesByName)
{
    static wchar_t install_folder[path_capacity];
    static wchar_t working_folder[path_capacity];
    static wchar_t command[path_capacity];
    // Three characters here and the letters up to index 2294 make a path of exactly 2295.
    wcscpy(install_folder, L"C:\\");
    std::fill(install_folder + 3, install_folder + 2295, L'a');
    install_folder[2295] = L'\0';
    ASSERT_EQ(compose_for_installation(command, install_folder), 0u);
    EXPECT_EQ(wcslen(command), 32762u);
    // The command holds the full path, so it is this folder's cleanup even when it runs in the
    // temporary folder.
    EXPECT_TRUE(is_cleanup_of(command, L"C:\\users\\x\\Temp\\", install_folder, working_folder));
    // One character more is repeated fourteen times: 632 + 14 * 2296 = 32776, which is over 32766.
    install_folder[2295] = L'a';
    install_folder[2296] = L'\0';
    EXPECT_EQ(compose_for_installation(command, install_folder), static_cast<unsigned long>(ERROR_FILENAME_EXCED_RANGE))
        << "one more character does not fit";

    // Puts the product's name behind the 2295 characters, so the parent is too long to go into the
    // command but the last name is short.
    wcscpy(install_folder + 2295, L"\\Vembrio Studio");
    EXPECT_EQ(compose_for_installation(command, install_folder), static_cast<unsigned long>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(std::wstring(command), L"") << "a command that does not fit is left empty, never cut";
    const wchar_t* named_as = nullptr;
    // This path has no sign that cmd would expand; it goes by name only because of its length.
    ASSERT_EQ(cleanup_from_parent(working_folder, install_folder, &named_as), 0u);
    ASSERT_EQ(compose_for_installation(command, named_as), 0u);
    EXPECT_EQ(std::wstring(command), cleanup_of(L"Vembrio Studio"));
    // 2296 takes in the 2295 characters and the backslash after them, the form in which
    // cleanup_from_parent gives the working folder.
    std::wstring parent(install_folder, 2296);
    static wchar_t expected_folder[path_capacity];
    EXPECT_TRUE(is_cleanup_of(command, parent.c_str(), install_folder, expected_folder));
    // The bare name means whatever folder of that name lies in the current one, so the same
    // command run from the temporary folder is not this folder's cleanup.
    EXPECT_FALSE(is_cleanup_of(command, L"C:\\users\\x\\Temp\\", install_folder, expected_folder));
}

// ping is named by the system folder's full path, never searched for in
// cmd's current folder; a system folder cmd would read otherwise is
// refused. The whole removal of a folder with nothing of the user's, and
// an earlier uninstaller's command, name ping bare, and the setup knows
// both; a ping from anywhere else is no pause of ours.
TEST(CleanupCommand, PingByTheSystemFoldersPath)
{
    static wchar_t command[path_capacity];
    static wchar_t working_folder[path_capacity];
    // The path of ping stands in the command without quotes, so a blank would cut it in two and &
    // would start another command. A share and an empty text are refused as well.
    for (const wchar_t* folder : {L"C:\\100%x%\\system32", L"C:\\!x!\\system32", L"C:\\a\" & x \"", L"C:\\Win dows\\system32",
                                L"C:\\a&b\\system32", L"\\\\server\\system32", L""}) {
        EXPECT_EQ(begin_cleanup(command, folder), static_cast<unsigned long>(ERROR_INVALID_NAME));
        // The buffer is emptied on refusal, so no text from the folder tried before can be taken
        // for a command.
        EXPECT_EQ(std::wstring(command), L"");
    }
    // This form has a single rmdir /s and neither checks nor a record, since the whole folder goes
    // at once.
    const wchar_t* whole = L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q \"C:\\Apps\\Vembrio Studio\"";
    ASSERT_EQ(compose_cleanup_by_path(command, L"C:\\Apps\\Vembrio Studio"), 0u);
    EXPECT_EQ(std::wstring(command), whole);
    EXPECT_TRUE(is_cleanup_command(command, L"C:\\Apps\\Vembrio Studio"));
    // The percent sign keeps the path out of the command; it is found only in the working folder,
    // where cmd does not parse it.
    ASSERT_EQ(compose_cleanup_by_name(working_folder, command, L"C:\\100%\\Vembrio Studio"), 0u);
    EXPECT_EQ(std::wstring(working_folder), L"C:\\100%\\");
    EXPECT_EQ(std::wstring(command), L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q \"Vembrio Studio\"");
    // Near misses: a bare name with .exe, a path that goes on after ping.exe, another count, a
    // quoted path and a path with &. The removal added below is the same plain rmdir for all, so
    // the pause alone decides.
    for (const wchar_t* other_pause :
         {L"cmd.exe /d /c ping.exe -n 3 127.0.0.1 >nul", L"cmd.exe /d /c C:\\Temp\\ping.exe.bat -n 3 127.0.0.1 >nul",
          L"cmd.exe /d /c C:\\x\\ping.exe -n 9 127.0.0.1 >nul", L"cmd.exe /d /c \"C:\\x\\ping.exe\" -n 3 127.0.0.1 >nul",
          L"cmd.exe /d /c C:\\a&b\\ping.exe -n 3 127.0.0.1 >nul"})
        EXPECT_FALSE(is_cleanup_command((std::wstring(other_pause) + L" & rmdir \"C:\\A\"").c_str(), L"C:\\A"))
            << testing::PrintToString(std::wstring(other_pause));
}

// Entries enough to pass the command line's length are refused, whatever
// the folder: each removal adds its whole text or nothing.
TEST(CleanupCommand, TooManyEntriesAreRefused)
{
    static wchar_t command[path_capacity];
    begin_cleanup(command, system_folder);
    unsigned long code = 0;
    size_t added = 0;
    // The call that fails is counted too, which is why the count is lowered by one below.
    for (; code == 0; ++added)
        code = add_entry_removal(command, L"Vembrio Studio", L"album-0001-summer-holiday.vembrio", plain_file);
    EXPECT_EQ(code, static_cast<unsigned long>(ERROR_FILENAME_EXCED_RANGE));
    const size_t removal = wcslen(L" & del /f /q /a \"Vembrio Studio\\album-0001-summer-holiday.vembrio\"");
    // The pause has 62 characters and each removal 66, so (32766 - 62) / 66 gives 495 entries; the
    // division drops the rest, as a removal that fits only in part is not added.
    EXPECT_EQ(added - 1, (32766 - wcslen(pause)) / removal);
    // Running out of length empties the whole command, unlike a refused name, which leaves it
    // standing: a cut list would look complete.
    EXPECT_EQ(std::wstring(command), L"");
}

// By name the length of the path no longer counts: the fourteen places hold 14 characters each, so
// the command is 632 + 196 = 828 characters long, however deep the folder lies.
TEST(CleanupCommand, LongestFolderByNameFits)
{
    static wchar_t install_folder[path_capacity];
    static wchar_t working_folder[path_capacity];
    static wchar_t command[path_capacity];
    // The percent sign makes this a path that cmd would expand.
    wcscpy(install_folder, L"C:\\%");
    std::fill(install_folder + 4, install_folder + path_capacity - 1, L'a');
    // The suffix has 15 characters, so its terminator lands on the last place of the buffer and
    // the path is path_capacity - 1 long, the longest the buffer holds.
    wcscpy(install_folder + path_capacity - 16, L"\\Vembrio Studio");
    const wchar_t* named_as = nullptr;
    ASSERT_EQ(cleanup_from_parent(working_folder, install_folder, &named_as), 0u);
    // Everything up to the backslash at index path_capacity - 16, and that backslash itself.
    EXPECT_EQ(wcslen(working_folder), path_capacity - 15);
    ASSERT_EQ(compose_for_installation(command, named_as), 0u);
    EXPECT_EQ(std::wstring(command), cleanup_of(L"Vembrio Studio"));
}

struct ImageCase {
    const char* name;
    const wchar_t* image_path;
    bool inside;
};

const wchar_t* const running_folder = L"C:\\Apps\\Vembrio Studio";

const ImageCase image_cases[] = {
    {"runtime", L"C:\\Apps\\Vembrio Studio\\runtime\\pythonw.exe", true},
    {"launcher", L"C:\\Apps\\Vembrio Studio\\Vembrio Studio.exe", true},
    {"other_case", L"c:\\apps\\VEMBRIO STUDIO\\runtime\\python.exe", true},
    {"long_path_prefix", L"\\\\?\\C:\\Apps\\Vembrio Studio\\runtime\\pythonw.exe", true},
    {"sibling_with_longer_name", L"C:\\Apps\\Vembrio Studio2\\pythonw.exe", false},
    {"the_folder_itself", L"C:\\Apps\\Vembrio Studio", false},
    {"parent", L"C:\\Apps\\pythonw.exe", false},
    {"other_drive", L"D:\\Apps\\Vembrio Studio\\pythonw.exe", false},
    {"unc_look_alike", L"\\\\C:\\Apps\\Vembrio Studio\\pythonw.exe", false},
};

class ProcessImage : public testing::TestWithParam<ImageCase> {};

TEST_P(ProcessImage, LiesInTheInstallFolder)
{
    EXPECT_EQ(image_lies_in_folder(GetParam().image_path, running_folder), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessImage, testing::ValuesIn(image_cases), case_name<ImageCase>);

// The prefix may stand on either side, and \\?\UNC\server means \\server, with UNC in either case.
TEST(ProcessImage, FolderGivenWithPrefixOrOnAShare)
{
    EXPECT_TRUE(image_lies_in_folder(L"C:\\Apps\\Vembrio Studio\\x.exe", L"\\\\?\\C:\\Apps\\Vembrio Studio"));
    EXPECT_TRUE(image_lies_in_folder(L"\\\\server\\share\\Vembrio Studio\\x.exe",
                                     L"\\\\?\\UNC\\server\\share\\Vembrio Studio"));
    EXPECT_TRUE(image_lies_in_folder(L"\\\\?\\unc\\server\\share\\Vembrio Studio\\x.exe",
                                     L"\\\\server\\share\\Vembrio Studio"));
    // Taking the leading backslashes off a share must not make it equal to a folder of the same
    // names on a drive.
    EXPECT_FALSE(image_lies_in_folder(L"C:\\server\\share\\Vembrio Studio\\x.exe",
                                      L"\\\\server\\share\\Vembrio Studio"));
}

} // namespace
