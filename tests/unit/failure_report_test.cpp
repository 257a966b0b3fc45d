#include "failure_report.h"
#include "text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

namespace {

const wchar_t lead[] = L"Vembrio Studio could not be started.";

// The buffer starts full of junk, so that a text the system does not have
// shows as empty only if the buffer was cleared.
std::wstring system_text(unsigned long code)
{
    wchar_t text[system_text_capacity];
    std::fill(std::begin(text), std::end(text), L'#');
    read_system_text(text, code);
    return text;
}

std::wstring report(const wchar_t* system, unsigned long code)
{
    static wchar_t text[report_capacity];
    EXPECT_GE(compose_failure_report(text, report_capacity, lead, system, code), 0);
    return text;
}

TEST(FailureReport, SystemTextThenTheCodeOnItsOwnLine)
{
    std::wstring text = system_text(ERROR_FILE_NOT_FOUND);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
    EXPECT_EQ(report(text.c_str(), ERROR_FILE_NOT_FOUND),
              L"Vembrio Studio could not be started.\n\n" + text + L"(Windows error 2)");
}

TEST(FailureReport, CodeZeroHasItsSystemText)
{
    std::wstring text = system_text(0);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(report(text.c_str(), 0), L"Vembrio Studio could not be started.\n\n" + text + L"(Windows error 0)");
}

// Neither code has a system text: the code follows the blank line directly.
TEST(FailureReport, CodeWithoutSystemText)
{
    EXPECT_EQ(system_text(0xFFFFFFFFUL), L"");
    EXPECT_EQ(report(L"", 0xFFFFFFFFUL), L"Vembrio Studio could not be started.\n\n(Windows error 4294967295)");
    EXPECT_EQ(system_text(0x20001234UL), L"");
    EXPECT_EQ(report(L"", 0x20001234UL), L"Vembrio Studio could not be started.\n\n(Windows error 536875572)");
}

TEST(FailureReport, TopBitCodeIsUnsigned)
{
    EXPECT_EQ(report(L"x\r\n", 0x80070002UL), L"Vembrio Studio could not be started.\n\nx\r\n(Windows error 2147942402)");
}

// The longest lead, which names a folder of the path capacity, the longest
// system text and the longest code still fit the report, whole.
TEST(FailureReport, LongestTextsFit)
{
    static wchar_t longest_lead[lead_capacity];
    std::wstring folder(path_capacity - 1, L'f');
    ASSERT_GE(format_bounded(longest_lead, lead_capacity,
                             L"The folder \"%ls\" could not be deleted. Please delete it yourself.", folder.c_str()),
              0);
    std::wstring system(system_text_capacity - 1, L's');
    static wchar_t text[report_capacity];
    std::wstring expected = std::wstring(longest_lead) + L"\n\n" + system + L"(Windows error 4294967295)";
    EXPECT_EQ(compose_failure_report(text, report_capacity, longest_lead, system.c_str(), 0xFFFFFFFFUL),
              static_cast<int>(expected.size()));
    EXPECT_EQ(std::wstring(text), expected);
}

} // namespace
