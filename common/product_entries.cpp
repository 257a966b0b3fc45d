#include "product_entries.h"

#include <wchar.h>

namespace {

constexpr const wchar_t* const program_files[] = {L"Uninstall Vembrio Studio.exe", L"Vembrio Studio.exe"};
// Written first into a new version and removed before it is swapped in; one
// left in the folder is the setup's all the same.
constexpr const wchar_t setup_mark_file[] = L"Vembrio Studio Setup.partial";
// What counts as named without a record: the heading line is not a name.
constexpr const wchar_t default_record[] = L"\nruntime\nvembrio\n";

// Whether a line after the record's first names `name`; a line's CR is not
// part of the name.
bool names_entry(const wchar_t* record, const wchar_t* name)
{
    size_t name_length = wcslen(name);
    for (const wchar_t* line = wcschr(record, L'\n'); line != nullptr && name_length > 0;) {
        ++line;
        const wchar_t* line_end = wcschr(line, L'\n');
        size_t length = line_end == nullptr ? wcslen(line) : static_cast<size_t>(line_end - line);
        if (length > 0 && line[length - 1] == L'\r')
            --length;
        if (length == name_length && _wcsnicmp(line, name, length) == 0)
            return true;
        line = line_end;
    }
    return false;
}

} // namespace

entry_pass entry_pass_of(const wchar_t* name, const wchar_t* record)
{
    for (const wchar_t* program : program_files) {
        if (_wcsicmp(name, program) == 0)
            return programs_pass;
    }
    if (_wcsicmp(name, installed_record_file) == 0)
        return record_pass;
    if (_wcsicmp(name, setup_mark_file) == 0 || names_entry(record != nullptr ? record : default_record, name))
        return named_pass;
    return kept_entry;
}
