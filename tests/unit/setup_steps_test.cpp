// The setup's removals and its clean-up after a killed setup, on real
// folders in the temporary folder (under Wine in the tests).

#include "side_folder_steps.h"
#include "side_folders.h"
#include "tree_removal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void make_file(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(file, "x", 1, &written, nullptr);
    CloseHandle(file);
}

void make_folder(const std::wstring& path)
{
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
}

// A folder of the two programs, runtime\ and a read-only file deep down.
void make_installation(const std::wstring& root)
{
    make_folder(root);
    make_file(root + L"\\Vembrio Studio.exe");
    make_file(root + L"\\Uninstall Vembrio Studio.exe");
    make_folder(root + L"\\runtime");
    make_file(root + L"\\runtime\\pythonw.exe");
    make_folder(root + L"\\runtime\\Lib");
    make_folder(root + L"\\runtime\\Lib\\empty");
    make_file(root + L"\\runtime\\Lib\\os.py", FILE_ATTRIBUTE_READONLY);
}

class SetupSteps : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temporary[MAX_PATH];
        GetTempPathW(MAX_PATH, temporary);
        std::string test_name = testing::UnitTest::GetInstance()->current_test_info()->name();
        parent = std::wstring(temporary) + L"setup-steps-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::wstring(test_name.begin(), test_name.end());
        remove_tree(parent.c_str());
        make_folder(parent);
        target = parent + L"\\Vembrio Studio";
    }

    void TearDown() override { remove_tree(parent.c_str()); }

    std::wstring parent;
    std::wstring target;
};

TEST_F(SetupSteps, TreeRemovedWhole)
{
    make_installation(target);
    EXPECT_TRUE(remove_tree(target.c_str()));
    EXPECT_FALSE(exists(target));
    EXPECT_TRUE(remove_tree(target.c_str())) << "a folder that is not there counts as removed";
}

// A file that cannot be deleted keeps its folders, and the programs that
// show whose folder it is; all else goes.
TEST_F(SetupSteps, WhatCannotBeRemovedKeepsTheProgramsBesideIt)
{
    make_installation(target);
    make_folder(target + L"\\vembrio");
    make_file(target + L"\\vembrio\\held.py");
    make_file(target + L"\\vembrio\\other.py");
    HANDLE held = CreateFileW((target + L"\\vembrio\\held.py").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_FALSE(remove_tree(target.c_str()));
    EXPECT_TRUE(exists(target + L"\\vembrio\\held.py"));
    EXPECT_TRUE(exists(target + L"\\Vembrio Studio.exe"));
    EXPECT_TRUE(exists(target + L"\\Uninstall Vembrio Studio.exe"));
    EXPECT_FALSE(exists(target + L"\\vembrio\\other.py"));
    EXPECT_FALSE(exists(target + L"\\runtime"));

    CloseHandle(held);
    EXPECT_TRUE(remove_tree(target.c_str()));
    EXPECT_FALSE(exists(target));
}

TEST_F(SetupSteps, NewVersionFolderCarriesTheMark)
{
    wchar_t folder[32768];
    make_folder(target + L".setup-new-1");
    ASSERT_TRUE(make_new_version_folder(target.c_str(), folder));
    EXPECT_EQ(std::wstring(folder), target + L".setup-new-2");
    EXPECT_TRUE(exists(std::wstring(folder) + L"\\Vembrio Studio Setup.partial"));
}

TEST_F(SetupSteps, MovedAsideAndRemoved)
{
    wchar_t folder[32768];
    make_installation(target);
    ASSERT_TRUE(move_aside(target.c_str(), folder));
    EXPECT_EQ(std::wstring(folder), target + L".setup-old-1");
    EXPECT_FALSE(exists(target));
    EXPECT_TRUE(remove_moved_aside(target.c_str(), folder));
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(exists(target + L".setup-gone-1"));
}

// Killed between its two renames: the version moved aside goes back, and
// every other folder of a setup's own goes; look-alikes without proof stay.
TEST_F(SetupSteps, KilledSetupFinished)
{
    make_installation(target + L".setup-old-1");
    make_installation(target + L".setup-gone-4");
    make_folder(target + L".setup-new-2");
    make_file(target + L".setup-new-2\\Vembrio Studio Setup.partial");
    make_file(target + L".setup-new-2\\Vembrio Studio.exe");
    make_folder(target + L".setup-new-3");
    make_file(target + L".setup-new-3\\album.vembrio");
    make_folder(target + L".setup-old-5");
    make_file(target + L".setup-old-5\\album.vembrio");
    make_folder(target + L".setup-gone-6");

    EXPECT_TRUE(finish_killed_setup(target.c_str()));
    EXPECT_TRUE(exists(target + L"\\runtime\\Lib\\os.py"));
    EXPECT_TRUE(exists(target + L"\\Vembrio Studio.exe"));
    for (const wchar_t* gone : {L".setup-old-1", L".setup-gone-4", L".setup-new-2"})
        EXPECT_FALSE(exists(target + gone)) << testing::PrintToString(std::wstring(gone));
    EXPECT_TRUE(exists(target + L".setup-new-3\\album.vembrio"));
    EXPECT_TRUE(exists(target + L".setup-old-5\\album.vembrio"));
    EXPECT_TRUE(exists(target + L".setup-gone-6"));
}

TEST_F(SetupSteps, InstalledVersionStaysAndLosesAStrayMark)
{
    make_installation(target);
    make_file(target + L"\\Vembrio Studio Setup.partial");
    make_installation(target + L".setup-old-1");

    EXPECT_TRUE(finish_killed_setup(target.c_str()));
    EXPECT_TRUE(exists(target + L"\\runtime\\pythonw.exe"));
    EXPECT_FALSE(exists(target + L"\\Vembrio Studio Setup.partial"));
    EXPECT_FALSE(exists(target + L".setup-old-1"));
}

} // namespace
