/*
 * Reads two texts out of another process by following its structures: NtQueryInformationProcess
 * gives the address of its PEB, the PEB that of the process parameters, and these hold the
 * descriptors of both strings. Each step needs the address found by the one before, and any failed
 * read ends the whole with false. The handle needs the right to query the process and to read its
 * memory.
 */
#include "process_text.h"

#include "system_function.h"

#include <string.h>
#include <winternl.h>

namespace {

// Offsets in the 64-bit process parameters, stable since Windows XP x64:
// CurrentDirectory.DosPath and CommandLine, each a UNICODE_STRING.
constexpr size_t current_folder_offset = 0x38;
constexpr size_t command_line_offset = 0x70;
// Just enough to take in the last descriptor used: 0x70 plus the 16 bytes of a 64-bit
// UNICODE_STRING.
constexpr size_t parameters_size = 0x80;

using query_process_function = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

bool read_text(HANDLE process, const unsigned char* parameters, size_t offset, wchar_t* text, size_t capacity)
{
    UNICODE_STRING source;
    // Only the descriptor is copied here; its Buffer is an address in the other process, to be
    // read with ReadProcessMemory and never directly.
    memcpy(&source, parameters + offset, sizeof source);
    // Length counts bytes without a terminator, so 10 bytes are 5 characters, and the terminator
    // is added below.
    size_t length = source.Length / sizeof(wchar_t);
    if (length >= capacity)
        length = capacity - 1;
    SIZE_T read = 0;
    if (length > 0 &&
        !ReadProcessMemory(process, source.Buffer, text, length * sizeof(wchar_t), &read))
        return false;
    text[length] = L'\0';
    return true;
}

} // namespace

bool read_process_texts(HANDLE process, wchar_t* command_line, wchar_t* current_folder, size_t capacity)
{
    auto query_process =
        reinterpret_cast<query_process_function>(system_function(L"ntdll.dll", "NtQueryInformationProcess"));
    if (query_process == nullptr)
        return false;

    PROCESS_BASIC_INFORMATION basic = {};
    if (query_process(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
        return false;
    PEB peb = {};
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, &read))
        return false;
    unsigned char parameters[parameters_size];
    if (!ReadProcessMemory(process, peb.ProcessParameters, parameters, sizeof parameters, &read))
        return false;
    return read_text(process, parameters, command_line_offset, command_line, capacity) &&
           read_text(process, parameters, current_folder_offset, current_folder, capacity);
}
