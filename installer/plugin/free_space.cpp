#include "free_space.h"

#include "canonical_folder.h"
#include "text.h"

#include <wchar.h>
#include <windows.h>

namespace {

wchar_t existing_folder[path_capacity];
wchar_t query_folder[path_capacity];

// GetDiskFreeSpaceExW wants a share's folder with a trailing backslash
// ("\\server\share\"), and takes any folder so.
bool free_space_of(const wchar_t* folder, ULARGE_INTEGER* available)
{
    size_t length = wcslen(folder);
    const wchar_t* separator = length > 0 && folder[length - 1] == L'\\' ? L"" : L"\\";
    return format_bounded(query_folder, path_capacity, L"%ls%ls", folder, separator) >= 0 &&
           GetDiskFreeSpaceExW(query_folder, available, nullptr, nullptr);
}

} // namespace

bool free_space_kib(const wchar_t* folder, unsigned long long* free_kib)
{
    if (format_bounded(existing_folder, path_capacity, L"%ls", folder) < 0)
        return false;
    size_t root = root_length(existing_folder);
    for (;;) {
        ULARGE_INTEGER available;
        if (free_space_of(existing_folder, &available)) {
            *free_kib = available.QuadPart / 1024;
            return true;
        }
        // On to the parent; a drive root keeps its backslash.
        const wchar_t* backslash = wcsrchr(existing_folder, L'\\');
        if (wcslen(existing_folder) <= root || backslash == nullptr)
            return false;
        size_t cut = static_cast<size_t>(backslash - existing_folder);
        existing_folder[cut < root ? root : cut] = L'\0';
    }
}

bool format_size(wchar_t* text, size_t capacity, unsigned long long kib, bool round_up)
{
    // In tenths of the unit, as the folder page counts: KB below 1 MB, MB
    // below 1 GB, else GB; the setup adds the language's units.
    unsigned long long shift = kib < 1024 ? 0 : kib < 1024ULL * 1024 ? 10 : 20;
    wchar_t scale = shift == 0 ? L'K' : shift == 10 ? L'M' : L'G';
    unsigned long long unit = 1ULL << shift;
    unsigned long long tenths = round_up ? (kib * 10 + unit - 1) / unit : kib * 10 / unit;
    int written = _snwprintf(text, capacity, L"%llu.%llu %lc", tenths / 10, tenths % 10, scale);
    if (written < 0 || static_cast<size_t>(written) >= capacity) {
        if (capacity > 0)
            text[0] = L'\0';
        return false;
    }
    return true;
}
