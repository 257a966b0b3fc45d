/*
 * Reads both versions into four numbers each and lets the first part that differs decide. Both
 * must parse before anything is compared, so one bad text gives unknown_version whatever the other
 * holds.
 */
#include "version_order.h"

namespace {

constexpr int version_parts = 4;
constexpr unsigned long largest_part = 65535;

// The four numbers of a version; false when the text is none.
bool read_version(const wchar_t* text, unsigned long* parts)
{
    for (int part = 0; part < version_parts; ++part)
        parts[part] = 0;
    for (int part = 0; part < version_parts; ++part) {
        if (*text < L'0' || *text > L'9')
            return false;
        while (*text >= L'0' && *text <= L'9') {
            parts[part] = parts[part] * 10 + static_cast<unsigned long>(*text - L'0');
            // Tested after each digit, so a part reaches 655359 at most before it is refused, and
            // a long run of digits cannot overflow.
            if (parts[part] > largest_part)
                return false;
            ++text;
        }
        if (*text == L'\0')
            return true;
        if (*text != L'.')
            return false;
        ++text;
    }
    // Reached when a dot follows the fourth part, as in "1.2.3.4.5"; "1." already failed above for
    // want of a digit.
    return false;
}

} // namespace

version_order order_of_versions(const wchar_t* offered, const wchar_t* installed)
{
    unsigned long offered_parts[version_parts];
    unsigned long installed_parts[version_parts];
    if (!read_version(offered, offered_parts) || !read_version(installed, installed_parts))
        return unknown_version;
    for (int part = 0; part < version_parts; ++part) {
        if (offered_parts[part] < installed_parts[part])
            return older_version;
        if (offered_parts[part] > installed_parts[part])
            return newer_version;
    }
    return same_version;
}
