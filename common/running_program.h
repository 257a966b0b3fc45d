#pragma once

// Whether a process other than this one runs from an image in the folder or
// below it. A process that cannot be opened (another user's) does not count.
bool program_runs_in_folder(const wchar_t* folder);
