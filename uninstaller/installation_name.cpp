/*
 * Tests, ignoring case, whether a path ends in the product's folder name.
 */
#include "installation_name.h"

#include <wchar.h>

namespace {

constexpr const wchar_t folder_suffix[] = L"\\Vembrio Studio";
constexpr size_t folder_suffix_length = sizeof folder_suffix / sizeof folder_suffix[0] - 1;

} // namespace

bool has_installation_name(const wchar_t* install_folder)
{
    size_t length = wcslen(install_folder);
    // Asks for 16 characters, so the 15 of the suffix alone fail.
    if (length < folder_suffix_length + 1)
        return false;
    return _wcsicmp(install_folder + length - folder_suffix_length, folder_suffix) == 0;
}
