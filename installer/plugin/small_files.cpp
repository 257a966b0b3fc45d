/*
 * Swaps a whole file in by rename, and reads a file line by line through a fixed buffer. The
 * reader's state lives in the caller's text_lines: opening sets it up, each next call takes a line
 * from the bytes between `next` and `size` or refills the buffer, and closing gives up the handle.
 */
#include "small_files.h"

#include "text_file.h"

#include <string.h>
#include <windows.h>

bool replace_text_file(const wchar_t* path, const wchar_t* text, const wchar_t* scratch)
{
    // Without MOVEFILE_COPY_ALLOWED the move fails across volumes, so `scratch` must be on the
    // volume of `path`.
    if (write_text_file(scratch, text, false) &&
        MoveFileExW(scratch, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(scratch);
    return false;
}

bool open_text_lines(text_lines* lines, const wchar_t* path)
{
    lines->file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    lines->size = 0;
    lines->next = 0;
    lines->ended = false;
    lines->at_start = true;
    return lines->file != INVALID_HANDLE_VALUE;
}

line_result next_text_line(text_lines* lines, wchar_t* line, size_t capacity)
{
    for (;;) {
        char* start = lines->bytes + lines->next;
        DWORD left = lines->size - lines->next;
        char* end = static_cast<char*>(memchr(start, '\n', left));
        // Text with no newline is a line only once the file has ended; before that it may be half
        // a line.
        if (end != nullptr || (lines->ended && left > 0)) {
            DWORD length = end != nullptr ? static_cast<DWORD>(end - start) : left;
            // Counted before the CR is trimmed: "ab\r\n" has length 3, moves `next` by 4 and
            // yields 2 characters.
            lines->next += end != nullptr ? length + 1 : length;
            if (length > 0 && start[length - 1] == '\r')
                --length;
            DWORD skipped = lines->at_start ? byte_order_mark_length(start, length) : 0;
            lines->at_start = false;
            while (skipped < length && start[skipped] == '\0')
                ++skipped;
            return widen_utf8(start + skipped, length - skipped, line, capacity) ? line_read : unreadable_line;
        }
        if (lines->ended)
            return no_more_lines;
        // A line longer than the whole buffer is none of the setup's.
        if (lines->next == 0 && lines->size == sizeof lines->bytes)
            return unreadable_line;
        // The unfinished line moves to the front, so the read has room behind it.
        memmove(lines->bytes, start, left);
        lines->size = left;
        lines->next = 0;
        DWORD read = 0;
        if (!ReadFile(static_cast<HANDLE>(lines->file), lines->bytes + left, sizeof lines->bytes - left, &read,
                      nullptr))
            return unreadable_line;
        lines->size += read;
        lines->ended = read == 0;
    }
}

void close_text_lines(text_lines* lines)
{
    if (lines->file != INVALID_HANDLE_VALUE)
        CloseHandle(static_cast<HANDLE>(lines->file));
    lines->file = INVALID_HANDLE_VALUE;
}
