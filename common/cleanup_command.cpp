#include "cleanup_command.h"

#include "file_attributes.h"
#include "product_entries.h"
#include "text.h"

#include <wchar.h>
#include <windows.h>

namespace {

// ping gives the uninstaller about two seconds to end before its own file
// goes. It is named by the system folder's full path: cmd looks for a bare
// name in its current folder first, the temporary folder or the one that
// holds the install folder, where anyone may have put a ping.exe. The path
// is not quoted, which cmd /c would read otherwise (it drops the first and
// last quote of a line that starts with one). An earlier uninstaller, and
// the whole removal below, named ping bare.
constexpr const wchar_t command_start[] = L"cmd.exe /d /c ";
constexpr const wchar_t ping_image[] = L"\\ping.exe";
constexpr const wchar_t pause_arguments[] = L" -n 3 127.0.0.1 >nul";
constexpr const wchar_t bare_pause[] = L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul";
constexpr const wchar_t whole_removal_format[] = L"cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q \"%ls\"";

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
    const wchar_t* const pieces[] = {L" (del /f /q /a \"", folder, L"\\", installed_record_name, L"\" & rmdir \"", folder,
                                     L"\" & if exist \"", folder, L"\" echo ", removal_ended_heading, L">\"", folder,
                                     L"\\", installed_record_name, L"\")"};
    return ends_with_pieces(text, pieces, sizeof pieces / sizeof pieces[0]);
}

// Whether the system folder, its first `length` characters, can be
// written bare at the start of the command: a drive path of letters,
// digits and `\ . _ -` only. A quote there would make cmd /c drop the
// line's first and last quotes.
bool is_plain_system_folder(const wchar_t* folder, size_t length)
{
    if (length < 3 || !is_drive_path(folder))
        return false;
    for (const wchar_t* character = folder + 3; character < folder + length; ++character) {
        wchar_t c = *character;
        if (!((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
              wcschr(L"\\._-", c) != nullptr))
            return false;
    }
    return true;
}

// Where the pause of a cleanup command ends: after ping by a plain full
// path, or by its bare name; null for no such pause.
const wchar_t* pause_end_of(const wchar_t* command_line)
{
    size_t bare_length = wcslen(bare_pause);
    if (_wcsnicmp(command_line, bare_pause, bare_length) == 0)
        return command_line + bare_length;
    size_t start_length = wcslen(command_start);
    if (_wcsnicmp(command_line, command_start, start_length) != 0)
        return nullptr;
    const wchar_t* path = command_line + start_length;
    const wchar_t* path_end = wcschr(path, L' ');
    size_t image_length = wcslen(ping_image);
    size_t arguments_length = wcslen(pause_arguments);
    if (path_end == nullptr || static_cast<size_t>(path_end - path) <= image_length ||
        _wcsnicmp(path_end - image_length, ping_image, image_length) != 0 ||
        _wcsnicmp(path_end, pause_arguments, arguments_length) != 0)
        return nullptr;
    size_t folder_length = static_cast<size_t>(path_end - path) - image_length;
    return folder_length < MAX_PATH && is_plain_system_folder(path, folder_length) ? path_end + arguments_length
                                                                                  : nullptr;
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

unsigned long begin_cleanup(wchar_t* command, const wchar_t* system_folder)
{
    if (!is_plain_system_folder(system_folder, wcslen(system_folder))) {
        command[0] = L'\0';
        return ERROR_INVALID_NAME;
    }
    if (format_bounded(command, command_line_capacity, L"%ls%ls%ls%ls", command_start, system_folder, ping_image,
                       pause_arguments) < 0)
        return ERROR_FILENAME_EXCED_RANGE;
    return ERROR_SUCCESS;
}

unsigned long compose_cleanup_by_path(wchar_t* command, const wchar_t* install_folder)
{
    if (format_bounded(command, command_line_capacity, whole_removal_format, install_folder) < 0)
        return ERROR_FILENAME_EXCED_RANGE;
    return ERROR_SUCCESS;
}

unsigned long compose_cleanup_by_name(wchar_t* working_folder, wchar_t* command, const wchar_t* install_folder)
{
    const wchar_t* own_name = install_folder;
    unsigned long code = cleanup_from_parent(working_folder, install_folder, &own_name);
    if (code != ERROR_SUCCESS)
        return code;
    if (format_bounded(command, command_line_capacity, whole_removal_format, own_name) < 0)
        return ERROR_FILENAME_EXCED_RANGE;
    return ERROR_SUCCESS;
}

unsigned long add_entry_removal(wchar_t* command, const wchar_t* folder, const wchar_t* name,
                                unsigned long attributes)
{
    if (!cmd_takes_name(name))
        return ERROR_INVALID_NAME;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return add_removal(command, L"del /f /q /a", folder, name);
    if (is_link(attributes))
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
                       L" (del /f /q /a \"%ls\\%ls\" & rmdir \"%ls\" & if exist \"%ls\" echo %ls>\"%ls\\%ls\")", folder,
                       installed_record_name, folder, folder, removal_ended_heading, folder, installed_record_name) < 0) {
        command[0] = L'\0';
        return ERROR_FILENAME_EXCED_RANGE;
    }
    return ERROR_SUCCESS;
}

bool is_cleanup_command(const wchar_t* command_line, const wchar_t* folder)
{
    const wchar_t* pause_end = pause_end_of(command_line);
    if (pause_end == nullptr)
        return false;
    // The earlier command held nothing else; this one's removals of entries
    // come in between.
    const wchar_t* rest = pause_end;
    return ends_with_removal(rest, last_removal, folder) || ends_with_record_end(rest, folder) ||
           (ends_with_removal(rest, earlier_removal, folder) &&
            wcslen(rest) == wcslen(earlier_removal) + wcslen(folder) + 1);
}
