#include "file_attributes.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// What an entry's attributes say it is: a link whatever it points to, a
// folder of its own only without the reparse bit, and a missing entry
// (INVALID_FILE_ATTRIBUTES has every bit set) neither.
struct AttributesCase {
    const char* name;
    unsigned long attributes;
    bool link;
    bool plain_folder;
};

const AttributesCase attributes_cases[] = {
    {"folder", FILE_ATTRIBUTE_DIRECTORY, false, true},
    {"read_only_folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, false, true},
    {"file", FILE_ATTRIBUTE_ARCHIVE, false, false},
    {"folder_link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, true, false},
    {"file_link", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, true, false},
    {"missing", INVALID_FILE_ATTRIBUTES, false, false},
};

class EntryAttributes : public testing::TestWithParam<AttributesCase> {};

TEST_P(EntryAttributes, LinkOrFolderOfItsOwn)
{
    EXPECT_EQ(is_link(GetParam().attributes), GetParam().link);
    EXPECT_EQ(is_plain_folder(GetParam().attributes), GetParam().plain_folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryAttributes, testing::ValuesIn(attributes_cases), case_name<AttributesCase>);

} // namespace
