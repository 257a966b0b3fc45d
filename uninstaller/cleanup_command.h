#pragma once

// Composes the deferred deletion of an install folder that passed the name
// test: `command` removes the folder by its own name, and `working_folder`,
// the folder that holds it with a trailing backslash, is where the command
// runs. The path itself never reaches the command interpreter, which would
// expand %NAME% even inside quotes. Fails when either text does not fit.
bool compose_cleanup_command(wchar_t* working_folder, wchar_t* command, const wchar_t* install_folder);
