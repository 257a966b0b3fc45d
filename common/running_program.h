#pragma once

// Whether a process other than this one runs from an image in the folder or
// below it. A process that cannot be opened (another user's) does not count,
// nor, unless `own_image_counts`, another start of this program's own image
// (a program that lets only one of its starts run at a time).
bool program_runs_in_folder(const wchar_t* folder, bool own_image_counts);
