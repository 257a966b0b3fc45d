#include "target_folder.h"

#include "canonical_folder.h"
#include "given_folder.h"
#include "product.h"
#include "text.h"

#include <wchar.h>

namespace {

wchar_t slashed[path_capacity];
wchar_t canonical[path_capacity];

// The text with forward slashes as backslashes, as Windows takes them.
bool with_backslashes(const wchar_t* given)
{
    if (format_bounded(slashed, path_capacity, L"%ls", given) < 0)
        return false;
    for (wchar_t* character = slashed; *character != L'\0'; ++character)
        if (*character == L'/')
            *character = L'\\';
    return true;
}

} // namespace

size_t longest_target(size_t payload_room)
{
    size_t taken = longest_side_folder_suffix + 1 + payload_room;
    return taken >= longest_plain_path ? 0 : longest_plain_path - taken;
}

bool end_in_product_name(const wchar_t* folder, wchar_t* target, size_t capacity)
{
    const wchar_t* backslash = wcsrchr(folder, L'\\');
    const wchar_t* last_name = backslash == nullptr ? folder : backslash + 1;
    // A root is never the install folder, whatever its share is called:
    // a removal ends by deleting that folder.
    bool is_root = root_length(folder) >= wcslen(folder);
    if (!is_root && _wcsicmp(last_name, product_name) == 0)
        return format_bounded(target, capacity, L"%ls", folder) >= 0;
    const wchar_t* separator = backslash != nullptr && backslash[1] == L'\0' ? L"" : L"\\";
    return format_bounded(target, capacity, L"%ls%ls%ls", folder, separator, product_name) >= 0;
}

target_folder_kind read_target_folder(const wchar_t* given, size_t payload_room, wchar_t* target,
                                      size_t capacity)
{
    // Checked before and after: Windows' reading must not make a full path
    // of a relative one, nor a device path of anything.
    if (!with_backslashes(given) || !is_full_path(slashed) || !canonical_folder(slashed, canonical, path_capacity) ||
        !is_full_path(canonical) ||
        !end_in_product_name(canonical, target, capacity)) {
        format_bounded(target, capacity, L"%ls", given);
        return unusable_target;
    }
    if (wcslen(target) > longest_target(payload_room)) {
        format_bounded(target, capacity, L"%ls", given);
        return too_long_target;
    }
    return usable_target;
}
