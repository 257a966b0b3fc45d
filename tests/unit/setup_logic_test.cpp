#include "case_name.h"
#include "cleanup_match.h"
#include "given_folder.h"
#include "side_folders.h"
#include "text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct GivenFolderCase {
    const char* name;
    const wchar_t* command_line;
    given_folder_kind kind;
    const wchar_t* folder;
};

const GivenFolderCase given_folder_cases[] = {
    {"none", L"\"C:\\Setup.exe\" /S", no_folder_given, L""},
    {"drive", L"\"C:\\Setup.exe\" /S /D=C:\\Apps", usable_folder_given, L"C:\\Apps"},
    {"blanks_taken_to_the_end", L"Setup.exe /D=C:\\Zo\u00eb Apps\\x y ", usable_folder_given, L"C:\\Zo\u00eb Apps\\x y "},
    {"forward_slashes", L"Setup.exe /S /D=C:/Apps/Vembrio", usable_folder_given, L"C:\\Apps\\Vembrio"},
    {"trailing_backslashes", L"Setup.exe /D=D:\\Apps\\\\", usable_folder_given, L"D:\\Apps"},
    {"drive_root", L"Setup.exe /D=C:\\", usable_folder_given, L"C:"},
    {"share", L"Setup.exe /D=\\\\server\\share\\Apps", usable_folder_given, L"\\\\server\\share\\Apps"},
    {"share_with_slashes", L"Setup.exe /D=//server/share", usable_folder_given, L"\\\\server\\share"},
    {"relative", L"Setup.exe /S /D=Albums\\Apps", unusable_folder_given, L"Albums\\Apps"},
    {"from_the_root", L"Setup.exe /S /D=\\Albums", unusable_folder_given, L"\\Albums"},
    {"drive_relative", L"Setup.exe /S /D=C:Albums", unusable_folder_given, L"C:Albums"},
    {"drive_alone", L"Setup.exe /D=C:", unusable_folder_given, L"C:"},
    {"empty", L"Setup.exe /S /D=", unusable_folder_given, L""},
    {"server_alone", L"Setup.exe /D=\\\\server", unusable_folder_given, L"\\\\server"},
    {"no_server", L"Setup.exe /D=\\\\\\share", unusable_folder_given, L"\\\\\\share"},
    {"device_path", L"Setup.exe /D=\\\\?\\C:\\Apps", unusable_folder_given, L"\\\\?\\C:\\Apps"},
    {"device_namespace", L"Setup.exe /D=\\\\.\\C:\\Apps", unusable_folder_given, L"\\\\.\\C:\\Apps"},
    // Only an argument of its own, outside quotes, in capitals, is the option.
    {"inside_the_program_name", L"\"C:\\x /D=C:\\Apps\\Setup.exe\" /S", no_folder_given, L""},
    {"inside_an_argument", L"Setup.exe x/D=C:\\Apps", no_folder_given, L""},
    {"small_letter", L"Setup.exe /d=C:\\Apps", no_folder_given, L""},
    {"after_a_quoted_argument", L"Setup.exe \"a b\" /D=C:\\Apps", usable_folder_given, L"C:\\Apps"},
    {"quoted", L"Setup.exe \"/D=C:\\Apps\"", unusable_folder_given, L"C:\\Apps\""},
    {"wildcard", L"Setup.exe /D=C:\\Apps\\*", unusable_folder_given, L"C:\\Apps\\*"},
    {"second_colon", L"Setup.exe /D=C:\\Apps\\a:b", unusable_folder_given, L"C:\\Apps\\a:b"},
};

class GivenFolder : public testing::TestWithParam<GivenFolderCase> {};

TEST_P(GivenFolder, ReadFromTheCommandLine)
{
    const GivenFolderCase& c = GetParam();
    static wchar_t folder[path_capacity];
    folder[0] = L'\0';
    EXPECT_EQ(folder_given_with_d(c.command_line, folder, path_capacity), c.kind);
    EXPECT_EQ(std::wstring(folder), c.folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, GivenFolder, testing::ValuesIn(given_folder_cases), case_name<GivenFolderCase>);

TEST(GivenFolder, TooLongIsUnusableAndCut)
{
    wchar_t folder[8];
    EXPECT_EQ(folder_given_with_d(L"Setup.exe /D=C:\\Applications", folder, 8), unusable_folder_given);
    EXPECT_EQ(std::wstring(folder), L"C:\\Appl");
}

struct SideFolderCase {
    const char* name;
    const wchar_t* entry;
    side_folder_kind kind;
};

const SideFolderCase side_folder_cases[] = {
    {"new", L"Vembrio Studio.setup-new-1", new_version_folder},
    {"old", L"Vembrio Studio.setup-old-12", moved_aside_folder},
    {"gone", L"Vembrio Studio.setup-gone-3", removed_folder},
    {"other_case", L"VEMBRIO STUDIO.SETUP-NEW-7", new_version_folder},
    {"the_target", L"Vembrio Studio", not_a_side_folder},
    {"no_number", L"Vembrio Studio.setup-new-", not_a_side_folder},
    {"not_a_number", L"Vembrio Studio.setup-new-1a", not_a_side_folder},
    {"other_kind", L"Vembrio Studio.setup-tmp-1", not_a_side_folder},
    {"other_target", L"Vembrio Studio2.setup-new-1", not_a_side_folder},
    {"older_setup", L"nsA1B2.tmp", not_a_side_folder},
};

class SideFolder : public testing::TestWithParam<SideFolderCase> {};

TEST_P(SideFolder, KnownByItsName)
{
    EXPECT_EQ(side_folder_of(GetParam().entry, L"Vembrio Studio"), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Cases, SideFolder, testing::ValuesIn(side_folder_cases), case_name<SideFolderCase>);

TEST(SideFolder, ComposedAfterTheTarget)
{
    wchar_t path[64];
    ASSERT_TRUE(compose_side_folder(path, 64, L"C:\\Apps\\Vembrio Studio", moved_aside_folder, 2));
    EXPECT_EQ(std::wstring(path), L"C:\\Apps\\Vembrio Studio.setup-old-2");
    EXPECT_EQ(side_folder_of(L"Vembrio Studio.setup-old-2", L"vembrio studio"), moved_aside_folder);
    EXPECT_FALSE(compose_side_folder(path, 20, L"C:\\Apps\\Vembrio Studio", new_version_folder, 1));
}

constexpr const wchar_t cleanup_prefix[] = L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q ";

struct CleanupMatchCase {
    const char* name;
    const wchar_t* command_line;
    const wchar_t* current_folder;
    const wchar_t* install_folder;
    bool matches;
};

const CleanupMatchCase cleanup_match_cases[] = {
    {"by_path", L"\"C:\\Apps\\Vembrio Studio\"", L"C:\\users\\x\\Temp\\", L"C:\\Apps\\Vembrio Studio", true},
    {"other_case", L"\"c:\\apps\\vembrio studio\"", L"C:\\", L"C:\\Apps\\Vembrio Studio", true},
    {"other_folder", L"\"C:\\Other\\Vembrio Studio\"", L"C:\\", L"C:\\Apps\\Vembrio Studio", false},
    {"folder_below", L"\"C:\\Apps\\Vembrio Studio\\runtime\"", L"C:\\", L"C:\\Apps\\Vembrio Studio", false},
    {"by_name", L"\"Vembrio Studio\"", L"C:\\100%\\", L"C:\\100%\\Vembrio Studio", true},
    {"by_name_without_backslash", L"\"Vembrio Studio\"", L"C:\\100%", L"C:\\100%\\Vembrio Studio", true},
    {"by_name_elsewhere", L"\"Vembrio Studio\"", L"D:\\100%\\", L"C:\\100%\\Vembrio Studio", false},
};

class CleanupMatch : public testing::TestWithParam<CleanupMatchCase> {};

TEST_P(CleanupMatch, TheUninstallersCommandForTheFolder)
{
    const CleanupMatchCase& c = GetParam();
    static wchar_t expected_command[path_capacity];
    static wchar_t expected_folder[path_capacity];
    std::wstring command_line = cleanup_prefix + std::wstring(c.command_line);
    EXPECT_EQ(is_cleanup_of(command_line.c_str(), c.current_folder, c.install_folder, expected_command,
                            expected_folder),
              c.matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanupMatch, testing::ValuesIn(cleanup_match_cases), case_name<CleanupMatchCase>);

TEST(CleanupMatch, AnyOtherCommandIsNot)
{
    static wchar_t expected_command[path_capacity];
    static wchar_t expected_folder[path_capacity];
    const wchar_t* folder = L"C:\\Apps\\Vembrio Studio";
    for (const wchar_t* command_line : {L"cmd.exe /d /c rmdir /s /q \"C:\\Apps\\Vembrio Studio\"", L"cmd.exe",
                                        L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q \"C:\\Apps\\Vembrio Studio\" & x"})
        EXPECT_FALSE(is_cleanup_of(command_line, L"C:\\", folder, expected_command, expected_folder))
            << testing::PrintToString(std::wstring(command_line));
}

} // namespace
