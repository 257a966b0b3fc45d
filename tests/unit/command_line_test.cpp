/*
 * Checks how the raw command line is split into program name and tail, and how a start's window
 * state is chosen. Table cases run command_line_tail on whole lines and compare both the address
 * and the text of the result. Separate tests cover a null line and show_state's use of the startup
 * flags.
 */
#include "command_line.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

struct TailCase {
    const char* name;
    const wchar_t* raw;
    const wchar_t* tail;
};

const TailCase tail_cases[] = {
    {"quoted_name_then_arguments", L"\"C:\\Apps\\Vembrio Studio\\Vembrio Studio.exe\" a \"b c\"", L"a \"b c\""},
    {"tab_after_name", L"app.exe\tx", L"x"},
    {"name_only", L"app.exe", L""},
    {"name_and_trailing_blanks", L"app.exe \t ", L""},
    {"unbalanced_quote_swallows_line", L"\"C:\\Apps\\Vembrio Studio.exe a b", L""},
    {"quotes_toggle_twice_inside_name", L"\"C:\\x\"y z", L"z"},
    {"backslash_escapes_nothing", L"\"C:\\a\\\"b c", L"c"},
    {"tab_inside_quotes_is_part_of_name", L"\"a\tb\" c", L"c"},
    {"control_characters_are_blanks", L"app.exe\x01\x1f x", L"x"},
    {"tail_kept_as_typed", L"app.exe   -x  \"y  z\" a\\\"b  ", L"-x  \"y  z\" a\\\"b  "},
    {"non_ascii_name_and_tail", L"Zo\u00eb.exe \U0001F39E", L"\U0001F39E"},
    {"blank_first_means_empty_name", L"  app.exe x", L"app.exe x"},
    {"empty_line", L"", L""},
};

class CommandLineTail : public testing::TestWithParam<TailCase> {};

// The tail is no copy: it points at the rest of the raw line, or at its end.
TEST_P(CommandLineTail, PointsIntoTheRawLine)
{
    const TailCase& c = GetParam();
    // The expected address is counted back from the end of the line, which works because every
    // tail in the table is a suffix of its line. For "app.exe\tx" that is 9 - 1 = 8 characters in;
    // an empty tail gives the terminating NUL.
    EXPECT_EQ(command_line_tail(c.raw), c.raw + wcslen(c.raw) - wcslen(c.tail));
    EXPECT_EQ(std::wstring(command_line_tail(c.raw)), std::wstring(c.tail));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTail, testing::ValuesIn(tail_cases),
                         [](const testing::TestParamInfo<TailCase>& test_info) { return std::string(test_info.param.name); });

TEST(CommandLineTail, AbsentLineGivesEmptyTail)
{
    const wchar_t* tail = command_line_tail(nullptr);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(std::wstring(tail), L"");
}

TEST(ShowState, UsesTheValueOnlyWhenTheFlagIsSet)
{
    // Without STARTF_USESHOWWINDOW the value is ignored, even when other flags are set.
    EXPECT_EQ(show_state(0, SW_SHOWMINIMIZED), SW_SHOWDEFAULT);
    EXPECT_EQ(show_state(STARTF_USESHOWWINDOW, SW_SHOWMINIMIZED), SW_SHOWMINIMIZED);
    EXPECT_EQ(show_state(STARTF_USESHOWWINDOW, SW_HIDE), SW_HIDE);
    EXPECT_EQ(show_state(STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK, SW_MAXIMIZE), SW_MAXIMIZE);
    EXPECT_EQ(show_state(STARTF_FORCEOFFFEEDBACK, SW_MAXIMIZE), SW_SHOWDEFAULT);
}

} // namespace
