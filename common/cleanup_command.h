#pragma once

// The deferred deletion of an install folder that passed the name test, as
// a command line for cmd.exe: a pause, the removal of each of the product's
// entries of the folder by its own name, then, once they are gone, of the
// record and of the folder itself with a plain rmdir, which removes it only
// once nothing else is in it, so that whatever of the user's is left keeps
// its folder. Each returns
// ERROR_SUCCESS or the code that keeps the deletion from starting; a
// command that does not fit (ERROR_FILENAME_EXCED_RANGE) is left empty,
// never cut.

// Whether cmd would read part of a text as a variable: it expands %NAME%
// even inside double quotes, and !NAME! where delayed expansion is on.
bool cmd_would_expand(const wchar_t* text);

// Whether an entry found in the folder can be named in the command: a plain
// name (not "." or "..", no separator, wildcard, quote or control character,
// no trailing dot or blank, which Windows would drop and so name another
// entry) in which cmd would expand nothing. An entry of the product's that
// cannot be named stays, and so does the folder.
bool cmd_takes_name(const wchar_t* name);

// For a folder in which cmd would expand something: the command runs in
// `working_folder`, the folder that holds it with a trailing backslash, and
// names the folder by its own name, `own_name`, so that the path never
// reaches cmd's parser. Only for a folder on a drive path: cmd cannot run in
// a UNC or \\?\ folder (ERROR_INVALID_NAME).
unsigned long cleanup_from_parent(wchar_t* working_folder, const wchar_t* install_folder, const wchar_t** own_name);

// Starts the command with the pause, ping named by `system_folder`'s full
// path, unquoted. ERROR_INVALID_NAME for a system folder that is not a
// drive path of letters, digits and `\ . _ -` alone.
unsigned long begin_cleanup(wchar_t* command, const wchar_t* system_folder);

// The whole removal of a folder that holds nothing of the user's, right
// after a pause with ping named bare (rmdir /s /q, as an earlier
// uninstaller's command), by the folder's full path, for a folder in which
// cmd would expand nothing, run from the temporary folder.
// ERROR_FILENAME_EXCED_RANGE when it does not fit.
unsigned long compose_cleanup_by_path(wchar_t* command, const wchar_t* install_folder);

// The same by the folder's own name, run from `working_folder` as
// cleanup_from_parent gives it.
unsigned long compose_cleanup_by_name(wchar_t* working_folder, wchar_t* command, const wchar_t* install_folder);

// Adds the removal of the entry `name` of `folder` (the folder as the
// command names it), by the entry's attributes: a folder with all it holds
// (rmdir /s, which on Windows removes a link inside it as the link); a
// directory link (junction, directory symbolic link, mount point) as the
// link itself (rmdir); anything else as a file (del /f /a, which takes a
// hidden, system or read-only file too, as rmdir /s does). A name that
// cmd_takes_name refuses is left out (ERROR_INVALID_NAME), the command as
// it was.
unsigned long add_entry_removal(wchar_t* command, const wchar_t* folder, const wchar_t* name,
                                unsigned long attributes);

// Adds a check that the product's entry `name` of `folder` is gone after
// the removals: ` if not exist "<folder>\<name>"`, after ` &` for the
// `first`. Only for a name cmd_takes_name takes.
unsigned long add_entry_check(wchar_t* command, const wchar_t* folder, const wchar_t* name, bool first);

// Ends the command with the removal of `folder` itself, once it is empty.
// `checked`, after the checks of every product's entry: once they are all
// gone, the record goes, then the folder, and a folder that the user's
// entries keep gets the record a removal leaves when it has ended
// (removal_ended_heading and CR LF, as echo writes it), so that a later
// install takes the folder with them. A product's entry left (held, or a
// name cmd cannot take) keeps the record as it is, naming it, so that the
// next setup or removal finishes it.
unsigned long end_cleanup(wchar_t* command, const wchar_t* folder, bool checked);

// Whether a command line is a cleanup command that ends with the removal of
// `folder` (as the command names it): this uninstaller's, or an earlier
// one's, which removed the folder whole right after a pause with ping named
// bare, as compose_cleanup_by_path does. Letter case is ignored, as in the
// file system.
bool is_cleanup_command(const wchar_t* command_line, const wchar_t* folder);
