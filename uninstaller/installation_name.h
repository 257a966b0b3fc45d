#pragma once

// Whether the folder's last name is "Vembrio Studio" in any letter case,
// with at least one character before its backslash.
bool has_installation_name(const wchar_t* install_folder);
