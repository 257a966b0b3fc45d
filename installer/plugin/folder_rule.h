#pragma once

// Whether the install may go into `target`, since a removal ends by
// deleting the folder: it does not exist, is an empty folder (the setup's own
// log given inside it aside), or holds an installation (one of the two
// programs), or what a managed uninstall kept of one: the record, beside
// the user's entries, which an install takes in as an update does.
bool folder_takes_installation(const wchar_t* target);

// Whether `folder` holds nothing, or with `log_aside` nothing but the
// setup's own log.
bool is_empty_folder(const wchar_t* folder, bool log_aside);
