/*
 * Checks the setup's decisions that rest on text and numbers: command line options, version order,
 * language, names of side folders and kept files, records and marks, sizes, times and path forms.
 * Most groups are a table of named cases run by one parameterized test, with plain tests beside
 * them for buffers that are too small. The paths are only text here; no test in this group creates
 * them. Functions that fill a buffer get its capacity in characters, the terminator included.
 */
#include "case_name.h"
#include "cleanup_match.h"
#include "canonical_folder.h"
#include "free_space.h"
#include "given_folder.h"
#include "installed_entries.h"
#include "log_option.h"
#include "long_path.h"
#include "setup_language.h"
#include "side_folders.h"
#include "target_folder.h"
#include "text.h"
#include "version_order.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

namespace {

// The folder is filled for an unusable one as well, with the text as typed, and stays empty only
// when nothing follows /D= or the option is absent.
struct GivenFolderCase {
    const char* name;
    const wchar_t* command_line;
    given_folder_kind kind;
    const wchar_t* folder;
};

// /D= takes everything up to the end of the line. That is why "x y " keeps its last blank, and why
// the closing quote of "/D=C:\Apps" ends up in the folder and makes it unusable. A usable folder
// comes back with backslashes for slashes and without trailing backslashes, except the one that
// belongs to a root.
const GivenFolderCase given_folder_cases[] = {
    {"none", L"\"C:\\Setup.exe\" /S", no_folder_given, L""},
    {"drive", L"\"C:\\Setup.exe\" /S /D=C:\\Apps", usable_folder_given, L"C:\\Apps"},
    {"blanks_taken_to_the_end", L"Setup.exe /D=C:\\Zo\u00eb Apps\\x y ", usable_folder_given, L"C:\\Zo\u00eb Apps\\x y "},
    {"forward_slashes", L"Setup.exe /S /D=C:/Apps/Vembrio", usable_folder_given, L"C:\\Apps\\Vembrio"},
    {"trailing_backslashes", L"Setup.exe /D=D:\\Apps\\\\", usable_folder_given, L"D:\\Apps"},
    {"drive_root", L"Setup.exe /D=C:\\", usable_folder_given, L"C:\\"},
    {"drive_root_doubled", L"Setup.exe /D=D:\\\\", usable_folder_given, L"D:\\"},
    {"drive_root_slash", L"Setup.exe /D=C:/", usable_folder_given, L"C:\\"},
    {"share_root", L"Setup.exe /D=\\\\server\\share\\", usable_folder_given, L"\\\\server\\share\\"},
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
    // Only an argument of its own, outside quotes, is the option.
    {"inside_the_program_name", L"\"C:\\x /D=C:\\Apps\\Setup.exe\" /S", no_folder_given, L""},
    {"inside_an_argument", L"Setup.exe x/D=C:\\Apps", no_folder_given, L""},
    {"small_letter", L"Setup.exe /d=C:\\Lower", usable_folder_given, L"C:\\Lower"},
    {"tab", L"Setup.exe /S /D=C:\\Ap\tps", unusable_folder_given, L"C:\\Ap\tps"},
    {"control_character", L"Setup.exe /S /D=C:\\Apps\x01", unusable_folder_given, L"C:\\Apps\x01"},
    {"after_the_log", L"Setup.exe /S /LOG=\"C:\\a b.log\" /D=C:\\Apps", usable_folder_given, L"C:\\Apps"},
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
    // The buffer is static and still holds the previous case's folder. Cases without the option
    // expect it empty, so it is cleared first.
    folder[0] = L'\0';
    EXPECT_EQ(folder_given_with_d(c.command_line, folder, path_capacity), c.kind);
    EXPECT_EQ(std::wstring(folder), c.folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, GivenFolder, testing::ValuesIn(given_folder_cases), case_name<GivenFolderCase>);

TEST(GivenFolder, TooLongIsUnusableAndCut)
{
    wchar_t folder[8];
    // Eight characters hold "C:\Appl" and the terminator. The cut text is still a well-formed
    // path, so only the returned kind tells that it must not be used.
    EXPECT_EQ(folder_given_with_d(L"Setup.exe /D=C:\\Applications", folder, 8), unusable_folder_given);
    EXPECT_EQ(std::wstring(folder), L"C:\\Appl");
}

// The order describes the offered version as seen from the installed one: newer_version means that
// the offered one is newer.
struct VersionOrderCase {
    const char* name;
    const wchar_t* offered;
    const wchar_t* installed;
    version_order order;
};

// Parts are compared as numbers, so 0.100.0 is newer than 0.25.0 although "1" sorts before "2". A
// version has one to four parts of at most 65535, and missing parts count as 0. Whatever breaks
// this form, on either side, gives unknown_version instead of a guess: 1.65536, a suffix, a blank
// or an empty part.
const VersionOrderCase version_order_cases[] = {
    {"same", L"0.25.0", L"0.25.0", same_version},
    {"numbers_not_texts", L"0.100.0", L"0.25.0", newer_version},
    {"older_by_number", L"0.9.0", L"0.25.0", older_version},
    {"older_than_the_next_major", L"0.100.0", L"1.0", older_version},
    {"missing_parts_are_0", L"1.0", L"1.0.0.0", same_version},
    {"one_number", L"2", L"1.99.99.99", newer_version},
    {"fourth_part", L"1.2.3.4", L"1.2.3", newer_version},
    {"leading_zeros", L"1.02", L"1.2", same_version},
    {"largest", L"65535.65535.65535.65535", L"65535.65535.65535.65534", newer_version},
    {"installed_too_large", L"1.0", L"1.65536", unknown_version},
    {"installed_empty", L"1.0", L"", unknown_version},
    {"installed_with_a_suffix", L"1.0", L"1.0-beta", unknown_version},
    {"installed_with_a_letter_first", L"1.0", L"v1.0", unknown_version},
    {"installed_with_five_parts", L"1.0", L"1.0.0.0.1", unknown_version},
    {"installed_ending_in_a_dot", L"1.0", L"1.0.", unknown_version},
    {"installed_with_a_blank", L"1.0", L"1.0 ", unknown_version},
    {"installed_with_two_dots", L"1.0", L"1..0", unknown_version},
    {"offered_not_a_version", L"x", L"1.0", unknown_version},
};

class VersionOrder : public testing::TestWithParam<VersionOrderCase> {};

TEST_P(VersionOrder, ComparedAsNumbers)
{
    EXPECT_EQ(order_of_versions(GetParam().offered, GetParam().installed), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionOrder, testing::ValuesIn(version_order_cases), case_name<VersionOrderCase>);

// The setup's languages, English first: German, French, Spanish, Italian,
// Brazilian Portuguese, Dutch, Polish, Japanese, Simplified Chinese.
const wchar_t* const setup_languages = L"1033 1031 1036 1034 1040 1046 1043 1045 1041 2052";

// The user's language is written in hexadecimal, while the offered list and the result use decimal
// numbers; 0x0407 is 1031.
struct SetupLanguageCase {
    const char* name;
    unsigned short user_language;
    const wchar_t* offered;
    unsigned short language;
};

// The low ten bits of a language number are the language without its country. Austrian 0x0c07 and
// German 1031 (0x0407) both have 7 there, so they match. Chinese and Portuguese need more than
// that: Taiwan's 0x0404 shares 4 with 2052 (0x0804) but is written differently, so it gets the
// first offered language unless 1028 is in the list. An empty list gives 0, and reading stops at
// the first item that is no number.
const SetupLanguageCase setup_language_cases[] = {
    {"german", 0x0407, setup_languages, 1031},
    {"austrian_german", 0x0c07, setup_languages, 1031},
    {"swiss_german", 0x0807, setup_languages, 1031},
    {"canadian_french", 0x0c0c, setup_languages, 1036},
    {"mexican_spanish", 0x080a, setup_languages, 1034},
    {"spanish_of_spain_modern_sort", 0x0c0a, setup_languages, 1034},
    {"british_english", 0x0809, setup_languages, 1033},
    {"belgian_dutch", 0x0813, setup_languages, 1043},
    {"japanese", 0x0411, setup_languages, 1041},
    {"simplified_chinese", 0x0804, setup_languages, 2052},
    {"singapore_chinese", 0x1004, setup_languages, 2052},
    {"simplified_chinese_without_a_country", 0x0004, setup_languages, 2052},
    {"taiwan_chinese", 0x0404, setup_languages, 1033},
    {"hong_kong_chinese", 0x0c04, setup_languages, 1033},
    {"macao_chinese", 0x1404, setup_languages, 1033},
    {"traditional_chinese_without_a_country", 0x7c04, setup_languages, 1033},
    {"brazilian_portuguese", 0x0416, setup_languages, 1046},
    {"portuguese_of_portugal", 0x0816, setup_languages, 1033},
    {"swedish", 0x041d, setup_languages, 1033},
    {"traditional_chinese_offered", 0x0c04, L"1033 1028 2052", 1028},
    {"first_offered_for_every_other", 0x041d, L"1031 1033", 1031},
    {"nothing_offered", 0x0407, L"", 0},
    {"list_ends_at_what_is_no_number", 0x0407, L"1033 x 1031", 1033},
};

class SetupLanguage : public testing::TestWithParam<SetupLanguageCase> {};

TEST_P(SetupLanguage, SameWrittenLanguageOrTheFirst)
{
    EXPECT_EQ(setup_language(GetParam().user_language, GetParam().offered), GetParam().language);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupLanguage, testing::ValuesIn(setup_language_cases), case_name<SetupLanguageCase>);

// The entry is a bare name as found beside the target, without a path.
struct SideFolderCase {
    const char* name;
    const wchar_t* entry;
    side_folder_kind kind;
};

// A side folder's name is the target's name, one of three known markers and then digits only.
// Letter case does not matter, but an entry such as "Vembrio Studio2.setup-new-1" belongs to
// another target and must not be taken for this one's.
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
    // What compose_side_folder writes has to be recognized again by side_folder_of, here even with
    // the target's name in another letter case.
    EXPECT_EQ(side_folder_of(L"Vembrio Studio.setup-old-2", L"vembrio studio"), moved_aside_folder);
    // The target alone has 22 characters, more than the 20 allowed here, so composing fails.
    EXPECT_FALSE(compose_side_folder(path, 20, L"C:\\Apps\\Vembrio Studio", new_version_folder, 1));
}

// The swap mark and list of moved entries beside a new version's folder.
TEST(SideFolder, FilesBesideANewVersion)
{
    // Both files belong to a numbered setup-new folder only. The same ending after a setup-old
    // folder, a name without a number or a number followed by a letter is refused below.
    for (const wchar_t* name : {L"Vembrio Studio.setup-new-1.swap", L"Vembrio Studio.setup-new-12.moved",
                                L"VEMBRIO STUDIO.SETUP-NEW-3.SWAP"})
        EXPECT_TRUE(is_side_file_of(name, L"Vembrio Studio")) << testing::PrintToString(std::wstring(name));
    for (const wchar_t* name : {L"Vembrio Studio.setup-old-1.swap", L"Vembrio Studio.setup-new-.swap",
                                L"Vembrio Studio.setup-new-1", L"Vembrio Studio.setup-new-1.txt", L".swap",
                                L"Vembrio Studio2.setup-new-1.swap", L"Vembrio Studio.setup-new-1a.moved"})
        EXPECT_FALSE(is_side_file_of(name, L"Vembrio Studio")) << testing::PrintToString(std::wstring(name));
}

// The bytes are given with a count because a file's content has no terminating NUL.
struct MarkCase {
    const char* name;
    const char* bytes;
    size_t count;
    mark_content content;
};

const char whole_mark_text[] = "Vembrio Studio Setup writes this folder; it is removed when the setup ends.\r\n";

// The whole mark has 77 bytes: 75 of text, a carriage return and a line feed. Its sizeof is 78
// because of the NUL, so "- 1" is the whole mark and "- 3" the text without its line end. Any
// shorter beginning is part_of_the_mark, as a write that stopped early would leave it. One byte
// more or one byte different is not the mark, and letter case counts.
const MarkCase mark_cases[] = {
    {"whole", whole_mark_text, sizeof whole_mark_text - 1, whole_mark},
    {"empty", "", 0, empty_mark},
    {"begun", whole_mark_text, 24, part_of_the_mark},
    {"all_but_the_line_end", whole_mark_text, sizeof whole_mark_text - 3, part_of_the_mark},
    {"all_but_the_line_feed", whole_mark_text, sizeof whole_mark_text - 2, part_of_the_mark},
    {"one_byte_more", "Vembrio Studio Setup writes this folder; it is removed when the setup ends.\r\nx",
     sizeof whole_mark_text, not_the_mark},
    {"users_notes", "my notes\n", 9, not_the_mark},
    {"other_line_end", "Vembrio Studio Setup writes this folder; it is removed when the setup ends.\n", 76,
     not_the_mark},
    {"other_letter_case", "vembrio", 7, not_the_mark},
};

class SetupMark : public testing::TestWithParam<MarkCase> {};

TEST_P(SetupMark, ToldFromAUsersFile)
{
    EXPECT_EQ(mark_content_of(GetParam().bytes, GetParam().count), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupMark, testing::ValuesIn(mark_cases), case_name<MarkCase>);

// The root is the number of leading characters that must stay, with the backslash after them when
// there is one; 0 means that no root was recognized.
struct RootCase {
    const char* name;
    const wchar_t* path;
    size_t root;
    const wchar_t* without_trailing_backslashes;
};

// "\\server\share\" counts 2 + 6 + 1 + 5 + 1 = 15, and 14 without the last backslash. Trailing
// backslashes are dropped only down to the root, so "C:\" stays whole. The device path has root 0
// and therefore loses its last backslash.
const RootCase root_cases[] = {
    {"drive", L"C:\\Apps\\", 3, L"C:\\Apps"},
    {"drive_root", L"C:\\", 3, L"C:\\"},
    {"doubled_at_the_end", L"C:\\Apps\\\\", 3, L"C:\\Apps"},
    {"share", L"\\\\server\\share\\Apps\\", 15, L"\\\\server\\share\\Apps"},
    {"share_root", L"\\\\server\\share\\", 15, L"\\\\server\\share\\"},
    {"share_without_backslash", L"\\\\server\\share", 14, L"\\\\server\\share"},
    {"long_drive", L"\\\\?\\C:\\Apps", 7, L"\\\\?\\C:\\Apps"},
    {"long_share", L"\\\\?\\UNC\\server\\share\\x", 21, L"\\\\?\\UNC\\server\\share\\x"},
    {"relative", L"Apps\\", 0, L"Apps"},
    {"device", L"\\\\.\\C:\\", 0, L"\\\\.\\C:"},
};

class Root : public testing::TestWithParam<RootCase> {};

TEST_P(Root, LengthAndTrailingBackslashes)
{
    const RootCase& c = GetParam();
    EXPECT_EQ(root_length(c.path), c.root);
    std::wstring path = c.path;
    drop_trailing_backslashes(path.data());
    // The backslashes are cut off in place by a terminator while the string object keeps its old
    // size, so the text is read again through c_str().
    EXPECT_EQ(std::wstring(path.c_str()), c.without_trailing_backslashes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Root, testing::ValuesIn(root_cases), case_name<Root::ParamType>);

TEST(ProductName, EndsTheTarget)
{
    wchar_t target[64];
    // The product name is added unless the last part below the root already is that name, in
    // whatever letter case. A longer name that merely begins or ends with it does not count.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\Apps", L"C:\\Apps\\Vembrio Studio"},
        {L"C:\\", L"C:\\Vembrio Studio"},
        {L"C:\\Apps\\vembrio studio", L"C:\\Apps\\vembrio studio"},
        {L"C:\\Apps\\Vembrio Studio2", L"C:\\Apps\\Vembrio Studio2\\Vembrio Studio"},
        {L"C:\\Apps\\My Vembrio Studio", L"C:\\Apps\\My Vembrio Studio\\Vembrio Studio"},
        // A share named like the product is still a root.
        {L"\\\\server\\Vembrio Studio", L"\\\\server\\Vembrio Studio\\Vembrio Studio"},
        {L"\\\\server\\Vembrio Studio\\", L"\\\\server\\Vembrio Studio\\Vembrio Studio"},
        {L"\\\\server\\share\\Vembrio Studio", L"\\\\server\\share\\Vembrio Studio"},
    };
    for (const auto& [folder, expected] : cases) {
        ASSERT_TRUE(end_in_product_name(folder, target, 64));
        EXPECT_EQ(std::wstring(target), expected);
    }
    // The folder has 21 characters and does not fit 20, even before the product name is added.
    EXPECT_FALSE(end_in_product_name(L"C:\\A long folder name", target, 20));
}

// The first line is a heading and each line after it names one entry. This record ends its lines
// with CR LF and the new version's with LF alone, so both line ends have to be understood.
const wchar_t record[] = L"Vembrio Studio Setup installed the entries below.\r\n"
                         L"Installed by Vembrio Studio Setup.txt\r\nruntime\r\nUninstall Vembrio Studio.exe\r\n"
                         L"vembrio\r\nVembrio Studio.exe\r\ndocs\r\n";
const wchar_t new_record[] = L"heading\nruntime\nvembrio\nplugins\n";

struct EntryCase {
    const char* name;
    const wchar_t* entry;
    bool with_record;
    bool product;
};

// The uninstaller, the record itself and the setup's mark are the product's own although no record
// here that applies to them is needed. For other names the old record decides alone when there is
// one: "plugins" is then not the product's, though the new version has it. Without an old record
// the new version's list decides, and "docs" is left to the user. Only a whole line counts, so
// "runtim" does not match "runtime".
const EntryCase entry_cases[] = {
    {"launcher", L"Vembrio Studio.exe", true, true},
    {"uninstaller_other_case", L"uninstall vembrio studio.EXE", false, true},
    {"the_record", L"Installed by Vembrio Studio Setup.txt", false, true},
    {"a_setups_mark", L"Vembrio Studio Setup.partial", true, true},
    {"named_by_the_record", L"runtime", true, true},
    {"old_entry_the_new_version_has_not", L"docs", true, true},
    {"new_entry_the_record_does_not_name", L"plugins", true, false},
    {"without_record_the_new_versions", L"plugins", false, true},
    {"without_record_an_old_entry", L"docs", false, false},
    {"users_file", L"summer.vembrio", true, false},
    {"users_folder", L"Albums", false, false},
    {"the_heading", L"Vembrio Studio Setup installed the entries below.", true, false},
    {"part_of_a_name", L"runtim", true, false},
    {"empty", L"", true, false},
};

class ProductEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(ProductEntry, FromTheRecords)
{
    const EntryCase& c = GetParam();
    // A null record stands for a folder in which no earlier setup left one.
    EXPECT_EQ(is_product_entry(c.entry, c.with_record ? record : nullptr, new_record), c.product);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProductEntry, testing::ValuesIn(entry_cases), case_name<EntryCase>);

TEST(KeptName, SaysWhose)
{
    wchar_t kept[64];
    // For a file the addition goes before the last extension, so that the kept file still opens as
    // its type. A folder's dots are no extension, and neither is the leading dot of ".config".
    // Number 1 is not written out; from 2 on it follows "yours".
    const std::tuple<const wchar_t*, bool, unsigned, const wchar_t*> cases[] = {
        {L"notes.txt", false, 1, L"notes (yours).txt"},
        {L"notes.txt", false, 3, L"notes (yours 3).txt"},
        {L"docs", true, 1, L"docs (yours)"},
        {L"docs.v2", true, 2, L"docs.v2 (yours 2)"},
        {L".config", false, 1, L".config (yours)"},
        {L"archive.tar.gz", false, 1, L"archive.tar (yours).gz"},
    };
    for (const auto& [name, folder, number, expected] : cases) {
        ASSERT_TRUE(compose_kept_name(kept, 64, name, folder, number));
        EXPECT_EQ(std::wstring(kept), expected);
    }
}

// A null log means that the command line names no log file.
struct LogOptionCase {
    const char* name;
    const wchar_t* command_line;
    const wchar_t* log;
};

// Unlike the folder option, the log option may be quoted, around its path or as a whole, and
// otherwise ends at a blank. It has to come before /D=, which takes the rest of the line: in
// "/D=C:\x /LOG=y" the log is part of the folder. A path left empty counts as no log.
const LogOptionCase log_option_cases[] = {
    {"plain", L"Setup.exe /S /LOG=C:\\x.log", L"C:\\x.log"},
    {"quoted_path", L"Setup.exe /S /LOG=\"C:\\Log files\\Zo\u00eb.log\" /D=C:\\Apps", L"C:\\Log files\\Zo\u00eb.log"},
    {"quoted_whole", L"Setup.exe \"/LOG=C:\\a b\\x.log\" /S", L"C:\\a b\\x.log"},
    {"small_letters", L"Setup.exe /log=C:\\x.log", L"C:\\x.log"},
    {"unquoted_ends_at_a_blank", L"Setup.exe /LOG=C:\\x.log /S", L"C:\\x.log"},
    {"after_a_quoted_argument", L"Setup.exe \"a /LOG=b\" /LOG=C:\\x.log", L"C:\\x.log"},
    {"none", L"Setup.exe /S", nullptr},
    {"empty", L"Setup.exe /LOG= /S", nullptr},
    {"inside_the_folder", L"Setup.exe /S /D=C:\\x /LOG=y", nullptr},
    {"inside_an_argument", L"Setup.exe x/LOG=C:\\x.log", nullptr},
    {"inside_the_program_name", L"\"C:\\a /LOG=b\\Setup.exe\" /S", nullptr},
};

class LogOption : public testing::TestWithParam<LogOptionCase> {};

TEST_P(LogOption, ReadFromTheCommandLine)
{
    const LogOptionCase& c = GetParam();
    wchar_t log[64] = L"";
    EXPECT_EQ(log_file_given(c.command_line, log, 64), c.log != nullptr);
    // The comparison is skipped for cases without a log, whose null pointer cannot become a
    // std::wstring.
    if (c.log != nullptr) {
        EXPECT_EQ(std::wstring(log), c.log);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogOption, testing::ValuesIn(log_option_cases), case_name<LogOptionCase>);

TEST(UninstallSwitch, AnArgumentOfItsOwn)
{
    // The switch has to be a whole argument. Quotes around it alone, a tab before it and small
    // letters are accepted.
    for (const wchar_t* line : {L"Setup.exe /UNINSTALL /S", L"\"C:\\a b\\Setup.exe\" /S /uninstall",
                                L"Setup.exe \"/UNINSTALL\" /S", L"Setup.exe /S\t/UNINSTALL",
                                L"Setup.exe /UNINSTALL /S /LOG=\"C:\\a b.log\" /D=C:\\Apps",
                                L"Setup.exe /LOG=\"C:\\a b.log\" /UNINSTALL"})
        EXPECT_TRUE(switch_given(line, L"/UNINSTALL")) << testing::PrintToString(std::wstring(line));
    // Not accepted are a longer word, the switch inside the program's name or another quoted
    // argument, and anything after /D=, where it belongs to the folder.
    for (const wchar_t* line : {L"Setup.exe /S", L"Setup.exe /UNINSTALLER", L"Setup.exe x/UNINSTALL",
                                L"Setup.exe /S /D=C:\\x /UNINSTALL", L"\"C:\\x /UNINSTALL\\Setup.exe\" /S",
                                L"Setup.exe \"a /UNINSTALL\""})
        EXPECT_FALSE(switch_given(line, L"/UNINSTALL")) << testing::PrintToString(std::wstring(line));
}

TEST(LogLine, LocalTimeInIso8601)
{
    wchar_t text[40];
    // The last argument is the distance from UTC in minutes, positive to the east: 60 gives +01:00
    // and -570 gives -09:30, as 570 is 9 * 60 + 30. The sign is written once and must not reach
    // the minutes.
    ASSERT_TRUE(format_local_time(text, 40, 2026, 12, 19, 7, 5, 9, 60));
    EXPECT_EQ(std::wstring(text), L"2026-12-19T07:05:09+01:00");
    ASSERT_TRUE(format_local_time(text, 40, 2027, 1, 2, 23, 59, 0, -570));
    EXPECT_EQ(std::wstring(text), L"2027-01-02T23:59:00-09:30");
    ASSERT_TRUE(format_local_time(text, 40, 2026, 6, 1, 0, 0, 0, 0));
    EXPECT_EQ(std::wstring(text), L"2026-06-01T00:00:00+00:00");
    // The text has 25 characters and needs room for 26.
    EXPECT_FALSE(format_local_time(text, 10, 2026, 6, 1, 0, 0, 0, 0));
}

TEST(SpaceText, AsTheFolderPageShowsIt)
{
    wchar_t text[32];
    // Sizes are given in KiB and shown with one decimal. 1025 is just over 1.0 M and becomes 1.1 M
    // when rounded up. The unit is chosen before rounding, so one KiB less than a G shows as
    // 1024.0 M. G is the largest unit, hence 5120.0 G.
    const std::tuple<unsigned long long, bool, const wchar_t*> cases[] = {
        {0, true, L"0.0 K"},          {77, true, L"77.0 K"},       {1023, false, L"1023.0 K"},
        {1024, true, L"1.0 M"},       {1025, true, L"1.1 M"},      {1025, false, L"1.0 M"},
        {1536, false, L"1.5 M"},      {194560, true, L"190.0 M"},  {(1ULL << 20) - 1, true, L"1024.0 M"},
        {1ULL << 20, false, L"1.0 G"}, {5ULL << 30, false, L"5120.0 G"},
    };
    for (const auto& [kib, round_up, expected] : cases) {
        ASSERT_TRUE(format_size(text, 32, kib, round_up));
        EXPECT_EQ(std::wstring(text), expected);
    }
    // "77.0 K" has six characters, which leaves no room for the terminator.
    EXPECT_FALSE(format_size(text, 6, 77, true));
}

// The common beginning of the commands in the table below; the test puts it before each case's
// removals.
constexpr const wchar_t cleanup_pause[] = L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul";

// What comes after the pause: the product's entries and then the folder
// itself, or an earlier uninstaller's removal of the folder whole.
struct CleanupMatchCase {
    const char* name;
    const wchar_t* removals;
    // Matters when the command names the folder without a path: the name is then looked up from
    // here, whether or not this ends in a backslash.
    const wchar_t* current_folder;
    const wchar_t* install_folder;
    bool matches;
};

// The last command has to remove the install folder itself, with nothing after it. Removing the
// folder whole with /s /q is accepted only as the single removal; with another one before it, it
// does not match. A folder with a percent sign is matched by its own name only, because cmd
// expands percent signs in a full path.
const CleanupMatchCase cleanup_match_cases[] = {
    {"by_path", L" & rmdir /s /q \"C:\\Apps\\Vembrio Studio\\runtime\" & rmdir \"C:\\Apps\\Vembrio Studio\"",
     L"C:\\users\\x\\Temp\\", L"C:\\Apps\\Vembrio Studio", true},
    {"nothing_but_the_folder", L" & rmdir \"C:\\Apps\\Vembrio Studio\"", L"C:\\", L"C:\\Apps\\Vembrio Studio", true},
    {"earlier_uninstaller", L" & rmdir /s /q \"C:\\Apps\\Vembrio Studio\"", L"C:\\", L"C:\\Apps\\Vembrio Studio", true},
    {"other_case", L" & del /f /q \"c:\\apps\\vembrio studio\\x\" & RMDIR \"c:\\apps\\vembrio studio\"", L"C:\\",
     L"C:\\Apps\\Vembrio Studio", true},
    {"other_folder", L" & rmdir \"C:\\Other\\Vembrio Studio\"", L"C:\\", L"C:\\Apps\\Vembrio Studio", false},
    {"folder_below", L" & rmdir \"C:\\Apps\\Vembrio Studio\\runtime\"", L"C:\\", L"C:\\Apps\\Vembrio Studio", false},
    {"earlier_with_more", L" & rmdir /s /q \"C:\\Apps\\x\" & rmdir /s /q \"C:\\Apps\\Vembrio Studio\"", L"C:\\",
     L"C:\\Apps\\Vembrio Studio", false},
    {"something_after", L" & rmdir \"C:\\Apps\\Vembrio Studio\" & x", L"C:\\", L"C:\\Apps\\Vembrio Studio", false},
    {"by_name", L" & rmdir /s /q \"Vembrio Studio\\vembrio\" & rmdir \"Vembrio Studio\"", L"C:\\100%\\",
     L"C:\\100%\\Vembrio Studio", true},
    {"by_name_without_backslash", L" & rmdir \"Vembrio Studio\"", L"C:\\100%", L"C:\\100%\\Vembrio Studio", true},
    {"by_name_elsewhere", L" & rmdir \"Vembrio Studio\"", L"D:\\100%\\", L"C:\\100%\\Vembrio Studio", false},
    // A folder too long for its full path once per entry, by its own name.
    {"by_name_plain_folder", L" & rmdir \"Vembrio Studio\"", L"C:\\Apps\\", L"C:\\Apps\\Vembrio Studio", true},
    {"by_name_plain_folder_elsewhere", L" & rmdir \"Vembrio Studio\"", L"C:\\users\\x\\Temp\\",
     L"C:\\Apps\\Vembrio Studio", false},
    {"by_path_for_a_folder_cmd_expands", L" & rmdir \"C:\\100%\\Vembrio Studio\"", L"C:\\",
     L"C:\\100%\\Vembrio Studio", false},
};

class CleanupMatch : public testing::TestWithParam<CleanupMatchCase> {};

TEST_P(CleanupMatch, TheUninstallersCommandForTheFolder)
{
    const CleanupMatchCase& c = GetParam();
    // The call gets no size for this buffer, so it is given the full path capacity.
    static wchar_t expected_folder[path_capacity];
    std::wstring command_line = cleanup_pause + std::wstring(c.removals);
    EXPECT_EQ(is_cleanup_of(command_line.c_str(), c.current_folder, c.install_folder, expected_folder), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanupMatch, testing::ValuesIn(cleanup_match_cases), case_name<CleanupMatchCase>);

TEST(CleanupMatch, AnyOtherCommandIsNot)
{
    static wchar_t expected_folder[path_capacity];
    const wchar_t* folder = L"C:\\Apps\\Vembrio Studio";
    // In turn these lack the pause, everything after cmd.exe, the removals, and the command
    // itself.
    for (const wchar_t* command_line : {L"cmd.exe /d /c rmdir \"C:\\Apps\\Vembrio Studio\"", L"cmd.exe",
                                        L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul", L"\"C:\\Apps\\Vembrio Studio\""})
        EXPECT_FALSE(is_cleanup_of(command_line, L"C:\\", folder, expected_folder))
            << testing::PrintToString(std::wstring(command_line));
}

// A line of the list of moved entries is taken only when both of its
// names are plain names in the folder: a damaged list moves nothing
// outside it.
TEST(MovedEntries, LineTakenOnlyWithTwoPlainNames)
{
    wchar_t name[300];
    wchar_t own[300];
    ASSERT_TRUE(read_moved_line(L"vembrio (yours)\tvembrio", name, own, 300));
    EXPECT_EQ(std::wstring(name), L"vembrio (yours)");
    EXPECT_EQ(std::wstring(own), L"vembrio");
    std::wstring longest(255, L'n');
    // Two names of 255 characters with a tab between them: the limit holds for each name, not for
    // the line.
    ASSERT_TRUE(read_moved_line((longest + L"\t" + longest).c_str(), name, own, 300)) << "Windows' longest name";
    EXPECT_EQ(std::wstring(own), longest);
    for (const wchar_t* line :
         {L"summer.vembrio\tsub\\..\\..\\..\\..\\..\\Desktop\\summer.vembrio", L"a\tC:\\Users\\x", L"a\t..",
          L"a\t.", L"..\ta", L"a\tb/c", L"a\t", L"\ta", L"no tab", L"", L"a\tb:stream", L"a\tb\tc", L"a\tb.",
          L"a\tb ", L"a\tb\x01", L"a\t\\\\server\\share\\b"})
        EXPECT_FALSE(read_moved_line(line, name, own, 300)) << testing::PrintToString(std::wstring(line));
    // A damaged line's entry goes back under the name it took, when plain.
    for (const auto& [line, taken] : std::initializer_list<std::pair<const wchar_t*, const wchar_t*>>{
             {L"a\tb:stream", L"a"}, {L"notes (yours).txt\t", L"notes (yours).txt"}, {L"no tab", L"no tab"},
             {L"", nullptr}, {L"\ta", nullptr}, {L"..\ta", nullptr}, {L"sub\\a\tb", nullptr}, {L"a.\tb", nullptr}}) {
        // Only the part before the tab has to be a plain name, or the whole line when there is no
        // tab. So "a\tb:stream" still gives "a", while "sub\a" or a name ending in a dot gives
        // nothing.
        bool read = read_moved_name(line, name, 300);
        EXPECT_EQ(read, taken != nullptr) << testing::PrintToString(std::wstring(line));
        // EXPECT_EQ does not stop the test, so a wrongly accepted line still gets here; the null
        // check keeps its missing name from being read.
        if (read && taken != nullptr) {
            EXPECT_EQ(std::wstring(name), taken);
        }
    }
}

// The long-path form of a full path, and back.
TEST(LongPaths, PrefixAddedAndTakenOff)
{
    wchar_t long_form[64];
    wchar_t plain[64];
    // A drive path gets "\\?\" in front. In a share's path "\\?\UNC\" takes the place of the two
    // leading backslashes, and a path already in long form stays as it is.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\Apps\\Vembrio Studio", L"\\\\?\\C:\\Apps\\Vembrio Studio"},
        {L"\\\\server\\share\\Vembrio Studio", L"\\\\?\\UNC\\server\\share\\Vembrio Studio"},
        {L"\\\\?\\C:\\Apps", L"\\\\?\\C:\\Apps"}};
    for (const auto& [path, expected] : cases) {
        ASSERT_TRUE(long_path_form(path, long_form, 64));
        EXPECT_EQ(std::wstring(long_form), expected);
        ASSERT_TRUE(plain_path_form(long_form, plain, 64));
        // The way back gives the starting path, except where that already had the prefix: it is
        // then expected without its first four characters, as "C:\Apps".
        EXPECT_EQ(std::wstring(plain), wcsncmp(path, L"\\\\?\\", 4) == 0 ? path + 4 : path);
    }
    // 70 characters cannot fit 64, with or without the prefix.
    EXPECT_FALSE(long_path_form(std::wstring(70, L'x').c_str(), long_form, 64));
}

} // namespace
