#include "cleanup_command.h"
#include "installation_name.h"
#include "text.h"

#include <gtest/gtest.h>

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

struct CleanupCase {
    const wchar_t* install_folder;
    const wchar_t* working_folder;
    const wchar_t* command;
};

const CleanupCase cleanup_cases[] = {
    {L"C:\\Apps\\Vembrio Studio", L"C:\\Apps\\",
     L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q \"Vembrio Studio\""},
    {L"C:\\Vembrio Studio", L"C:\\", L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q \"Vembrio Studio\""},
    {L"D:\\Programs\\VEMBRIO STUDIO", L"D:\\Programs\\",
     L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q \"VEMBRIO STUDIO\""},
    // What the command interpreter would expand or split never reaches it.
    {L"C:\\100%TEMP%\\a & b ^!x!\\Vembrio Studio", L"C:\\100%TEMP%\\a & b ^!x!\\",
     L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q \"Vembrio Studio\""},
};

class CleanupCommand : public testing::TestWithParam<CleanupCase> {};

TEST_P(CleanupCommand, RemovesTheFolderByNameFromTheFolderThatHoldsIt)
{
    const CleanupCase& c = GetParam();
    static wchar_t working_folder[path_capacity];
    static wchar_t command[path_capacity];
    ASSERT_TRUE(compose_cleanup_command(working_folder, command, c.install_folder));
    EXPECT_EQ(std::wstring(working_folder), c.working_folder);
    EXPECT_EQ(std::wstring(command), c.command);
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanupCommand, testing::ValuesIn(cleanup_cases));

TEST(CleanupCommand, LongestInstallFolderFits)
{
    static wchar_t install_folder[path_capacity];
    static wchar_t working_folder[path_capacity];
    static wchar_t command[path_capacity];
    std::fill(install_folder, install_folder + path_capacity - 1, L'a');
    wcscpy(install_folder + path_capacity - 16, L"\\Vembrio Studio");
    ASSERT_TRUE(compose_cleanup_command(working_folder, command, install_folder));
    EXPECT_EQ(wcslen(working_folder), path_capacity - 15);
    EXPECT_EQ(std::wstring(command), L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q \"Vembrio Studio\"");
}

} // namespace
