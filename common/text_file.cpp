#include "text_file.h"

#include <string.h>
#include <windows.h>

namespace {

constexpr DWORD largest_file = 1 << 16;

char file_bytes[largest_file];

} // namespace

bool widen_utf8(const char* bytes, unsigned long size, wchar_t* text, size_t capacity)
{
    if (size == 0) {
        text[0] = L'\0';
        return true;
    }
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
    bool read = ReadFile(file, file_bytes, largest_file, &size, nullptr) && size < largest_file;
    CloseHandle(file);
    DWORD mark = size >= 3 && memcmp(file_bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    return read && widen_utf8(file_bytes + mark, size - mark, text, capacity);
}
