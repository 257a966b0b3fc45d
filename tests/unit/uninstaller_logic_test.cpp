#include "case_name.h"
#include "cleanup_command.h"
#include "installation_name.h"
#include "process_image.h"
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

constexpr const wchar_t cleanup_prefix[] = L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q ";

std::wstring cleanup_of(const wchar_t* target)
{
    return cleanup_prefix + (L"\"" + std::wstring(target) + L"\"");
}

// What cmd reads stays out of the command; every other folder is removed by
// its full path, on a share and behind \\?\ too, which rmdir takes.
struct CleanupCase {
    const char* name;
    const wchar_t* install_folder;
    bool by_name;
    unsigned long code;
    const wchar_t* working_folder; // by name only
    const wchar_t* target;         // what rmdir gets
};

const CleanupCase cleanup_cases[] = {
    {"plain", L"C:\\Apps\\Vembrio Studio", false, 0, nullptr, L"C:\\Apps\\Vembrio Studio"},
    {"drive_root", L"C:\\Vembrio Studio", false, 0, nullptr, L"C:\\Vembrio Studio"},
    {"blanks_and_signs", L"D:\\a & b ^c (x)\\VEMBRIO STUDIO", false, 0, nullptr, L"D:\\a & b ^c (x)\\VEMBRIO STUDIO"},
    {"unc", L"\\\\server\\share\\Vembrio Studio", false, 0, nullptr, L"\\\\server\\share\\Vembrio Studio"},
    {"long_path_prefix", L"\\\\?\\C:\\Apps\\Vembrio Studio", false, 0, nullptr, L"\\\\?\\C:\\Apps\\Vembrio Studio"},
    {"long_path_unc", L"\\\\?\\UNC\\server\\share\\Vembrio Studio", false, 0, nullptr,
     L"\\\\?\\UNC\\server\\share\\Vembrio Studio"},
    {"percent", L"C:\\100%TEMP%\\Vembrio Studio", true, 0, L"C:\\100%TEMP%\\", L"Vembrio Studio"},
    {"exclamation", L"C:\\a & b ^!x!\\vembrio studio", true, 0, L"C:\\a & b ^!x!\\", L"vembrio studio"},
    {"percent_in_drive_root", L"c:\\%x\\..\\Vembrio Studio", true, 0, L"c:\\%x\\..\\", L"Vembrio Studio"},
    {"percent_on_unc", L"\\\\server\\100%\\Vembrio Studio", true, ERROR_INVALID_NAME, nullptr, nullptr},
    {"percent_behind_prefix", L"\\\\?\\C:\\100%\\Vembrio Studio", true, ERROR_INVALID_NAME, nullptr, nullptr},
    {"percent_relative", L"UNC\\s\\%x%\\Vembrio Studio", true, ERROR_INVALID_NAME, nullptr, nullptr},
};

class CleanupCommand : public testing::TestWithParam<CleanupCase> {};

TEST_P(CleanupCommand, ComposedForTheFolder)
{
    const CleanupCase& c = GetParam();
    static wchar_t working_folder[path_capacity];
    static wchar_t command[path_capacity];
    std::fill(std::begin(working_folder), std::end(working_folder), L'#');
    ASSERT_EQ(cmd_would_expand(c.install_folder), c.by_name);
    unsigned long code = c.by_name ? compose_cleanup_by_name(working_folder, command, c.install_folder)
                                   : compose_cleanup_by_path(command, c.install_folder);
    ASSERT_EQ(code, c.code);
    if (c.code != 0)
        return;
    EXPECT_EQ(std::wstring(command), cleanup_of(c.target));
    if (c.by_name) {
        EXPECT_EQ(std::wstring(working_folder), c.working_folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanupCommand, testing::ValuesIn(cleanup_cases), case_name<CleanupCase>);

// The command line takes 32766 characters: the fixed part is 54 and the
// quotes 2, so the longest folder given by path has 32710.
TEST(CleanupCommand, LongestFolderByPathFits)
{
    static wchar_t install_folder[path_capacity];
    static wchar_t command[path_capacity];
    const size_t fixed = wcslen(cleanup_prefix) + 2;
    std::fill(install_folder, install_folder + (32766 - fixed), L'a');
    install_folder[32766 - fixed] = L'\0';
    ASSERT_EQ(compose_cleanup_by_path(command, install_folder), 0u);
    EXPECT_EQ(wcslen(command), 32766u);

    install_folder[32766 - fixed] = L'b';
    install_folder[32767 - fixed] = L'\0';
    EXPECT_EQ(compose_cleanup_by_path(command, install_folder), static_cast<unsigned long>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(std::wstring(command), L"");
}

TEST(CleanupCommand, LongestFolderByNameFits)
{
    static wchar_t install_folder[path_capacity];
    static wchar_t working_folder[path_capacity];
    static wchar_t command[path_capacity];
    wcscpy(install_folder, L"C:\\%");
    std::fill(install_folder + 4, install_folder + path_capacity - 1, L'a');
    wcscpy(install_folder + path_capacity - 16, L"\\Vembrio Studio");
    ASSERT_EQ(compose_cleanup_by_name(working_folder, command, install_folder), 0u);
    EXPECT_EQ(wcslen(working_folder), path_capacity - 15);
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

TEST(ProcessImage, FolderGivenWithPrefixOrOnAShare)
{
    EXPECT_TRUE(image_lies_in_folder(L"C:\\Apps\\Vembrio Studio\\x.exe", L"\\\\?\\C:\\Apps\\Vembrio Studio"));
    EXPECT_TRUE(image_lies_in_folder(L"\\\\server\\share\\Vembrio Studio\\x.exe",
                                     L"\\\\?\\UNC\\server\\share\\Vembrio Studio"));
    EXPECT_TRUE(image_lies_in_folder(L"\\\\?\\unc\\server\\share\\Vembrio Studio\\x.exe",
                                     L"\\\\server\\share\\Vembrio Studio"));
    EXPECT_FALSE(image_lies_in_folder(L"C:\\server\\share\\Vembrio Studio\\x.exe",
                                      L"\\\\server\\share\\Vembrio Studio"));
}

} // namespace
