/*
 * Sorts the top-level names of an install folder into the product's and the user's. A record is
 * one text, a heading and then the names; is_product_entry adds the fixed names to it, and
 * entry_pass_of turns the answer into the pass that removes the entry. read_record composes its
 * path in a static buffer, so two calls must not overlap.
 */
#include "product_entries.h"

#include "text.h"
#include "text_file.h"

#include <wchar.h>

namespace {

// Room for the record's path, which a folder of the path capacity fills.
wchar_t record_path[path_capacity];

} // namespace

bool record_names(const wchar_t* record, const wchar_t* name)
{
    size_t name_length = wcslen(name);
    // Starting at the first line feed skips the heading; a text without one names nothing.
    const wchar_t* line = wcschr(record, L'\n');
    while (line != nullptr) {
        ++line;
        const wchar_t* line_end = wcschr(line, L'\n');
        size_t length = line_end == nullptr ? wcslen(line) : static_cast<size_t>(line_end - line);
        if (length > 0 && line[length - 1] == L'\r')
            --length;
        // Equal lengths are required first, so a line "runtime2" does not name "runtime".
        if (length == name_length && name_length > 0 && _wcsnicmp(line, name, length) == 0)
            return true;
        line = line_end;
    }
    return false;
}

bool has_heading(const wchar_t* record, const wchar_t* heading)
{
    size_t length = wcslen(heading);
    // Once the comparison succeeds, record[length] is at most the terminator, so the read stays
    // inside the text.
    return _wcsnicmp(record, heading, length) == 0 &&
           (record[length] == L'\r' || record[length] == L'\n' || record[length] == L'\0');
}

bool is_product_entry(const wchar_t* name, const wchar_t* installed_record, const wchar_t* new_record)
{
    if (_wcsicmp(name, launcher_name) == 0 || _wcsicmp(name, uninstaller_name) == 0 ||
        _wcsicmp(name, installed_record_name) == 0 || _wcsicmp(name, new_version_mark) == 0)
        return true;
    return record_names(installed_record != nullptr ? installed_record : new_record, name);
}

bool read_record(const wchar_t* folder, wchar_t* record, size_t capacity)
{
    return format_bounded(record_path, path_capacity, L"%ls\\%ls", folder, installed_record_name) >= 0 &&
           read_text_file(record_path, record, capacity);
}

entry_pass entry_pass_of(const wchar_t* name, const wchar_t* record)
{
    if (_wcsicmp(name, launcher_name) == 0 || _wcsicmp(name, uninstaller_name) == 0)
        return programs_pass;
    // Tested before is_product_entry, which accepts this name too and would put it in named_pass.
    if (_wcsicmp(name, installed_record_name) == 0)
        return record_pass;
    return is_product_entry(name, record, default_record) ? named_pass : kept_entry;
}
