/*
 * Checks that format_bounded fills a wide buffer up to its capacity and no further. The tests
 * plant guard characters where nothing may be written, pass texts that just fit and texts one
 * character too long, then compare the returned length, the text and the guards.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr wchar_t guard = L'#';

TEST(FormatBounded, WritesWideTextAndUnsignedNumbers)
{
    wchar_t buffer[64];
    // 17 counts UTF-16 units: 4 up to the blank, 2 for the surrogate pair, 1 for the equals sign
    // and 10 digits.
    EXPECT_EQ(format_bounded(buffer, 64, L"%ls=%lu", L"Zo\u00eb \U0001F39E", 4294967295UL), 17);
    EXPECT_EQ(std::wstring(buffer), L"Zo\u00eb \U0001F39E=4294967295");
}

// Capacity 8 holds seven characters and the terminator.
struct FitCase {
    const wchar_t* argument;
    int expected;
    const wchar_t* expected_text;
};

// With its brackets abcde makes 7 and fits; abcdef makes 8 and leaves no place for the terminator,
// so the text comes back empty, not cut.
const FitCase fit_cases[] = {
    {L"", 2, L"<>"},
    {L"abcde", 7, L"<abcde>"},
    {L"abcdef", -1, L""},
    {L"abcdefghijklmnop", -1, L""},
};

class FormatBoundedFit : public testing::TestWithParam<FitCase> {};

TEST_P(FormatBoundedFit, NeverWritesPastCapacityAndAlwaysTerminates)
{
    const FitCase& c = GetParam();
    wchar_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), guard);
    EXPECT_EQ(format_bounded(buffer, 8, L"<%ls>", c.argument), c.expected);
    EXPECT_EQ(std::wstring(buffer), c.expected_text);
    for (size_t i = 8; i < 16; ++i)
        EXPECT_EQ(buffer[i], guard) << "written at " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatBoundedFit, testing::ValuesIn(fit_cases));

TEST(FormatBounded, NoDestinationOrNoCapacityIsRefused)
{
    EXPECT_EQ(format_bounded(nullptr, 0, L"x"), -1);
    EXPECT_EQ(format_bounded(nullptr, 16, L"x"), -1);
    wchar_t buffer[2] = {guard, guard};
    EXPECT_EQ(format_bounded(buffer, 0, L"x"), -1);
    EXPECT_EQ(buffer[0], guard);
}

TEST(FormatBounded, FillsAFullPathBuffer)
{
    static wchar_t argument[path_capacity];
    static wchar_t buffer[path_capacity + 1];
    // These letters and the two brackets make path_capacity - 1 characters, leaving one place for
    // the terminator.
    std::fill(argument, argument + path_capacity - 3, L'a');
    argument[path_capacity - 3] = L'\0';
    buffer[path_capacity] = guard;
    EXPECT_EQ(format_bounded(buffer, path_capacity, L"<%ls>", argument), static_cast<int>(path_capacity - 1));
    EXPECT_EQ(buffer[path_capacity - 1], L'\0');
    // One letter more takes the terminator's place, so the call must fail.
    argument[path_capacity - 3] = L'a';
    argument[path_capacity - 2] = L'\0';
    EXPECT_EQ(format_bounded(buffer, path_capacity, L"<%ls>", argument), -1);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer[path_capacity], guard);
}

} // namespace
