#include "given_folder.h"

#include "canonical_folder.h"
#include "command_line.h"

#include <wchar.h>

namespace {

bool is_drive_letter(wchar_t letter)
{
    return (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
}

// "\\server\share" with both names present; "?" and "." name devices.
bool is_share_path(const wchar_t* path)
{
    if (path[0] != L'\\' || path[1] != L'\\')
        return false;
    const wchar_t* server = path + 2;
    const wchar_t* server_end = wcschr(server, L'\\');
    if (server_end == nullptr || server_end == server)
        return false;
    if (server_end - server == 1 && (server[0] == L'?' || server[0] == L'.'))
        return false;
    const wchar_t* share = server_end + 1;
    return *share != L'\0' && *share != L'\\';
}

// No name in a Windows path holds these, nor a colon past the drive's, nor
// a control character (a tab would be dropped or kept on the way, and the
// files land elsewhere than the text shows).
bool holds_forbidden_character(const wchar_t* path)
{
    for (const wchar_t* character = path; *character != L'\0'; ++character)
        if (*character < L' ')
            return true;
    return wcspbrk(path, L"<>\"|?*") != nullptr || (path[0] != L'\0' && wcschr(path + 2, L':') != nullptr);
}

} // namespace

bool is_full_path(const wchar_t* path)
{
    if (is_drive_letter(path[0]) && path[1] == L':' && path[2] == L'\\')
        return !holds_forbidden_character(path);
    return is_share_path(path) && !holds_forbidden_character(path);
}

namespace {

// The start of the text after the first /D= that begins an argument
// outside quotes; null when there is none.
const wchar_t* find_d_option(const wchar_t* tail)
{
    const wchar_t* cursor = tail;
    while (*cursor != L'\0') {
        while (*cursor == L' ')
            ++cursor;
        wchar_t argument_end = L' ';
        if (*cursor == L'"') {
            ++cursor;
            argument_end = L'"';
        }
        // "/d=" too: a folder given in small letters is still a folder given.
        if (cursor[0] == L'/' && (cursor[1] == L'D' || cursor[1] == L'd') && cursor[2] == L'=')
            return cursor + 3;
        while (*cursor != L'\0' && *cursor != argument_end)
            ++cursor;
        if (*cursor == L'"')
            ++cursor;
    }
    return nullptr;
}

} // namespace

given_folder_kind folder_given_with_d(const wchar_t* raw_command_line, wchar_t* folder, size_t capacity)
{
    const wchar_t* given = find_d_option(command_line_tail(raw_command_line));
    if (given == nullptr)
        return no_folder_given;

    size_t length = wcslen(given);
    if (length >= capacity) {
        wcsncpy(folder, given, capacity - 1);
        folder[capacity - 1] = L'\0';
        return unusable_folder_given;
    }
    for (size_t index = 0; index <= length; ++index)
        folder[index] = given[index] == L'/' ? L'\\' : given[index];
    if (!is_full_path(folder)) {
        wcscpy(folder, given);
        return unusable_folder_given;
    }
    // A root keeps its backslash: "C:" alone is the drive's current folder.
    drop_trailing_backslashes(folder);
    return usable_folder_given;
}
