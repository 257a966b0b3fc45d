// The setup's removals and its clean-up after a killed setup, on real
// folders in the temporary folder (under Wine in the tests).

#include "folder_rule.h"
#include "free_space.h"
#include "installed_entries.h"
#include "product_removal.h"
#include "retried_move.h"
#include "setup_log.h"
#include "shortcut_target.h"
#include "side_folder_steps.h"
#include "side_folders.h"
#include "small_files.h"
#include "tree_removal.h"

#include "test_folder.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <string>
#include <thread>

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

std::wstring read_text(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"(missing)";
    char bytes[256] = {};
    DWORD size = 0;
    ReadFile(file, bytes, sizeof bytes - 1, &size, nullptr);
    CloseHandle(file);
    return std::wstring(bytes, bytes + size);
}

FILETIME write_time(const std::wstring& path)
{
    FILETIME written = {};
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    return written;
}

void write_text(const std::wstring& path, const char* text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

// The mark a setup writes into each folder of its own beside the target.
void mark(const std::wstring& folder)
{
    write_text(folder + L"\\Vembrio Studio Setup.partial",
               "Vembrio Studio Setup writes this folder; it is removed when the setup ends.\r\n");
}

// An installation a setup moved aside, with its mark.
void make_moved_aside(const std::wstring& root)
{
    make_installation(root);
    mark(root);
}

// A whole new version as the setup writes it: the two programs, its record
// and runtime\, vembrio\ and docs\.
void make_whole_new_version(const std::wstring& root)
{
    make_installation(root);
    make_folder(root + L"\\vembrio");
    make_folder(root + L"\\docs");
    write_text(root + L"\\Installed by Vembrio Studio Setup.txt",
               "heading\r\nVembrio Studio.exe\r\nUninstall Vembrio Studio.exe\r\n"
               "Installed by Vembrio Studio Setup.txt\r\nruntime\r\nvembrio\r\ndocs\r\n");
}

class SetupSteps : public testing::Test {
protected:
    void SetUp() override
    {
        std::string test_name = testing::UnitTest::GetInstance()->current_test_info()->name();
        parent = test_folder() + L"setup-steps-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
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

// The swap: the new version's swap mark names where the installed one
// went, and goes with the list of moved entries once the new one is in place.
TEST_F(SetupSteps, MovedAsideAndRemoved)
{
    wchar_t folder[32768];
    std::wstring staging = target + L".setup-new-1";
    make_installation(target);
    make_whole_new_version(staging);
    ASSERT_TRUE(move_aside(target.c_str(), staging.c_str(), folder));
    EXPECT_EQ(std::wstring(folder), target + L".setup-old-1");
    EXPECT_FALSE(exists(target));
    EXPECT_EQ(read_text(staging + L".swap"), L"Vembrio Studio.setup-old-1");
    EXPECT_TRUE(exists(std::wstring(folder) + L"\\Vembrio Studio Setup.partial")) << "its proof";
    write_text(staging + L".moved", "a\ta\r\n");
    ASSERT_TRUE(MoveFileExW(staging.c_str(), target.c_str(), 0));
    EXPECT_TRUE(complete_swap(staging.c_str()));
    EXPECT_FALSE(exists(staging + L".swap"));
    EXPECT_FALSE(exists(staging + L".moved"));
    EXPECT_TRUE(remove_moved_aside(target.c_str(), folder));
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(exists(target + L".setup-gone-1"));
}

// A swap that failed: the installed version goes back, and the new one's
// swap mark with it, so that no later setup moves anything on its word.
TEST_F(SetupSteps, FailedSwapMovesBack)
{
    wchar_t folder[32768];
    std::wstring staging = target + L".setup-new-1";
    make_installation(target);
    make_whole_new_version(staging);
    ASSERT_TRUE(move_aside(target.c_str(), staging.c_str(), folder));
    EXPECT_TRUE(move_back(folder, target.c_str(), staging.c_str()));
    EXPECT_TRUE(exists(target + L"\\runtime\\pythonw.exe"));
    EXPECT_FALSE(exists(target + L"\\Vembrio Studio Setup.partial"));
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(exists(staging + L".swap"));
}

// A version moved aside whose rename for its removal fails is removed
// where it is, its interpreter first: cut short, it never passes for a
// whole installation, and no later setup puts it back.
TEST_F(SetupSteps, RemovalWithoutItsRenameNeverLooksWhole)
{
    std::wstring aside = target + L".setup-old-1";
    make_moved_aside(aside);
    HANDLE folder_held = CreateFileW(aside.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder_held, INVALID_HANDLE_VALUE);
    HANDLE file_held = CreateFileW((aside + L"\\runtime\\Lib\\os.py").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file_held, INVALID_HANDLE_VALUE);
    if (MoveFileExW(aside.c_str(), (target + L".probe").c_str(), 0)) {
        MoveFileExW((target + L".probe").c_str(), aside.c_str(), 0);
        CloseHandle(file_held);
        CloseHandle(folder_held);
        GTEST_SKIP() << "this Windows renames a folder held open";
    }
    EXPECT_FALSE(remove_moved_aside(target.c_str(), aside.c_str()));
    EXPECT_FALSE(exists(aside + L"\\runtime\\pythonw.exe"));
    EXPECT_TRUE(exists(aside + L"\\Vembrio Studio.exe")) << "the proof of whose folder it is";
    CloseHandle(file_held);
    CloseHandle(folder_held);
    EXPECT_TRUE(finish_killed_setup(target.c_str()));
    EXPECT_FALSE(exists(target));
    EXPECT_FALSE(exists(aside));
}

// Killed between its two renames: the version moved aside that the whole
// new version's swap mark names goes back, and every other folder of a
// setup's own goes (a removal's empty one too); look-alikes without proof
// stay.
TEST_F(SetupSteps, KilledSetupFinished)
{
    make_moved_aside(target + L".setup-old-1");
    make_moved_aside(target + L".setup-old-8");
    make_whole_new_version(target + L".setup-new-7");
    write_text(target + L".setup-new-7.swap", "Vembrio Studio.setup-old-1");
    // What a setup killed after its swap left beside the installation.
    write_text(target + L".setup-new-9.swap", "Vembrio Studio.setup-old-8");
    write_text(target + L".setup-new-9.moved", "a\ta\r\n");
    write_text(target + L".setup-old-1\\which.txt", "the one moved aside");
    make_moved_aside(target + L".setup-gone-4");
    // A version moved aside without its programs: what a managed uninstall
    // left of an installation, the record and the user's entries.
    make_folder(target + L".setup-old-10");
    mark(target + L".setup-old-10");
    write_text(target + L".setup-old-10\\Installed by Vembrio Studio Setup.txt", "heading\r\n");
    // Look-alikes with programs but without the mark.
    make_installation(target + L".setup-old-11");
    make_installation(target + L".setup-gone-12");
    make_folder(target + L".setup-new-2");
    mark(target + L".setup-new-2");
    make_file(target + L".setup-new-2\\Vembrio Studio.exe");
    make_folder(target + L".setup-new-3");
    make_file(target + L".setup-new-3\\album.vembrio");
    make_folder(target + L".setup-old-5");
    make_file(target + L".setup-old-5\\album.vembrio");
    make_folder(target + L".setup-gone-6");
    // A user's folders with a file of the mark's name but not its text, nor
    // only part of it.
    for (const wchar_t* look_alike : {L".setup-old-13", L".setup-gone-14", L".setup-new-15", L".setup-old-16"}) {
        make_folder(target + look_alike);
        write_text(target + look_alike + L"\\summer.vembrio", "album");
        write_text(target + look_alike + L"\\Vembrio Studio Setup.partial",
                   wcscmp(look_alike, L".setup-old-16") == 0
                       ? "Vembrio Studio Setup writes this folder; it is removed when the setup ends.\r\nmore"
                       : "my notes\n");
    }

    EXPECT_TRUE(finish_killed_setup(target.c_str()));
    EXPECT_TRUE(exists(target + L"\\runtime\\Lib\\os.py"));
    EXPECT_TRUE(exists(target + L"\\Vembrio Studio.exe"));
    EXPECT_EQ(read_text(target + L"\\which.txt"), L"the one moved aside");
    EXPECT_FALSE(exists(target + L"\\Vembrio Studio Setup.partial")) << "the mark went with it";
    for (const wchar_t* gone : {L".setup-old-1", L".setup-old-8", L".setup-old-10", L".setup-gone-4", L".setup-new-2",
                                L".setup-new-7", L".setup-new-7.swap", L".setup-new-9.swap", L".setup-new-9.moved"})
        EXPECT_FALSE(exists(target + gone)) << testing::PrintToString(std::wstring(gone));
    EXPECT_TRUE(exists(target + L".setup-old-11\\runtime\\pythonw.exe")) << "programs are no proof";
    EXPECT_TRUE(exists(target + L".setup-gone-12\\runtime\\pythonw.exe")) << "programs are no proof";
    EXPECT_TRUE(exists(target + L".setup-new-3\\album.vembrio"));
    EXPECT_TRUE(exists(target + L".setup-old-5\\album.vembrio"));
    EXPECT_FALSE(exists(target + L".setup-gone-6")) << "an empty one loses nothing";
    for (const wchar_t* look_alike : {L".setup-old-13", L".setup-gone-14", L".setup-new-15", L".setup-old-16"})
        EXPECT_EQ(read_text(target + look_alike + L"\\summer.vembrio"), L"album")
            << testing::PrintToString(std::wstring(look_alike));
}

// A setup killed while it wrote the mark into a folder it had just made
// leaves part of the mark, or none of its bytes, alone there: the folder is
// the setup's and goes. With anything beside it, the folder is the user's.
TEST_F(SetupSteps, PartlyWrittenMarkAloneIsTheSetups)
{
    make_installation(target);
    const char* const parts[] = {"", "Vembrio Studio Setup wri",
                                 "Vembrio Studio Setup writes this folder; it is removed when the setup ends."};
    struct side_folder {
        const wchar_t* suffix;
        const char* mark;
        bool with_users_file;
    };
    const side_folder cases[] = {
        {L".setup-new-1", parts[0], false}, {L".setup-old-2", parts[1], false}, {L".setup-gone-3", parts[2], false},
        {L".setup-new-4", parts[1], true},  {L".setup-old-5", parts[2], true},  {L".setup-gone-6", parts[0], true},
    };
    for (const side_folder& side : cases) {
        make_folder(target + side.suffix);
        write_text(target + side.suffix + L"\\Vembrio Studio Setup.partial", side.mark);
        if (side.with_users_file)
            write_text(target + side.suffix + L"\\summer.vembrio", "album");
    }

    EXPECT_TRUE(finish_killed_setup(target.c_str()));
    for (const side_folder& side : cases) {
        std::wstring folder = target + side.suffix;
        if (side.with_users_file) {
            EXPECT_EQ(read_text(folder + L"\\summer.vembrio"), L"album") << testing::PrintToString(folder);
            EXPECT_EQ(read_text(folder + L"\\Vembrio Studio Setup.partial"), std::wstring(side.mark, side.mark + strlen(side.mark)))
                << testing::PrintToString(folder);
        } else {
            EXPECT_FALSE(exists(folder)) << testing::PrintToString(folder);
        }
    }
    EXPECT_TRUE(exists(target + L"\\runtime\\pythonw.exe"));
}

TEST_F(SetupSteps, InstalledVersionStaysAndLosesAStrayMark)
{
    make_installation(target);
    mark(target);
    make_moved_aside(target + L".setup-old-1");

    EXPECT_TRUE(finish_killed_setup(target.c_str()));
    EXPECT_TRUE(exists(target + L"\\runtime\\pythonw.exe"));
    EXPECT_FALSE(exists(target + L"\\Vembrio Studio Setup.partial"));
    EXPECT_FALSE(exists(target + L".setup-old-1"));
    write_text(target + L"\\Vembrio Studio Setup.partial", "my notes\n");
    EXPECT_TRUE(finish_killed_setup(target.c_str()));
    EXPECT_EQ(read_text(target + L"\\Vembrio Studio Setup.partial"), L"my notes\n") << "the user's own file";
}

// A setup killed while it wrote the mark into the installed version, just
// before its move aside, leaves it empty among the installation's entries:
// the next update writes it whole and moves the installation aside, and a
// clean-up takes it away. A file of the mark's name with any bytes, even a
// beginning of the mark, may be the user's: it stays, and the update fails.
TEST_F(SetupSteps, EmptyMarkInTheInstallationIsTheSetups)
{
    const std::string text = "Vembrio Studio Setup writes this folder; it is removed when the setup ends.\r\n";
    // Only the empty file a kill between its making and its one write
    // leaves is the setup's; any bytes in it may be a user's.
    {
        const std::string part;
        wchar_t folder[32768];
        std::wstring staging = target + L".setup-new-1";
        make_installation(target);
        make_whole_new_version(staging);
        write_text(target + L"\\Vembrio Studio Setup.partial", part.c_str());
        ASSERT_TRUE(move_aside(target.c_str(), staging.c_str(), folder));
        EXPECT_EQ(read_text(std::wstring(folder) + L"\\Vembrio Studio Setup.partial"),
                  std::wstring(text.begin(), text.end()));
        EXPECT_TRUE(move_back(folder, target.c_str(), staging.c_str()));
        EXPECT_FALSE(exists(target + L"\\Vembrio Studio Setup.partial"));

        write_text(target + L"\\Vembrio Studio Setup.partial", part.c_str());
        EXPECT_TRUE(finish_killed_setup(target.c_str()));
        EXPECT_FALSE(exists(target + L"\\Vembrio Studio Setup.partial"));
        EXPECT_TRUE(exists(target + L"\\runtime\\pythonw.exe"));
        remove_tree(staging.c_str());
        remove_tree(target.c_str());
    }
    for (const std::string& users : {std::string("my notes\n"), text.substr(0, 24), text.substr(0, text.size() - 1),
                                     text + "more"}) {
        SCOPED_TRACE(users);
        wchar_t folder[32768];
        std::wstring staging = target + L".setup-new-1";
        make_installation(target);
        make_whole_new_version(staging);
        write_text(target + L"\\Vembrio Studio Setup.partial", users.c_str());
        EXPECT_FALSE(move_aside(target.c_str(), staging.c_str(), folder));
        EXPECT_TRUE(exists(target + L"\\runtime\\pythonw.exe"));
        EXPECT_FALSE(exists(staging + L".swap"));
        EXPECT_TRUE(finish_killed_setup(target.c_str()));
        EXPECT_EQ(read_text(target + L"\\Vembrio Studio Setup.partial"), std::wstring(users.begin(), users.end()));
        remove_tree(staging.c_str());
        remove_tree(target.c_str());
    }
}

// A version moved aside by a setup killed after its swap, left when the
// installation was uninstalled: nothing shows it was the installed one, and
// it goes; it never comes back without its key and shortcuts.
TEST_F(SetupSteps, VersionMovedAsideBeforeAnUninstallIsRemoved)
{
    make_moved_aside(target + L".setup-old-1");
    EXPECT_TRUE(finish_killed_setup(target.c_str()));
    EXPECT_FALSE(exists(target));
    EXPECT_FALSE(exists(target + L".setup-old-1"));
}

// An update over an installation with a record: the user's entries go
// into the new version with their bytes and times, one whose name the new
// version has beside it under a kept name; the old version's own entries
// (those its record names, and the new version's when it has none) stay
// behind for the removal.
TEST_F(SetupSteps, UsersEntriesMoveIntoTheNewVersion)
{
    for (bool with_record : {true, false}) {
        SCOPED_TRACE(with_record ? "with a record" : "without a record");
        make_installation(target);
        make_folder(target + L"\\vembrio");
        make_file(target + L"\\vembrio\\written_by_the_application.py");
        if (with_record)
            write_text(target + L"\\Installed by Vembrio Studio Setup.txt",
                       "heading\r\nVembrio Studio.exe\r\nruntime\r\nvembrio\r\nplugins\r\n");
        make_folder(target + L"\\plugins");
        write_text(target + L"\\summer.vembrio", "album");
        make_folder(target + L"\\Albums");
        write_text(target + L"\\Albums\\winter.vembrio", "another album");
        make_folder(target + L"\\docs");
        write_text(target + L"\\docs\\mine.txt", "the user's docs");
        FILETIME written = write_time(target + L"\\summer.vembrio");
        std::wstring staging = target + L".setup-new-1";
        make_whole_new_version(staging);

        static wchar_t kept[32768];
        ASSERT_TRUE(move_user_entries(target.c_str(), staging.c_str(), kept, 32768));
        EXPECT_EQ(read_text(staging + L"\\summer.vembrio"), L"album");
        EXPECT_EQ(read_text(staging + L"\\Albums\\winter.vembrio"), L"another album");
        // docs\ is the new version's: with a record that does not name it,
        // the old one is the user's; without one, the old version's own.
        EXPECT_EQ(read_text(staging + L"\\docs (yours)\\mine.txt"), with_record ? L"the user's docs" : L"(missing)");
        EXPECT_EQ(std::wstring(kept), with_record ? L"\"docs\" \u2192 \"docs (yours)\"\r\n" : L"");
        FILETIME moved = write_time(staging + L"\\summer.vembrio");
        EXPECT_EQ(CompareFileTime(&written, &moved), 0);
        // What stays is the old version's, and goes with it.
        EXPECT_TRUE(exists(target + L"\\vembrio\\written_by_the_application.py"));
        EXPECT_TRUE(exists(target + L"\\Vembrio Studio.exe"));
        EXPECT_EQ(exists(target + L"\\plugins"), with_record) << "an entry of the old version's own";
        EXPECT_EQ(exists(staging + L"\\plugins"), !with_record) << "counted as the user's";

        // A failed swap gives them back, and the new version's folder goes.
        // Each under its own name.
        EXPECT_TRUE(discard_new_version(target.c_str(), staging.c_str()));
        EXPECT_FALSE(exists(staging));
        EXPECT_EQ(read_text(target + L"\\summer.vembrio"), L"album");
        // (Without a record, docs\ never moved: the old version's own.)
        EXPECT_EQ(read_text(target + L"\\docs\\mine.txt"), L"the user's docs");
        EXPECT_FALSE(exists(target + L"\\docs (yours)"));
        EXPECT_TRUE(remove_tree(target.c_str()));
    }
}

// Killed after the user's entries moved into the whole new version: the
// next setup's recovery puts them back into the installation, also when
// the installed version had been moved aside.
TEST_F(SetupSteps, KilledUpdateGivesTheUsersEntriesBack)
{
    for (bool moved_aside : {false, true}) {
        SCOPED_TRACE(moved_aside ? "between the renames" : "before the swap");
        std::wstring staging = target + L".setup-new-3";
        make_whole_new_version(staging);
        write_text(staging + L"\\summer.vembrio", "album");
        make_folder(staging + L"\\docs (yours)");
        // A user's own entry of that name, and one named like a kept one.
        write_text(staging + L"\\notes (yours).txt", "notes");
        write_text(staging + L".moved",
                   "summer.vembrio\tsummer.vembrio\r\ndocs (yours)\tdocs\r\n"
                   "notes (yours).txt\tnotes (yours).txt\r\nnever moved\tnever moved\r\n");
        if (moved_aside)
            write_text(staging + L".swap", "Vembrio Studio.setup-old-1");
        if (moved_aside)
            make_moved_aside(target + L".setup-old-1");
        else
            make_installation(target);

        EXPECT_TRUE(finish_killed_setup(target.c_str()));
        EXPECT_EQ(read_text(target + L"\\summer.vembrio"), L"album");
        EXPECT_TRUE(exists(target + L"\\docs"));
        EXPECT_FALSE(exists(target + L"\\docs (yours)"));
        EXPECT_EQ(read_text(target + L"\\notes (yours).txt"), L"notes");
        EXPECT_FALSE(exists(target + L"\\never moved"));
        EXPECT_FALSE(exists(staging + L".moved"));
        EXPECT_FALSE(exists(staging + L".swap"));
        EXPECT_TRUE(exists(target + L"\\runtime\\Lib\\os.py"));
        EXPECT_FALSE(exists(staging));
        EXPECT_FALSE(exists(target + L".setup-old-1"));
        EXPECT_TRUE(remove_tree(target.c_str()));
    }
}

// A list of moved entries that cannot be read gives nothing back under a
// name it may not have had: the new version's folder keeps it.
TEST_F(SetupSteps, UnreadableListOfMovedEntriesMovesNothingBack)
{
    make_installation(target);
    std::wstring staging = target + L".setup-new-1";
    make_whole_new_version(staging);
    make_folder(staging + L"\\vembrio (yours)");
    write_text(staging + L".moved", "vembrio (yours)\tvembrio\xff\xfe\r\n");
    EXPECT_FALSE(discard_new_version(target.c_str(), staging.c_str()));
    EXPECT_TRUE(exists(staging + L"\\vembrio (yours)"));
    EXPECT_FALSE(exists(target + L"\\vembrio (yours)"));
}

// A list of thousands of moved entries, longer than any buffer of the
// setup's, with names as long as Windows takes: a failed update gives each
// back under its own name, and so does the recovery after a kill between
// the renames.
TEST_F(SetupSteps, ThousandsOfMovedEntriesGoBack)
{
    constexpr int entries = 2000;
    // Windows' longest name (which Linux below Wine takes in bytes).
    std::wstring long_name = L"album-" + std::wstring(241, L'n') + L".vembrio";
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed between the renames" : "a failed update");
        make_installation(target);
        make_folder(target + L"\\vembrio");
        make_file(target + L"\\vembrio\\__init__.py");
        write_text(target + L"\\Installed by Vembrio Studio Setup.txt", "heading\r\nruntime\r\nvembrio\r\n");
        for (int number = 0; number < entries; ++number)
            make_file(target + L"\\album-" + std::to_wstring(number) + L"-summer-holiday.vembrio");
        make_file(target + L"\\" + long_name);
        make_folder(target + L"\\docs");
        std::wstring staging = target + L".setup-new-1";
        make_whole_new_version(staging);
        static wchar_t kept[32768];
        ASSERT_TRUE(move_user_entries(target.c_str(), staging.c_str(), kept, 32768));
        ASSERT_TRUE(exists(staging + L"\\album-" + std::to_wstring(entries - 1) + L"-summer-holiday.vembrio"));
        ASSERT_TRUE(exists(staging + L"\\docs (yours)"));
        if (killed) {
            wchar_t aside[32768];
            ASSERT_TRUE(move_aside(target.c_str(), staging.c_str(), aside));
            EXPECT_TRUE(exists(std::wstring(aside) + L"\\Vembrio Studio Setup.partial")) << "its proof";
            EXPECT_TRUE(finish_killed_setup(target.c_str()));
            EXPECT_FALSE(exists(aside));
            EXPECT_FALSE(exists(target + L"\\Vembrio Studio Setup.partial"));
        } else {
            EXPECT_TRUE(discard_new_version(target.c_str(), staging.c_str()));
        }
        EXPECT_FALSE(exists(staging));
        EXPECT_FALSE(exists(staging + L".moved"));
        for (int number = 0; number < entries; ++number)
            ASSERT_TRUE(exists(target + L"\\album-" + std::to_wstring(number) + L"-summer-holiday.vembrio")) << number;
        EXPECT_TRUE(exists(target + L"\\" + long_name));
        EXPECT_TRUE(exists(target + L"\\docs"));
        EXPECT_FALSE(exists(target + L"\\docs (yours)"));
        EXPECT_TRUE(exists(target + L"\\vembrio\\__init__.py"));
        EXPECT_TRUE(remove_tree(target.c_str()));
    }
}

// A line of a damaged list whose names are no plain names moves nothing
// outside the folder: an entry under a plain name goes back under that
// name; blank lines, a byte order mark and a power cut's NUL bytes name no
// entry and keep nothing; the new version's folder goes.
TEST_F(SetupSteps, DamagedLineOfMovedEntriesMovesNothingOutside)
{
    make_installation(target);
    std::wstring staging = target + L".setup-new-1";
    make_whole_new_version(staging);
    make_folder(staging + L"\\sub");
    write_text(staging + L"\\summer.vembrio", "album");
    write_text(staging + L"\\winter.vembrio", "another album");
    write_text(staging + L"\\spring (yours).vembrio", "a third");
    write_text(staging + L"\\autumn (yours).vembrio", "a fourth");
    write_text(staging + L".moved", "\xEF\xBB\xBF" "autumn (yours).vembrio\tautumn.vembrio\r\n"
                                    "summer.vembrio\tsub\\..\\..\\..\\Desktop\\summer.vembrio\r\n"
                                    "..\\winter.vembrio\tx\r\n\r\n\nwinter.vembrio\twinter.vembrio\r\nsub\tsub\r\n"
                                    "spring (yours).vembrio\r\nnever.vembrio\tnever:x\r\n");
    // What a power cut during an append leaves: NUL bytes, then the next line.
    HANDLE list = CreateFileW((staging + L".moved").c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(list, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(list, std::string(40, '\0').c_str(), 40, &written, nullptr);
    CloseHandle(list);
    EXPECT_TRUE(discard_new_version(target.c_str(), staging.c_str()));
    EXPECT_EQ(read_text(target + L"\\summer.vembrio"), L"album");
    EXPECT_EQ(read_text(target + L"\\winter.vembrio"), L"another album");
    EXPECT_EQ(read_text(target + L"\\spring (yours).vembrio"), L"a third");
    EXPECT_EQ(read_text(target + L"\\autumn.vembrio"), L"a fourth") << "the mark before the first line";
    EXPECT_TRUE(exists(target + L"\\sub"));
    EXPECT_FALSE(exists(parent + L"\\Desktop"));
    EXPECT_FALSE(exists(staging));
    EXPECT_FALSE(exists(staging + L".moved"));
}

// The kept lines a setup's strings can hold, then how many more there are.
TEST_F(SetupSteps, KeptLinesFitTheirRoom)
{
    make_installation(target);
    write_text(target + L"\\Installed by Vembrio Studio Setup.txt", "heading\r\nVembrio Studio.exe\r\nruntime\r\n");
    std::wstring staging = target + L".setup-new-1";
    make_whole_new_version(staging);
    for (int number = 0; number < 12; ++number) {
        std::wstring name = L"docs" + std::to_wstring(number);
        make_folder(target + L"\\" + name);
        make_folder(staging + L"\\" + name);
    }
    // The new version has each of them: every one is kept beside it.
    write_text(staging + L"\\Installed by Vembrio Studio Setup.txt",
               "heading\r\nVembrio Studio.exe\r\nUninstall Vembrio Studio.exe\r\nInstalled by Vembrio Studio Setup.txt\r\n"
               "runtime\r\nvembrio\r\ndocs\r\ndocs0\r\ndocs1\r\ndocs2\r\ndocs3\r\ndocs4\r\ndocs5\r\ndocs6\r\ndocs7\r\n"
               "docs8\r\ndocs9\r\ndocs10\r\ndocs11\r\n");
    wchar_t kept[200];
    ASSERT_TRUE(move_user_entries(target.c_str(), staging.c_str(), kept, 200));
    std::wstring text = kept;
    EXPECT_LT(text.size(), 200u);
    EXPECT_EQ(text.find(L"\"docs0\" \u2192 \"docs0 (yours)\"\r\n"), 0u) << testing::PrintToString(text);
    size_t more = text.find(L"\r\n\u2026 +");
    ASSERT_NE(more, std::wstring::npos);
    EXPECT_EQ(text.substr(more).back(), L'\n');
}

// A user's entry that cannot go back keeps the folder that holds it.
TEST_F(SetupSteps, NewVersionHoldingTheUsersEntryStays)
{
    std::wstring staging = target + L".setup-new-1";
    make_whole_new_version(staging);
    write_text(staging + L"\\summer.vembrio", "album");
    EXPECT_FALSE(finish_killed_setup(target.c_str())) << "no installation to give it back to";
    EXPECT_EQ(read_text(staging + L"\\summer.vembrio"), L"album");
}

// A folder named like a new version with the programs but no record (nor
// the mark) was not made by a setup.
TEST_F(SetupSteps, WholeLookAlikeWithoutRecordIsLeftAlone)
{
    make_installation(target);
    make_installation(target + L".setup-new-1");
    make_file(target + L".setup-new-1\\album.vembrio");
    EXPECT_TRUE(finish_killed_setup(target.c_str()));
    EXPECT_TRUE(exists(target + L".setup-new-1\\album.vembrio"));
}

// What a managed uninstall finds: a whole installation, one whose removal
// was cut short, or none.
TEST_F(SetupSteps, InstallationKnownAsTheUninstallerKnowsIt)
{
    EXPECT_EQ(installation_in(target.c_str()), no_installation) << "missing";
    make_installation(target);
    EXPECT_EQ(installation_in(target.c_str()), whole_installation);
    DeleteFileW((target + L"\\runtime\\pythonw.exe").c_str());
    EXPECT_EQ(installation_in(target.c_str()), no_installation) << "no interpreter";
    write_text(target + L"\\Installed by Vembrio Studio Setup.txt", "heading\r\nruntime\r\nvembrio\r\n");
    DeleteFileW((target + L"\\Vembrio Studio.exe").c_str());
    EXPECT_EQ(installation_in(target.c_str()), installation_cut_short) << "the record and runtime\\";
    EXPECT_TRUE(remove_tree((target + L"\\runtime").c_str()));
    EXPECT_EQ(installation_in(target.c_str()), installation_cut_short) << "the record and the uninstaller";
    DeleteFileW((target + L"\\Uninstall Vembrio Studio.exe").c_str());
    make_file(target + L"\\album.vembrio");
    EXPECT_EQ(installation_in(target.c_str()), no_installation) << "the record and the user's own only";
}

// The product's entries leave by their names into a folder of the setup's,
// the user's stay with the record; with none of the user's, the record and
// the folder go too.
TEST_F(SetupSteps, ProductMovedAsideAndTheUsersEntriesKept)
{
    for (bool with_users_entries : {true, false}) {
        for (bool with_record : {true, false}) {
            SCOPED_TRACE(std::string(with_users_entries ? "with" : "without") + " the user's entries, " +
                         (with_record ? "with" : "without") + " a record");
            make_installation(target);
            make_folder(target + L"\\vembrio");
            make_folder(target + L"\\docs");
            if (with_record)
                write_text(target + L"\\Installed by Vembrio Studio Setup.txt",
                           "heading\r\nVembrio Studio.exe\r\nruntime\r\nvembrio\r\ndocs\r\n");
            if (with_users_entries) {
                write_text(target + L"\\summer.vembrio", "album");
                make_folder(target + L"\\Albums");
            }
            static wchar_t gone[32768];
            static wchar_t kept[32768];
            unsigned long kept_count = 0;
            ASSERT_EQ(move_product_aside(target.c_str(), gone, kept, 32768, &kept_count), product_moved_aside);
            EXPECT_EQ(std::wstring(gone), target + L".setup-gone-1");
            for (const wchar_t* name : {L"Vembrio Studio.exe", L"Uninstall Vembrio Studio.exe", L"runtime", L"vembrio"})
                EXPECT_TRUE(exists(std::wstring(gone) + L"\\" + name)) << testing::PrintToString(std::wstring(name));
            // docs\ is the product's only where a record names it.
            EXPECT_EQ(exists(target + L"\\docs"), !with_record);
            EXPECT_EQ(kept_count, (with_users_entries ? 2u : 0u) + (with_record ? 0u : 1u));
            if (with_users_entries) {
                EXPECT_NE(std::wstring(kept).find(L"summer.vembrio\r\n"), std::wstring::npos);
            }
            EXPECT_EQ(installation_in(target.c_str()), no_installation) << "the record says nothing is left";
            EXPECT_EQ(remove_emptied_folder(target.c_str(), gone), kept_count == 0 ? folder_removed : folder_kept);
            EXPECT_EQ(exists(target), kept_count > 0);
            if (kept_count > 0) {
                EXPECT_EQ(read_text(target + L"\\Installed by Vembrio Studio Setup.txt"),
                          std::wstring(removal_ended_heading) + L"\r\n")
                    << "kept beside them";
            }
            EXPECT_TRUE(remove_tree(gone));
            EXPECT_TRUE(remove_tree(target.c_str()));
        }
    }
}

// Once a removal has ended, the record says nothing of the product is
// left: an entry the user then makes in the product's old place is the
// user's, for a removal (nothing to remove) and an install (kept beside
// the new version's) alike. While it runs, the record says it has begun,
// so that the next finishes it whatever is left.
TEST_F(SetupSteps, RecordOfARemovalSaysWhatIsLeft)
{
    make_installation(target);
    make_folder(target + L"\\vembrio");
    write_text(target + L"\\Installed by Vembrio Studio Setup.txt", "heading\r\nruntime\r\nvembrio\r\n");
    write_text(target + L"\\summer.vembrio", "album");
    static wchar_t gone[32768];
    static wchar_t kept[32768];
    unsigned long kept_count = 0;
    ASSERT_EQ(move_product_aside(target.c_str(), gone, kept, 32768, &kept_count), product_moved_aside);
    EXPECT_TRUE(remove_tree(gone));
    make_folder(target + L"\\runtime");
    write_text(target + L"\\runtime\\my-notes.txt", "notes");
    EXPECT_EQ(installation_in(target.c_str()), no_installation);

    std::wstring staging = target + L".setup-new-1";
    make_whole_new_version(staging);
    ASSERT_TRUE(move_user_entries(target.c_str(), staging.c_str(), kept, 32768));
    EXPECT_EQ(read_text(staging + L"\\runtime (yours)\\my-notes.txt"), L"notes");
    EXPECT_EQ(read_text(staging + L"\\summer.vembrio"), L"album");
    EXPECT_EQ(std::wstring(kept), L"\"runtime\" \u2192 \"runtime (yours)\"\r\n");
    EXPECT_TRUE(discard_new_version(target.c_str(), staging.c_str()));

    // Killed after its programs moved, and their folder removed since: the
    // record alone shows that a removal has begun, with or without the key.
    write_text(target + L"\\Installed by Vembrio Studio Setup.txt",
               "Vembrio Studio Setup is removing the entries below from this folder; the next setup finishes it.\r\n"
               "runtime\r\nvembrio\r\n");
    remove_tree((target + L"\\runtime").c_str());
    EXPECT_EQ(installation_in(target.c_str()), installation_cut_short);
}

// The setup's own log inside the folder keeps it, with the record that
// says nothing of the product is left: the next install takes the folder.
TEST_F(SetupSteps, RemovalsLogInsideKeepsTheFolderForTheNextInstall)
{
    make_installation(target);
    std::wstring command_line = L"Setup.exe /UNINSTALL /S /LOG=\"" + target + L"\\uninstall.log\"";
    ASSERT_TRUE(open_setup_log(command_line.c_str()));
    static wchar_t gone[32768];
    static wchar_t kept[32768];
    unsigned long kept_count = 0;
    ASSERT_EQ(move_product_aside(target.c_str(), gone, kept, 32768, &kept_count), product_moved_aside);
    EXPECT_EQ(kept_count, 0u);
    EXPECT_EQ(remove_emptied_folder(target.c_str(), gone), folder_kept_for_log);
    close_setup_log();
    EXPECT_TRUE(exists(target + L"\\uninstall.log"));
    EXPECT_EQ(installation_in(target.c_str()), no_installation);
    EXPECT_TRUE(folder_takes_installation(target.c_str()));
    EXPECT_TRUE(remove_tree(gone));
}

// A product's entry that cannot be moved: everything moved goes back, and
// so does nothing else.
TEST_F(SetupSteps, ProductMoveHeldPutsBackWhatMoved)
{
    make_installation(target);
    make_folder(target + L"\\vembrio");
    HANDLE held = CreateFileW((target + L"\\vembrio").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    if (MoveFileExW((target + L"\\vembrio").c_str(), (parent + L"\\probe").c_str(), 0)) {
        MoveFileExW((parent + L"\\probe").c_str(), (target + L"\\vembrio").c_str(), 0);
        CloseHandle(held);
        GTEST_SKIP() << "this Windows renames a folder held open";
    }
    static wchar_t gone[32768];
    static wchar_t kept[32768];
    unsigned long kept_count = 0;
    write_text(target + L"\\Installed by Vembrio Studio Setup.txt", "heading\r\nruntime\r\nvembrio\r\n");
    std::wstring record = read_text(target + L"\\Installed by Vembrio Studio Setup.txt");
    EXPECT_EQ(move_product_aside(target.c_str(), gone, kept, 32768, &kept_count), product_left_in_place);
    EXPECT_TRUE(last_move_was_held());
    CloseHandle(held);
    EXPECT_EQ(installation_in(target.c_str()), whole_installation);
    EXPECT_EQ(read_text(target + L"\\Installed by Vembrio Studio Setup.txt"), record) << "the record as it was";
    EXPECT_FALSE(exists(target + L".setup-gone-1"));
}

// A shortcut is the product's only when it starts this installation's
// launcher, however its target is spelled.
TEST_F(SetupSteps, ShortcutKnownByWhatItStarts)
{
    make_installation(target);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const std::pair<std::wstring, bool> cases[] = {{target + L"\\Vembrio Studio.exe", true},
                                                   {parent + L"\\.\\Vembrio Studio\\VEMBRIO STUDIO.EXE", true},
                                                   {parent + L"\\Other\\Vembrio Studio.exe", false}};
    for (const auto& [link_target, starts] : cases) {
        SCOPED_TRACE(testing::PrintToString(link_target));
        IShellLinkW* link = nullptr;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                               reinterpret_cast<void**>(&link))));
        link->SetPath(link_target.c_str());
        IPersistFile* file = nullptr;
        ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
        std::wstring path = parent + L"\\Vembrio Studio.lnk";
        ASSERT_TRUE(SUCCEEDED(file->Save(path.c_str(), TRUE)));
        file->Release();
        link->Release();
        EXPECT_EQ(shortcut_target_kind(path.c_str(), (target + L"\\Vembrio Studio.exe").c_str()),
                  starts ? shortcut_starts_program : shortcut_starts_other);
    }
    std::wstring program = target + L"\\Vembrio Studio.exe";
    EXPECT_EQ(shortcut_target_kind((parent + L"\\missing.lnk").c_str(), program.c_str()), shortcut_unreadable);
    write_text(parent + L"\\damaged.lnk", "not a shell link");
    EXPECT_EQ(shortcut_target_kind((parent + L"\\damaged.lnk").c_str(), program.c_str()), shortcut_unreadable);
    CoUninitialize();
}

// The log given inside the install folder is the setup's own under any
// name it is moved to, and it can be moved while it is written.
TEST_F(SetupSteps, SetupsLogKnownWhereverItMoves)
{
    make_folder(target);
    std::wstring command_line = L"Setup.exe /S /LOG=\"" + target + L"\\setup.log\"";
    ASSERT_TRUE(open_setup_log(command_line.c_str()));
    write_setup_log(L"a line");
    make_file(target + L"\\other.log");
    EXPECT_TRUE(is_setup_log((target + L"\\setup.log").c_str()));
    EXPECT_FALSE(is_setup_log((target + L"\\other.log").c_str()));
    ASSERT_TRUE(MoveFileExW((target + L"\\setup.log").c_str(), (parent + L"\\moved.log").c_str(), 0)) << GetLastError();
    EXPECT_TRUE(is_setup_log((parent + L"\\moved.log").c_str()));
    EXPECT_TRUE(folder_takes_installation(target.c_str()) == false) << "other.log is not the setup's";
    DeleteFileW((target + L"\\other.log").c_str());
    ASSERT_TRUE(MoveFileExW((parent + L"\\moved.log").c_str(), (target + L"\\setup.log").c_str(), 0));
    EXPECT_TRUE(folder_takes_installation(target.c_str())) << "a folder empty but for the setup's log";
    close_setup_log();
    EXPECT_FALSE(is_setup_log((target + L"\\setup.log").c_str()));
    EXPECT_FALSE(folder_takes_installation(target.c_str()));
}

// A removal whose clean-up was cut short leaves its own program alone in
// the folder: that is an emptied folder, only as a plain file of its name.
TEST_F(SetupSteps, RemovalProgramLeftAloneTakesInstallation)
{
    make_folder(target);
    std::wstring leftover = target + L"\\Remove Vembrio Studio.exe";
    make_folder(leftover);
    EXPECT_FALSE(folder_takes_installation(target.c_str())) << "a folder of that name";
    RemoveDirectoryW(leftover.c_str());
    make_file(leftover);
    EXPECT_TRUE(folder_takes_installation(target.c_str()));
    make_file(target + L"\\album.vembrio");
    EXPECT_FALSE(folder_takes_installation(target.c_str())) << "beside a user's file";
}

// The space of a folder still to be made is its nearest existing folder's,
// with or without a trailing backslash; a drive that is not there has none.
TEST_F(SetupSteps, FreeSpaceOfTheNearestFolder)
{
    unsigned long long of_parent = 0, of_missing = 0, of_slashed = 0;
    ASSERT_TRUE(free_space_kib(parent.c_str(), &of_parent));
    ASSERT_TRUE(free_space_kib((target + L"\\not\\yet").c_str(), &of_missing));
    ASSERT_TRUE(free_space_kib((parent + L"\\").c_str(), &of_slashed));
    EXPECT_GT(of_parent, 0u);
    // Another program may write meanwhile: close, not equal.
    EXPECT_LT(of_missing > of_parent ? of_missing - of_parent : of_parent - of_missing, 1024u * 1024u);
    EXPECT_LT(of_slashed > of_parent ? of_slashed - of_parent : of_parent - of_slashed, 1024u * 1024u);
    unsigned long long none = 0;
    EXPECT_FALSE(free_space_kib(L"\\\\no-such-server-here\\share\\Apps", &none));
}

// A rename refused because another program holds the file is tried again
// for about 3 s: a hold that ends within that is waited out, one that
// does not fails as held. The lasting hold ends only after the rename gave
// up, so that a slow machine's tries cannot outlast it.
TEST_F(SetupSteps, RenameHeldForAMomentIsTriedAgain)
{
    for (bool held_throughout : {false, true}) {
        SCOPED_TRACE(held_throughout);
        std::wstring from = parent + L"\\held.txt";
        std::wstring to = parent + L"\\moved.txt";
        make_file(from);
        HANDLE held = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        ASSERT_FALSE(MoveFileExW(from.c_str(), to.c_str(), 0)) << "this Windows renames a file held without sharing";
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        constexpr DWORD short_hold_ms = 600;
        std::thread release;
        if (!held_throughout)
            release = std::thread([held] {
                Sleep(short_hold_ms);
                CloseHandle(held);
            });
        DWORD began = GetTickCount();
        bool moved = move_folder(from.c_str(), to.c_str());
        DWORD took = GetTickCount() - began;
        if (held_throughout) {
            EXPECT_FALSE(moved);
            EXPECT_TRUE(last_move_was_held());
            EXPECT_GE(took, 2500u);
            EXPECT_TRUE(exists(from));
            CloseHandle(held);
        } else {
            release.join();
            EXPECT_TRUE(moved);
            EXPECT_GE(took, short_hold_ms - 100);
            EXPECT_TRUE(exists(to));
        }
        DeleteFileW(from.c_str());
        DeleteFileW(to.c_str());
    }
}

} // namespace
