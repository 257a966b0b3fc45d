/*
 * Picks the reason to show for a folder's text, by tests in a fixed order of which the first that
 * applies wins. It does not judge whether the folder is usable: "C:\Apps" passes each test and
 * still ends as refusal_other, so it is meant for text already refused.
 */
#include "folder_refusal.h"

#include <wchar.h>

namespace {

bool is_drive_letter(wchar_t letter)
{
    return (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
}

bool is_separator(wchar_t character)
{
    return character == L'\\' || character == L'/';
}

// Where the folder starts as a drive's ("C:\") or a share's ("\\server\share").
bool has_root(const wchar_t* given)
{
    // "C:Apps" has a drive but no root, so it counts as incomplete.
    if (is_drive_letter(given[0]) && given[1] == L':')
        return is_separator(given[2]);
    if (!is_separator(given[0]) || !is_separator(given[1]))
        return false;
    const wchar_t* server = given + 2;
    const wchar_t* server_end = server;
    while (*server_end != L'\0' && !is_separator(*server_end))
        ++server_end;
    // A share needs both names: "\\server" and "\\server\" fail, "\\server\s" passes.
    return server_end != server && *server_end != L'\0' && server_end[1] != L'\0' && !is_separator(server_end[1]);
}

} // namespace

folder_refusal folder_refusal_reason(const wchar_t* given, wchar_t character[2])
{
    character[0] = character[1] = L'\0';
    for (const wchar_t* cursor = given; *cursor != L'\0'; ++cursor)
        if (*cursor < L' ')
            return refusal_invisible;
    // "\\?\C:\Apps", "\\.\C:": a device path, whatever it holds.
    if (is_separator(given[0]) && is_separator(given[1]) && (given[2] == L'?' || given[2] == L'.') &&
        is_separator(given[3]))
        return refusal_other;
    // A colon only as a drive's.
    bool drive = is_drive_letter(given[0]) && given[1] == L':';
    for (const wchar_t* cursor = given; *cursor != L'\0'; ++cursor) {
        // Only the colon right after a leading drive letter is let through; in "C:\a:b" the second
        // one is reported.
        bool drive_colon = drive && cursor == given + 1;
        if (wcschr(L"<>\"|?*", *cursor) != nullptr || (*cursor == L':' && !drive_colon)) {
            character[0] = *cursor;
            return refusal_character;
        }
    }
    // Comes after the character test, so "Apps|x" is reported for its "|" and not for the drive it
    // lacks.
    if (!has_root(given))
        return refusal_incomplete;
    return refusal_other;
}
