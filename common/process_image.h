#pragma once

// Whether a process's image path lies in the folder or below it, letter
// case ignored. A \\?\ prefix on either side is no difference: the system
// reports a process started through one without it, and the other way round.
bool image_lies_in_folder(const wchar_t* image_path, const wchar_t* folder);
