/*
 * Reads and writes small UTF-8 files whole through one static byte buffer, which both directions
 * share, so calls must not overlap. Writing converts the text before it opens the file, so a text
 * that does not fit leaves an existing file as it was.
 */
#include "text_file.h"

#include <string.h>
#include <windows.h>

namespace {

char file_bytes[largest_text_file];

} // namespace

unsigned long byte_order_mark_length(const char* bytes, unsigned long size)
{
    return size >= 3 && memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

bool widen_utf8(const char* bytes, unsigned long size, wchar_t* text, size_t capacity)
{
    // MultiByteToWideChar refuses a size of zero, so an empty file is answered here, as empty
    // text.
    if (size == 0) {
        text[0] = L'\0';
        return true;
    }
    // Given a byte count, the call adds no terminator; one character is held back for it.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size), text,
                                     static_cast<int>(capacity - 1));
    if (length <= 0)
        return false;
    text[length] = L'\0';
    return true;
}

bool read_text_file(const wchar_t* path, wchar_t* text, size_t capacity)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = 0;
    // A full buffer may mean that the file goes on, so 65535 bytes is the most accepted.
    bool read = ReadFile(file, file_bytes, largest_text_file, &size, nullptr) && size < largest_text_file;
    CloseHandle(file);
    DWORD mark = byte_order_mark_length(file_bytes, size);
    return read && widen_utf8(file_bytes + mark, size - mark, text, capacity);
}

bool write_text_file(const wchar_t* path, const wchar_t* text, bool append)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, file_bytes, static_cast<int>(sizeof file_bytes), nullptr,
                                     nullptr);
    // The count includes the terminator: "ab" gives 3 and two bytes are written, while 1 is an
    // empty text, refused like a failed conversion.
    if (length <= 1)
        return false;
    HANDLE file = CreateFileW(path, append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool whole = WriteFile(file, file_bytes, static_cast<DWORD>(length - 1), &written, nullptr) &&
                 written == static_cast<DWORD>(length - 1) && FlushFileBuffers(file);
    // CloseHandle comes first so that the file is closed even after a failed write.
    return CloseHandle(file) && whole;
}
