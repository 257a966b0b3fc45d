/*
 * Builds the names of the folders kept beside a target, recognises such names again, and
 * classifies the bytes of a mark file. Composing and parsing take the kind's word from one
 * function, so the two stay in step. Nothing here touches the disk: callers pass in names and
 * bytes, and a matching name says nothing of what the folder holds.
 */
#include "side_folders.h"

#include "text.h"

#include <string.h>
#include <wchar.h>

namespace {

const wchar_t* kind_name(side_folder_kind kind)
{
    switch (kind) {
    case new_version_folder:
        return L"new";
    case moved_aside_folder:
        return L"old";
    case removed_folder:
        return L"gone";
    default:
        return nullptr;
    }
}

} // namespace

bool compose_side_folder(wchar_t* path, size_t capacity, const wchar_t* target, side_folder_kind kind,
                         unsigned number)
{
    const wchar_t* name = kind_name(kind);
    return name != nullptr && format_bounded(path, capacity, L"%ls.setup-%ls-%lu", target, name,
                                             static_cast<unsigned long>(number)) >= 0;
}

namespace {

// Which side folder the first `length` characters of `name` name.
side_folder_kind side_folder_of_part(const wchar_t* name, size_t length, const wchar_t* target_name)
{
    size_t target_length = wcslen(target_name);
    // The 7 is the length of ".setup-"; the length test comes first, so both comparisons stay
    // within the part.
    if (target_length == 0 || length < target_length + 7 || _wcsnicmp(name, target_name, target_length) != 0 ||
        _wcsnicmp(name + target_length, L".setup-", 7) != 0)
        return not_a_side_folder;

    const wchar_t* kind = name + target_length + 7;
    const wchar_t* end = name + length;
    const side_folder_kind kinds[] = {new_version_folder, moved_aside_folder, removed_folder};
    for (side_folder_kind candidate : kinds) {
        size_t kind_length = wcslen(kind_name(candidate));
        // At least one digit must follow the hyphen: for target "App", "App.setup-old-12" leaves
        // "old-12", 6 characters against 3 + 1, while "old-" leaves 4 and is refused.
        if (static_cast<size_t>(end - kind) <= kind_length + 1 || _wcsnicmp(kind, kind_name(candidate), kind_length) != 0 ||
            kind[kind_length] != L'-')
            continue;
        // Stops at the part's end, not the string's, since a side file's suffix may follow.
        for (const wchar_t* digit = kind + kind_length + 1; digit < end; ++digit)
            if (*digit < L'0' || *digit > L'9')
                return not_a_side_folder;
        return candidate;
    }
    return not_a_side_folder;
}

} // namespace

side_folder_kind side_folder_of(const wchar_t* name, const wchar_t* target_name)
{
    return side_folder_of_part(name, wcslen(name), target_name);
}

bool is_side_file_of(const wchar_t* name, const wchar_t* target_name)
{
    size_t length = wcslen(name);
    const wchar_t* const suffixes[] = {swap_mark_suffix, moved_list_suffix};
    for (const wchar_t* suffix : suffixes) {
        size_t suffix_length = wcslen(suffix);
        // "App.setup-new-3.swap" loses its 5-character suffix and "App.setup-new-3" is parsed; the
        // same suffix after an "old" or "gone" folder's name does not count.
        if (length > suffix_length && _wcsicmp(name + length - suffix_length, suffix) == 0 &&
            side_folder_of_part(name, length - suffix_length, target_name) == new_version_folder)
            return true;
    }
    return false;
}

mark_content mark_content_of(const char* bytes, size_t count)
{
    // The count is tested first so that memcmp never reads past mark_text; zero bytes compare
    // equal and go on to the empty case.
    if (count > mark_length || memcmp(bytes, mark_text, count) != 0)
        return not_the_mark;
    if (count == 0)
        return empty_mark;
    return count == mark_length ? whole_mark : part_of_the_mark;
}
