/*
 * Checks the steps from a program's own path to its interpreter. cut_install_folder shortens the
 * module path in place, using the length the system reported, form_runtime_path adds the
 * interpreter's path to that folder, and runtime_exists asks whether something is there. The first
 * two are also tested at the exact edge of path_capacity, the last one on real entries in the
 * temporary folder.
 */
#include "install_folder.h"
#include "text.h"

#include "test_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

namespace {

struct CutCase {
    const char* name;
    const wchar_t* module_path;
    bool found;
    const wchar_t* install_folder;
};

const CutCase cut_cases[] = {
    {"installed", L"D:\\Apps\\Vembrio Studio\\Vembrio Studio.exe", true, L"D:\\Apps\\Vembrio Studio"},
    {"drive_root", L"C:\\x.exe", true, L"C:"},
    {"long_path_prefix_stays", L"\\\\?\\C:\\Apps\\Vembrio Studio\\Vembrio Studio.exe", true,
     L"\\\\?\\C:\\Apps\\Vembrio Studio"},
    {"unc_share", L"\\\\server\\share\\Vembrio Studio\\Vembrio Studio.exe", true,
     L"\\\\server\\share\\Vembrio Studio"},
    {"forward_slash_is_no_separator", L"C:\\Apps/Vembrio Studio/Vembrio Studio.exe", true, L"C:"},
    {"only_forward_slashes", L"C:/Apps/x.exe", false, nullptr},
    {"no_backslash", L"x.exe", false, nullptr},
};

class CutInstallFolder : public testing::TestWithParam<CutCase> {};

TEST_P(CutInstallFolder, KeepsEverythingBeforeTheLastBackslash)
{
    const CutCase& c = GetParam();
    static wchar_t buffer[path_capacity];
    // The cut writes into the path it is given, so the literal is copied into a writable buffer
    // first.
    wcscpy(buffer, c.module_path);
    ASSERT_EQ(cut_install_folder(buffer, static_cast<unsigned long>(wcslen(buffer))), c.found);
    // Cases that are not found have a null install_folder, from which no std::wstring may be
    // built.
    if (c.found) {
        EXPECT_EQ(std::wstring(buffer), c.install_folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CutInstallFolder, testing::ValuesIn(cut_cases),
                         [](const testing::TestParamInfo<CutCase>& test_info) { return std::string(test_info.param.name); });

TEST(CutInstallFolder, FailedCallIsAFailure)
{
    static wchar_t buffer[path_capacity];
    wcscpy(buffer, L"C:\\x.exe");
    // A length of 0 is how GetModuleFileNameW reports failure; the good path in the buffer must
    // not be used then.
    EXPECT_FALSE(cut_install_folder(buffer, 0));
}

// A path of 32767 characters still fits the buffer; a result of 32768 means
// the system cut it.
TEST(CutInstallFolder, LongestPathIsAcceptedAndACutOneRefused)
{
    static wchar_t buffer[path_capacity];
    std::fill(buffer, buffer + path_capacity - 1, L'a');
    // Copies exactly 7 characters and no terminator, so the filler after the prefix stays part of
    // the path.
    wcsncpy(buffer, L"\\\\?\\C:\\", 7);
    buffer[path_capacity - 10] = L'\\';
    buffer[path_capacity - 1] = L'\0';
    ASSERT_TRUE(cut_install_folder(buffer, path_capacity - 1));
    EXPECT_EQ(wcslen(buffer), path_capacity - 10);

    // The cut ended the string here. Putting the backslash back restores the same path, so only
    // the reported length differs from the accepted call.
    buffer[path_capacity - 10] = L'\\';
    EXPECT_FALSE(cut_install_folder(buffer, path_capacity));
}

TEST(FormRuntimePath, AppendsTheInterpreterPath)
{
    static wchar_t runtime_path[path_capacity];
    ASSERT_TRUE(form_runtime_path(runtime_path, L"D:\\Apps\\Vembrio Studio"));
    EXPECT_EQ(std::wstring(runtime_path), L"D:\\Apps\\Vembrio Studio\\runtime\\pythonw.exe");
    ASSERT_TRUE(form_runtime_path(runtime_path, L"C:"));
    EXPECT_EQ(std::wstring(runtime_path), L"C:\\runtime\\pythonw.exe");
}

// "\runtime\pythonw.exe" adds 20 characters to the folder.
TEST(FormRuntimePath, RefusesAPathThatDoesNotFit)
{
    static wchar_t folder[path_capacity];
    static wchar_t runtime_path[path_capacity];
    // 32747 characters and the 20 added make 32767, which with the terminator fills the buffer of
    // 32768. One more is refused, and the output is left empty rather than cut.
    std::fill(folder, folder + path_capacity - 21, L'a');
    folder[path_capacity - 21] = L'\0';
    ASSERT_TRUE(form_runtime_path(runtime_path, folder));
    EXPECT_EQ(wcslen(runtime_path), path_capacity - 1);

    folder[path_capacity - 21] = L'a';
    folder[path_capacity - 20] = L'\0';
    EXPECT_FALSE(form_runtime_path(runtime_path, folder));
    EXPECT_EQ(runtime_path[0], L'\0');
}

// Anything at the path counts, a folder too; the file is not examined.
TEST(RuntimeExists, AnyObjectAtThePathCounts)
{
    std::wstring root = test_folder() + L"runtime-exists-" + std::to_wstring(GetCurrentProcessId());
    std::wstring file = root + L"\\pythonw.exe";
    std::wstring folder = root + L"\\folder\\pythonw.exe";
    ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root + L"\\folder").c_str(), nullptr));
    // A folder that itself bears the name pythonw.exe.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);

    EXPECT_TRUE(runtime_exists(file.c_str()));
    EXPECT_TRUE(runtime_exists(folder.c_str()));
    EXPECT_FALSE(runtime_exists((root + L"\\missing\\pythonw.exe").c_str()));
    EXPECT_FALSE(runtime_exists(L""));

    // RemoveDirectoryW takes only empty folders, so the removal goes from the inside out.
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW((root + L"\\folder").c_str());
    RemoveDirectoryW(root.c_str());
}

} // namespace
