#include "side_folders.h"

#include "text.h"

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

side_folder_kind side_folder_of(const wchar_t* name, const wchar_t* target_name)
{
    size_t target_length = wcslen(target_name);
    if (target_length == 0 || _wcsnicmp(name, target_name, target_length) != 0 ||
        _wcsnicmp(name + target_length, L".setup-", 7) != 0)
        return not_a_side_folder;

    const wchar_t* kind = name + target_length + 7;
    const side_folder_kind kinds[] = {new_version_folder, moved_aside_folder, removed_folder};
    for (side_folder_kind candidate : kinds) {
        size_t kind_length = wcslen(kind_name(candidate));
        if (_wcsnicmp(kind, kind_name(candidate), kind_length) != 0 || kind[kind_length] != L'-')
            continue;
        const wchar_t* digits = kind + kind_length + 1;
        if (*digits == L'\0')
            return not_a_side_folder;
        for (const wchar_t* digit = digits; *digit != L'\0'; ++digit)
            if (*digit < L'0' || *digit > L'9')
                return not_a_side_folder;
        return candidate;
    }
    return not_a_side_folder;
}
