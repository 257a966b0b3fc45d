#include "cleanup_command.h"

#include "product_entries.h"
#include "text.h"

#include <wchar.h>
#include <windows.h>

namespace {

// ping gives the uninstaller about two seconds to end before its own file
// goes.
constexpr const wchar_t pause_command[] = L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul";

// What an earlier uninstaller ran after the pause, and what this one runs
// last, each followed by the folder in quotes.
constexpr const wchar_t earlier_removal[] = L" & rmdir /s /q \"";
constexpr const wchar_t last_removal[] = L" & rmdir \"";

bool is_drive_path(const wchar_t* path)
{
    wchar_t drive = path[0];
    return ((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z')) && path[1] == L':' &&
           path[2] == L'\\';
}

// Adds ` & <verb> "<folder>\<name>"`, or ` & <verb> "<folder>"` for no name.
unsigned long add_removal(wchar_t* command, const wchar_t* verb, const wchar_t* folder, const wchar_t* name)
{
    size_t length = wcslen(command);
    const wchar_t* separator = *name == L'\0' ? L"" : L"\\";
    if (format_bounded(command + length, command_line_capacity - length, L" & %ls \"%ls%ls%ls\"", verb, folder,
                       separator, name) < 0) {
        command[0] = L'\0';
        return ERROR_FILENAME_EXCED_RANGE;
    }
    return ERROR_SUCCESS;
}

// Whether `text` ends with these pieces in turn, letter case ignored.
bool ends_with_pieces(const wchar_t* text, const wchar_t* const* pieces, size_t count)
{
    size_t tail_length = 0;
    for (size_t i = 0; i < count; ++i)
        tail_length += wcslen(pieces[i]);
    size_t length = wcslen(text);
    if (tail_length > length)
        return false;
    const wchar_t* tail = text + length - tail_length;
    for (size_t i = 0; i < count; ++i) {
        size_t piece_length = wcslen(pieces[i]);
        if (_wcsnicmp(tail, pieces[i], piece_length) != 0)
            return false;
        tail += piece_length;
    }
    return true;
}

// Whether `text` ends with `removal`, `folder` and a closing quote.
bool ends_with_removal(const wchar_t* text, const wchar_t* removal, const wchar_t* folder)
{
    const wchar_t* const pieces[] = {removal, folder, L"\""};
    return ends_with_pieces(text, pieces, sizeof pieces / sizeof pieces[0]);
}

// Whether `text` ends with the block end_cleanup adds once the product's
// entries are gone.
bool ends_with_record_end(const wchar_t* text, const wchar_t* folder)
{
    const wchar_t* const pieces[] = {L" (del /f /q \"", folder, L"\\", installed_record_name, L"\" & rmdir \"", folder,
                                     L"\" & if exist \"", folder, L"\" echo ", removal_ended_heading, L">\"", folder,
                                     L"\\", installed_record_name, L"\")"};
    return ends_with_pieces(text, pieces, sizeof pieces / sizeof pieces[0]);
}

} // namespace

bool cmd_would_expand(const wchar_t* text)
{
    return wcspbrk(text, L"%!") != nullptr;
}

bool cmd_takes_name(const wchar_t* name)
{
    size_t length = wcslen(name);
    if (length == 0 || wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0 || name[length - 1] == L'.' ||
        name[length - 1] == L' ' || wcspbrk(name, L"\\/:*?\"<>|%!") != nullptr)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (name[i] < L' ')
            return false;
    }
    return true;
}

unsigned long cleanup_from_parent(wchar_t* working_folder, const wchar_t* install_folder, const wchar_t** own_name)
{
    const wchar_t* last_backslash = wcsrchr(install_folder, L'\\');
    if (last_backslash == nullptr || !is_drive_path(install_folder))
        return ERROR_INVALID_NAME;

    size_t working_folder_length = static_cast<size_t>(last_backslash - install_folder) + 1;
    if (working_folder_length >= path_capacity)
        return ERROR_FILENAME_EXCED_RANGE;
    wmemcpy(working_folder, install_folder, working_folder_length);
    working_folder[working_folder_length] = L'\0';
    *own_name = last_backslash + 1;
    return ERROR_SUCCESS;
}

void begin_cleanup(wchar_t* command)
{
    wcscpy(command, pause_command);
}

unsigned long add_entry_removal(wchar_t* command, const wchar_t* folder, const wchar_t* name,
                                unsigned long attributes)
{
    if (!cmd_takes_name(name))
        return ERROR_INVALID_NAME;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return add_removal(command, L"del /f /q", folder, name);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return add_removal(command, L"rmdir", folder, name);
    return add_removal(command, L"rmdir /s /q", folder, name);
}

unsigned long add_entry_check(wchar_t* command, const wchar_t* folder, const wchar_t* name, bool first)
{
    size_t length = wcslen(command);
    if (format_bounded(command + length, command_line_capacity - length, L"%ls if not exist \"%ls\\%ls\"",
                       first ? L" &" : L"", folder, name) < 0) {
        command[0] = L'\0';
        return ERROR_FILENAME_EXCED_RANGE;
    }
    return ERROR_SUCCESS;
}

unsigned long end_cleanup(wchar_t* command, const wchar_t* folder, bool checked)
{
    if (!checked)
        return add_removal(command, L"rmdir", folder, L"");
    size_t length = wcslen(command);
    if (format_bounded(command + length, command_line_capacity - length,
                       L" (del /f /q \"%ls\\%ls\" & rmdir \"%ls\" & if exist \"%ls\" echo %ls>\"%ls\\%ls\")", folder,
                       installed_record_name, folder, folder, removal_ended_heading, folder, installed_record_name) < 0) {
        command[0] = L'\0';
        return ERROR_FILENAME_EXCED_RANGE;
    }
    return ERROR_SUCCESS;
}

bool is_cleanup_command(const wchar_t* command_line, const wchar_t* folder)
{
    size_t pause_length = wcslen(pause_command);
    if (_wcsnicmp(command_line, pause_command, pause_length) != 0)
        return false;
    // The earlier command held nothing else; this one's removals of entries
    // come in between.
    const wchar_t* rest = command_line + pause_length;
    return ends_with_removal(rest, last_removal, folder) || ends_with_record_end(rest, folder) ||
           (ends_with_removal(rest, earlier_removal, folder) &&
            wcslen(rest) == wcslen(earlier_removal) + wcslen(folder) + 1);
}
