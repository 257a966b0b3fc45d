"""The setup's own texts in English, as its boxes and pages show them, and
its log in every language. A box's paragraphs are one line in the log."""



def character_text(folder, character, default_folder):
    return (f'The folder "{folder}" cannot be used, because folder names cannot contain the character {character}.'
            f'\n\nPlease choose another folder, such as "{default_folder}".')


def invisible_text(folder, default_folder):
    return (f'The folder "{folder}" cannot be used, because it contains a tab or another character that cannot be '
            f'seen.\n\nPlease choose another folder, such as "{default_folder}".')


def incomplete_text(folder, default_folder):
    return (f'The folder "{folder}" is incomplete: it must start with a drive, such as C:\\, or with a network '
            f'location, such as \\\\server\\share.\n\nPlease choose a folder such as "{default_folder}".')


def too_long_text(folder, default_folder):
    return (f'The folder "{folder}" is too long for Vembrio Studio.\n\n'
            f'Please choose a shorter folder, such as "{default_folder}".')


def linked_text(folder):
    return (f'The folder "{folder}" is a link to another folder (a junction or a symbolic link). Setup installs and '
            'removes Vembrio Studio only in a folder of its own, so nothing was changed.\n\nPlease choose another '
            'folder, or use the folder the link points to.')


def other_files_text(folder):
    return f'The folder "{folder}" already contains other files.\n\nPlease choose an empty or a new folder.'


def not_writable_text(folder, default_folder):
    return (f'Setup cannot create files in the folder "{folder}". It may be read-only, or need administrator '
            f'rights.\n\nPlease choose a folder of your own, such as "{default_folder}".')


def no_space_text(drive, needed, available):
    return (f"There is not enough space on drive {drive} for Vembrio Studio. It needs {needed}, and {available} "
            "is available.\n\nPlease free some space, or choose a folder on another drive.")


def disk_full_text(drive, needed):
    return (f"Vembrio Studio could not be installed, because drive {drive} is full. It needs at least {needed}. "
            "Nothing was changed.\n\nPlease free some space and run Setup again.")


def size_text(kib, round_up):
    """A size as the folder page shows it: one decimal, KB below 1 MB."""
    shift = 0 if kib < 1024 else 10 if kib < 1024 * 1024 else 20
    unit = 1 << shift
    tenths = -(-kib * 10 // unit) if round_up else kib * 10 // unit
    return f"{tenths // 10}.{tenths % 10} {'KMG'[shift // 10]}B"


def still_removing_text(folder):
    return f'Vembrio Studio is still being uninstalled from "{folder}". Please try again in a few minutes.'


def log_words(text):
    """A box's text as the log writes it."""
    return text.replace("\n\n", " ").replace("\n", " ")


FILE_NOT_WRITTEN_TEXT = "Setup could not write this file: "
RUNNING_TEXT = "Vembrio Studio is still running, so it cannot be replaced.\n\nPlease close it, then click Retry."
RUNNING_SILENT_TEXT = "Vembrio Studio is still running, so nothing was changed.\n\nPlease close it and run Setup again."
ALREADY_RUNNING_TEXT = "Vembrio Studio Setup is already running. Please finish it in its own window first."
ALREADY_UNINSTALLING_TEXT = ("Vembrio Studio is already being uninstalled. Please finish the uninstall in its own window "
                             "first.")
ALREADY_RUNNING_UNSEEN_TEXT = ("Vembrio Studio Setup or its uninstall is already running. Please wait until it has "
                               "finished, then try again.")
FAILED_TEXT = "Vembrio Studio could not be installed. Nothing was changed."
QUIT_TEXT = "Are you sure you want to quit Vembrio Studio Setup?"
NOT_INSTALLED_TEXT = "Vembrio Studio is not installed for your user account, so there is nothing to remove."
UNINSTALL_RUNNING_TEXT = ("Vembrio Studio is still running, so nothing was removed.\n\n"
                          "Please close it and run the uninstaller again.")
WAITING_TITLE = "Vembrio Studio Setup is waiting"
