"""What the bench's Windows says about itself, asked through the probe
stand-in: the user's folders (Wine versions put them in different places)
and the system's text for an error code."""

import os
import re
import shutil
import time

from .places import STANDIN_DIR
from .programs import StepFailed, wine_step


def probe(*arguments):
    return wine_step(f"probe {' '.join(arguments)}", STANDIN_DIR / "probe.exe", *arguments).stdout.splitlines()


_user_folders = {}


def user_folder(name):
    """A folder of the bench's user as the bench's Windows has it, since Wine
    versions put them in different places: "programs" (the Start menu's),
    "desktop", "common programs", "local app data" or "temp" (the temporary
    folder, with its final backslash, as GetTempPathW gives it)."""
    if not _user_folders:
        names = ("programs", "desktop", "common programs", "local app data")
        # Once, in a loaded run, the first probe of a bench just made ended
        # with 1 and no output; asked again, as the bench's first call.
        for attempt in range(3):
            try:
                folders = probe("folders")
                break
            except StepFailed:
                if attempt == 2:
                    raise
                time.sleep(2)
        _user_folders.update(zip(names, folders))
        _user_folders["temp"] = probe("temp")[0]
    return _user_folders[name]


def probe_unescape(escaped):
    """A text the probe printed C-escaped."""
    units = re.sub(r"\\(r|n|\\|u[0-9a-f]{4})", _unescape_probe, escaped)
    return units.encode("utf-16-le", "surrogatepass").decode("utf-16-le")


def system_text(code):
    """The bench's own text for an error code, as FormatMessageW returns it."""
    return probe_unescape(probe("text", str(code))[0])


def _unescape_probe(match):
    token = match.group(1)
    return {"r": "\r", "n": "\n", "\\": "\\"}.get(token) or chr(int(token[1:], 16))


_link_removal = {}


def link_removal_takes_the_target():
    """Whether this Windows, asked to remove a link to an empty folder as the
    setup does (opened as the link, for deletion), removes the folder it
    points to and keeps the link, as Wine does with a Unix symbolic link;
    Windows removes the link and keeps the folder. Then a link to a folder
    that holds anything cannot be removed at all."""
    if not _link_removal:
        from .places import PREFIX, windows_path
        scratch = PREFIX / "drive_c" / "link-removal-probe"
        shutil.rmtree(scratch, ignore_errors=True)
        (scratch / "target").mkdir(parents=True)
        (scratch / "link").symlink_to(scratch / "target")
        try:
            code = probe("remove-link", windows_path(scratch / "link"))[0]
            target_gone = not (scratch / "target").exists()
            _link_removal["takes"] = code == "0" and target_gone and os.path.lexists(scratch / "link")
        finally:
            if (scratch / "link").is_symlink():
                (scratch / "link").unlink()
            shutil.rmtree(scratch, ignore_errors=True)
    return _link_removal["takes"]

