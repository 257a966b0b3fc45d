#pragma once

// Turns a module path of `length` characters, as GetModuleFileNameW returned
// it into a buffer of the path capacity, into the folder that holds the
// module. Fails on a failed or cut result and on a path with no backslash.
bool cut_install_folder(wchar_t* module_path, unsigned long length);

// Writes "<install folder>\runtime\pythonw.exe"; fails when it does not fit.
bool form_runtime_path(wchar_t* runtime_path, const wchar_t* install_folder);

// Fills the buffer with the folder of the running executable. On failure the
// thread's last error tells why.
bool find_install_folder(wchar_t* install_folder);

// Whether anything (a folder included) exists at the runtime path.
bool runtime_exists(const wchar_t* runtime_path);
