#pragma once

#include "text_file.h"

#include <stddef.h>

// The setup's small UTF-8 files: a record, a mark, a list (read and
// written whole by text_file.h).

// Replaces a file with wide text as UTF-8 by writing `scratch` first and
// renaming it over the file, so that a kill leaves the old text or the new,
// never a part.
bool replace_text_file(const wchar_t* path, const wchar_t* text, const wchar_t* scratch);

// A UTF-8 file read a line at a time through a fixed buffer, whatever its
// length: a list of thousands of names.
struct text_lines {
    void* file;
    unsigned long size;
    unsigned long next;
    bool ended;
    bool at_start;
    char bytes[largest_text_file];
};

enum line_result { line_read, no_more_lines, unreadable_line };

bool open_text_lines(text_lines* lines, const wchar_t* path);

// The next line, without its CR LF, the first without a byte order mark,
// and without the NUL bytes a write cut short by a power cut leaves before
// it; unreadable_line for one that is no
// UTF-8, longer than the buffer or `capacity`, or cannot be read.
line_result next_text_line(text_lines* lines, wchar_t* line, size_t capacity);

void close_text_lines(text_lines* lines);
