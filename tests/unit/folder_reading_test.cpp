// A folder as Windows reads it, on real folders in the temporary folder
// (under Wine in the tests): the spellings of one folder are one folder for
// the setup's checks and the running check; look-alikes are not.

#include "canonical_folder.h"
#include "case_name.h"
#include "file_identity.h"
#include "folder_refusal.h"
#include "process_image.h"
#include "target_folder.h"
#include "text.h"
#include "tree_removal.h"

#include "test_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Returns the folder as canonical_folder reads it, copied out of the static buffer so that calls
// can be nested. A folder that could not be read gives "(not read)", which equals no path, so a
// comparison with the installed folder fails instead of passing on leftover text.
std::wstring canonical(const std::wstring& folder)
{
    static wchar_t text[path_capacity];
    if (!canonical_folder(folder.c_str(), text, path_capacity))
        return L"(not read)";
    return text;
}

class FolderReading : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A name of more than eight letters, so that it has a short name.
        apps = canonical(test_folder() + L"folder-reading-" + std::to_wstring(GetCurrentProcessId()) +
                         L"\\Applications");
        // Clears what an earlier run with the same process id may have left. CreateDirectoryW
        // makes only the last part of a path, so the parent is made before Applications, and
        // Applications before the product's folder. Its results are ignored, since the parent may
        // exist already.
        remove_tree(apps.c_str());
        CreateDirectoryW(apps.substr(0, apps.rfind(L'\\')).c_str(), nullptr);
        CreateDirectoryW(apps.c_str(), nullptr);
        installed = apps + L"\\Vembrio Studio";
        CreateDirectoryW(installed.c_str(), nullptr);
    }
    // Removes the parent of Applications, and so everything the suite made.
    static void TearDownTestSuite() { remove_tree(apps.substr(0, apps.rfind(L'\\')).c_str()); }

    // The folders are made once for the suite and shared by its tests, hence static. A test that
    // puts something into them takes it out again, as the others expect to find the folder as it
    // was set up.
    static std::wstring apps;
    static std::wstring installed;
};

std::wstring FolderReading::apps;
std::wstring FolderReading::installed;

// The same folder, spelled otherwise: each reads as the installed folder,
// and a program below it runs in it.
TEST_F(FolderReading, SpellingsOfOneFolder)
{
    wchar_t short_name[MAX_PATH];
    ASSERT_GT(GetShortPathNameW(installed.c_str(), short_name, MAX_PATH), 0u);
    std::wstring upper = installed;
    for (wchar_t& character : upper)
        character = static_cast<wchar_t>(towupper(character));
    // These cover a doubled backslash, "." and ".." parts, trailing backslash, dot and blanks, a
    // forward slash, the short name and another letter case. The folder "x" does not exist: the
    // ".." after it takes it away by text alone.
    const std::wstring spellings[] = {
        installed,
        apps + L"\\\\Vembrio Studio",
        apps + L"\\.\\Vembrio Studio",
        apps + L"\\Vembrio Studio\\",
        apps + L"\\Vembrio Studio.",
        apps + L"\\Vembrio Studio\\.",
        apps + L"\\Vembrio Studio  ",
        apps + L"\\x\\..\\Vembrio Studio",
        apps + L"/Vembrio Studio",
        short_name,
        upper,
    };
    for (const std::wstring& spelling : spellings) {
        SCOPED_TRACE(testing::PrintToString(spelling));
        // Letter case is ignored because the upper-case spelling need not come back in the case
        // the folder was made with.
        EXPECT_EQ(_wcsicmp(canonical(spelling).c_str(), installed.c_str()), 0) << testing::PrintToString(canonical(spelling));
        // No runtime folder is made here, so this also relies on missing parts being kept as
        // given. The check runs both ways: first an image reached through the spelling against the
        // installed folder, then an image in the installed folder against the spelled one.
        std::wstring image = canonical(canonical(spelling) + L"\\runtime\\pythonw.exe");
        EXPECT_TRUE(image_lies_in_folder(image.c_str(), canonical(installed).c_str()));
        EXPECT_TRUE(image_lies_in_folder(canonical(installed + L"\\runtime\\pythonw.exe").c_str(),
                                         canonical(spelling).c_str()));
    }
}

// A program's own image, known as a file: every spelling of the path that
// reaches it is it, a copy of it is not.
TEST_F(FolderReading, OwnImageByItsFileWhateverTheSpelling)
{
    static wchar_t own[path_capacity];
    ASSERT_GT(GetModuleFileNameW(nullptr, own, path_capacity), 0u);
    std::wstring image = installed + L"\\unit tests copy.exe";
    // The copy has the same bytes as the running program but is a file of its own, so a comparison
    // by content would wrongly take it for the own image. FALSE lets it replace an existing copy.
    ASSERT_TRUE(CopyFileW(own, image.c_str(), FALSE));
    wchar_t short_name[MAX_PATH];
    ASSERT_GT(GetShortPathNameW(own, short_name, MAX_PATH), 0u);
    std::wstring path = own;
    size_t last = path.rfind(L'\\');
    std::wstring upper = path;
    for (wchar_t& character : upper)
        character = static_cast<wchar_t>(towupper(character));
    const std::wstring spellings[] = {path, short_name, upper, path.substr(0, last) + L"\\" + path.substr(last),
                                      path.substr(0, last) + L"\\.\\" + path.substr(last + 1)};
    for (const std::wstring& spelling : spellings) {
        SCOPED_TRACE(testing::PrintToString(spelling));
        EXPECT_TRUE(is_own_image(spelling.c_str()));
    }
    EXPECT_FALSE(is_own_image(image.c_str()));
    // The folder that holds the image and a path with no file behind it are answered with false as
    // well, not treated as errors.
    EXPECT_FALSE(is_own_image(path.substr(0, last).c_str()));
    EXPECT_FALSE(is_own_image((installed + L"\\missing.exe").c_str()));
    DeleteFileW(image.c_str());
}

TEST_F(FolderReading, FoldersThatOnlyLookAlike)
{
    const std::wstring look_alikes[] = {
        apps + L"\\Vembrio Studio2",
        apps + L"\\Vembrio Studio (old)",
        apps + L"\\Vembrio",
        apps,
        apps + L"\\.Vembrio Studio",
    };
    for (const std::wstring& look_alike : look_alikes) {
        SCOPED_TRACE(testing::PrintToString(look_alike));
        EXPECT_NE(_wcsicmp(canonical(look_alike).c_str(), installed.c_str()), 0);
        std::wstring image = canonical(look_alike + L"\\pythonw.exe");
        if (look_alike != apps) {
            // The text of "...\Vembrio Studio2\pythonw.exe" begins with the whole installed path,
            // so a bare prefix comparison would accept it. The folder has to end at a backslash in
            // the image's path.
            EXPECT_FALSE(image_lies_in_folder(image.c_str(), canonical(installed).c_str()));
        }
    }
}

TEST_F(FolderReading, MissingPartKeptAsGiven)
{
    // "New" is cancelled by the ".." after it, and "Later" stays although it does not exist. A
    // drive root keeps its backslash, because "C:" alone would mean the current folder on that
    // drive.
    EXPECT_EQ(canonical(apps + L"\\New\\..\\Later\\Vembrio Studio"), apps + L"\\Later\\Vembrio Studio");
    EXPECT_EQ(canonical(L"C:\\"), L"C:\\");
}

// For a refused folder, target holds the given text unchanged, so the function fills its output in
// both outcomes.
struct TargetCase {
    const char* name;
    const wchar_t* given;
    target_folder_kind kind;
    const wchar_t* target;
};

// Folders in C:\ that need not exist: what the files land in, or the
// refusal. (Their room: a payload of 40 characters.)
const TargetCase target_cases[] = {
    {"plain", L"C:\\Apps", usable_target, L"C:\\Apps\\Vembrio Studio"},
    {"doubled_backslash", L"C:\\\\Apps", usable_target, L"C:\\Apps\\Vembrio Studio"},
    {"dot", L"C:\\Apps\\.", usable_target, L"C:\\Apps\\Vembrio Studio"},
    {"trailing_dot", L"C:\\Apps.", usable_target, L"C:\\Apps\\Vembrio Studio"},
    {"trailing_blanks", L"C:\\Apps  ", usable_target, L"C:\\Apps\\Vembrio Studio"},
    {"dot_dot", L"C:\\Apps\\..\\..\\Windows", usable_target, L"C:\\Windows\\Vembrio Studio"},
    {"product_name_with_dot", L"C:\\Apps\\Vembrio Studio.", usable_target, L"C:\\Apps\\Vembrio Studio"},
    {"product_name_and_dot", L"C:\\Apps\\Vembrio Studio\\.", usable_target, L"C:\\Apps\\Vembrio Studio"},
    {"product_name_other_case", L"C:\\Apps\\VEMBRIO STUDIO", usable_target, L"C:\\Apps\\VEMBRIO STUDIO"},
    {"drive_root", L"C:\\", usable_target, L"C:\\Vembrio Studio"},
    {"drive_root_doubled", L"C:\\\\", usable_target, L"C:\\Vembrio Studio"},
    {"drive_root_slash", L"C:/", usable_target, L"C:\\Vembrio Studio"},
    {"share_root", L"\\\\server\\share\\", usable_target, L"\\\\server\\share\\Vembrio Studio"},
    {"share_named_like_the_product", L"\\\\server\\Vembrio Studio", usable_target,
     L"\\\\server\\Vembrio Studio\\Vembrio Studio"},
    {"forward_slashes", L"C:/Apps/x", usable_target, L"C:\\Apps\\x\\Vembrio Studio"},
    {"share", L"\\\\server\\share\\Apps", usable_target, L"\\\\server\\share\\Apps\\Vembrio Studio"},
    {"tab", L"C:\\Ap\tps", unusable_target, L"C:\\Ap\tps"},
    {"line_feed", L"C:\\Apps\n", unusable_target, L"C:\\Apps\n"},
    {"relative", L"Apps", unusable_target, L"Apps"},
    {"drive_relative", L"C:Apps", unusable_target, L"C:Apps"},
    {"from_the_root", L"\\Apps", unusable_target, L"\\Apps"},
    {"device", L"\\\\?\\C:\\Apps", unusable_target, L"\\\\?\\C:\\Apps"},
    {"wildcard", L"C:\\Apps\\*", unusable_target, L"C:\\Apps\\*"},
};

class TargetFolder : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetFolder, ReadAsWindowsReadsIt)
{
    const TargetCase& c = GetParam();
    static wchar_t target[path_capacity];
    EXPECT_EQ(read_target_folder(c.given, 40, target, path_capacity), c.kind);
    // Case is ignored because a folder that exists, such as C:\Windows, may be read back in the
    // case it has on the disk.
    EXPECT_EQ(_wcsicmp(target, c.target), 0) << testing::PrintToString(std::wstring(target));
}

// The case names become part of the test names, so within a table they must be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, TargetFolder, testing::ValuesIn(target_cases), case_name<TargetCase>);

// The deepest file, in the new version's folder beside the target, within
// MAX_PATH: one character more is refused before anything is written.
TEST(TargetFolder, TooLongForThePayload)
{
    static wchar_t target[path_capacity];
    size_t room = 40;
    size_t longest = longest_target(room);
    EXPECT_EQ(longest, 259u - 17u - 1u - 40u);
    // 3 is the length of "C:\" and 15 that of "\Vembrio Studio". With a room of 40 the longest
    // target has 201 characters, so the middle part gets 183 letters and the path needs no product
    // name added.
    std::wstring fits = L"C:\\" + std::wstring(longest - 3 - 15, L'a') + L"\\Vembrio Studio";
    ASSERT_EQ(fits.size(), longest);
    EXPECT_EQ(read_target_folder(fits.c_str(), room, target, path_capacity), usable_target);
    std::wstring longer = L"C:\\" + std::wstring(longest - 3 - 15 + 1, L'a') + L"\\Vembrio Studio";
    EXPECT_EQ(read_target_folder(longer.c_str(), room, target, path_capacity), too_long_target);
    EXPECT_EQ(std::wstring(target), longer);
    // 259 - 17 - 1 leaves 241, less than 300; the result is 0 and not a difference wrapped around
    // to a huge unsigned number.
    EXPECT_EQ(longest_target(300), 0u);
    // The payload tool's room, 224: the shortest install folder still takes
    // it, one character more and none does.
    EXPECT_EQ(read_target_folder(L"C:\\Vembrio Studio", 224, target, path_capacity), usable_target);
    // 241 - 224 = 17 is exactly the length of "C:\Vembrio Studio"; a room of 225 leaves 16.
    EXPECT_EQ(read_target_folder(L"C:\\Vembrio Studio", 225, target, path_capacity), too_long_target);
}

} // namespace

namespace {

// The character is filled only for refusal_character and is empty for the other reasons. A
// forbidden character is reported before incompleteness: "Ap<ps" is relative too, but names "<".
// The colon of "C:Apps" stands where a drive's colon belongs, so that folder is merely incomplete.
struct RefusalCase {
    const char* name;
    const wchar_t* given;
    folder_refusal reason;
    const wchar_t* character;
};

// Why a folder is refused, as its box says.
const RefusalCase refusal_cases[] = {
    {"bar", L"C:\\Ap|ps", refusal_character, L"|"},
    {"quote", L"C:\\\"Quoted\"", refusal_character, L"\""},
    {"star", L"C:\\Apps\\*", refusal_character, L"*"},
    {"second_colon", L"C:\\Apps:x", refusal_character, L":"},
    {"colon_in_relative", L"Apps:x", refusal_character, L":"},
    {"character_in_relative", L"Ap<ps", refusal_character, L"<"},
    {"tab", L"C:\\Tab\tbed", refusal_invisible, L""},
    {"line_feed_before_bar", L"C:\\A\n|", refusal_invisible, L""},
    {"relative", L"Apps", refusal_incomplete, L""},
    {"drive_relative", L"C:Apps", refusal_incomplete, L""},
    {"from_the_root", L"\\Apps", refusal_incomplete, L""},
    {"server_alone", L"\\\\server", refusal_incomplete, L""},
    {"empty", L"", refusal_incomplete, L""},
    {"device", L"\\\\?\\C:\\Apps", refusal_other, L""},
    {"device_dot", L"\\\\.\\C:\\Apps", refusal_other, L""},
};

class FolderRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(FolderRefusal, NamesTheCause)
{
    const RefusalCase& c = GetParam();
    // Filled with junk and left without a terminator, so the function has to write one whatever
    // the reason; the comparison below reads up to it.
    wchar_t character[2] = {L'x', L'x'};
    EXPECT_EQ(folder_refusal_reason(c.given, character), c.reason);
    EXPECT_EQ(std::wstring(character), c.character);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderRefusal, testing::ValuesIn(refusal_cases), case_name<RefusalCase>);

} // namespace
