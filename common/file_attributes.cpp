/*
 * Classifies entries by attribute bits; INVALID_FILE_ATTRIBUTES has every bit set, so it is ruled
 * out before each test.
 */
#include "file_attributes.h"

#include <windows.h>

bool is_link(unsigned long attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool is_plain_folder(unsigned long attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           !is_link(attributes);
}
