#pragma once

// Whether an entry with these attributes (from GetFileAttributesW or a
// search) is a link: a junction or a symbolic link, to a folder or a file.
// A missing entry is no link.
bool is_link(unsigned long attributes);

// Whether it is a folder of its own, neither a link nor missing.
bool is_plain_folder(unsigned long attributes);
