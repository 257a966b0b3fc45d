"""The reference installer in a bench of its own: starting it, the user's
folders it writes to, what a whole installation is (files, key, shortcuts)
and the checks of it, and a lingering application that keeps it from
updating. Shared by the installer's test files."""

import re
import subprocess
import time

from .cases import BenchCase
from .installer_pages import SETUP_CAPTION
from .boxes import answer_box, close_leftover_boxes, wait_for_box
from .install_folder import remove_tree
from .places import BENCH_DIR, BUILD_DIR, LAUNCHER, SETUP, SOURCE_DIR, STANDIN_PAYLOAD, TIME_LIMIT, UNINSTALLER, \
    VERSION, unix_path, windows_path
from .programs import Started, kill_process, wait_for_bench_process, wait_for_own_commands, wine_command
from .records import wait_for_record
from .registry import import_registry, key_values
from .state import tree
from .system import probe, probe_unescape, user_folder

UNINSTALL_ROOT = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_KEY = UNINSTALL_ROOT + r"\VembrioStudio"
# The setup's exit codes, as the packager's guide lists them.
EXIT_INSTALLED, EXIT_CANCELLED, EXIT_FAILED = 0, 1, 2
EXIT_FILE_IN_USE = 32            # ERROR_SHARING_VIOLATION
EXIT_DISK_FULL = 112             # ERROR_DISK_FULL
EXIT_FOLDER_NOT_EMPTY = 145      # ERROR_DIR_NOT_EMPTY
EXIT_FOLDER_UNUSABLE = 161       # ERROR_BAD_PATHNAME
EXIT_FOLDER_TOO_LONG = 206       # ERROR_FILENAME_EXCED_RANGE
EXIT_TRY_AGAIN = 1618            # ERROR_INSTALL_ALREADY_RUNNING
EXIT_NEWER_INSTALLED = 1638      # ERROR_PRODUCT_VERSION
EXIT_PROGRAM_RUNNING = 15618     # ERROR_PACKAGES_IN_USE


# The project's home page, as the build sets it.
HOMEPAGE = "https://vembrio.example/"

# The record of the top-level entries a setup installed, at the top of the
# installation; each setup's own is made when it is built.
RECORD_NAME = "Installed by Vembrio Studio Setup.txt"
# The program of the key's QuietUninstallString, installed with the rest.
REMOVAL_NAME = "Remove Vembrio Studio.exe"


def installed_files(payload, setup_target="installer"):
    """{path in the install folder: the file it must equal}."""
    return {"Vembrio Studio.exe": LAUNCHER, "Uninstall Vembrio Studio.exe": UNINSTALLER,
            REMOVAL_NAME: BUILD_DIR / "installer" / setup_target / REMOVAL_NAME,
            RECORD_NAME: BUILD_DIR / "installer" / setup_target / RECORD_NAME,
            **{str(path.relative_to(payload)): path for path in payload.rglob("*") if path.is_file()}}


INSTALLED_FILES = installed_files(STANDIN_PAYLOAD)
# The installer with a payload of real size, and that payload.
REAL_SIZE_SETUP = BUILD_DIR / "real-size" / "Vembrio Studio Setup.exe"
REAL_SIZE_PAYLOAD = BUILD_DIR / "real-size-payload"
REAL_SIZE_FILES = installed_files(REAL_SIZE_PAYLOAD, "real_size_installer")

# Where the bench's Windows keeps the user's folders (Wine versions differ),
# read once the bench is up.
DEFAULT_FOLDER = START_MENU_SHORTCUT = DESKTOP_SHORTCUT = None


def bring_up_bench():
    """Brings up the group's own bench; returns the default install folder
    and the Start-menu and Desktop shortcuts as its Windows has them."""
    global DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT
    subprocess.run([str(SOURCE_DIR / "tests" / "bench" / "up"), str(BENCH_DIR)], check=True,
                   stdout=subprocess.DEVNULL, timeout=300)
    DEFAULT_FOLDER = programs_folder() + "\\Vembrio Studio"
    START_MENU_SHORTCUT = user_folder("programs") + "\\Vembrio Studio.lnk"
    DESKTOP_SHORTCUT = user_folder("desktop") + "\\Vembrio Studio.lnk"
    return DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT


def end_bench():
    subprocess.run([str(SOURCE_DIR / "tests" / "bench" / "down"), str(BENCH_DIR)], timeout=60)


def programs_folder():
    """The user's own programs folder, which holds the default install folder."""
    return user_folder("local app data") + "\\Programs"


def setup(tail, program=SETUP, **kwargs):
    """The installer started with an exact raw command line."""
    program = windows_path(program)
    return Started(program, f'"{program}" {tail}'.rstrip(), **kwargs)


def uninstall_values():
    """{name: value} under the uninstall key, a DWORD as int; None when there
    is no key."""
    return key_values(UNINSTALL_KEY)


def expected_values(folder, files):
    # makensis counts each file in whole KiB.
    size = sum(-(-path.stat().st_size // 1024) for path in files.values())
    return {"DisplayName": "Vembrio Studio", "DisplayVersion": VERSION, "Publisher": "Vembrio Studio",
            "DisplayIcon": f"{folder}\\Vembrio Studio.exe,0", "InstallLocation": folder,
            "UninstallString": f'"{folder}\\Uninstall Vembrio Studio.exe"',
            "QuietUninstallString": f'"{folder}\\{REMOVAL_NAME}" /S', "NoModify": 1, "NoRepair": 1,
            "EstimatedSize": size, "URLInfoAbout": HOMEPAGE, "HelpLink": HOMEPAGE,
            "InstallDate": time.strftime("%Y%m%d")}


def shortcut(path):
    """What the shell reads from a shell link."""
    fields = (line.split("=", 1) for line in probe("shortcut", path))
    return {name: probe_unescape(value) for name, value in fields}


def expected_shortcut(folder):
    return {"target": f"{folder}\\Vembrio Studio.exe", "arguments": "", "folder": folder,
            "icon": f"{folder}\\Vembrio Studio.exe", "icon index": "0"}


def installed_state(folder):
    """The installed folder, the names beside it, the shortcuts and the key,
    as they are now."""
    root = unix_path(folder)
    links = {link: unix_path(link).read_bytes() for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT)
             if unix_path(link).exists()}
    return tree(root), sorted(path.name for path in root.parent.iterdir()), links, uninstall_values()


def payload_room(setup_target="installer"):
    """The longest path inside a setup's payload, as its build counted it."""
    text = (BUILD_DIR / "installer" / setup_target / "payload.nsh").read_text()
    return int(re.search(r"PAYLOAD_ROOM (\d+)", text).group(1))


def read_log(path):
    """The lines of a setup's log without their times; fails if a line has
    no local time in ISO 8601 in front."""
    lines = []
    for line in path.read_bytes().decode("utf-8").split("\r\n")[:-1]:
        stamp, _, text = line.partition(" ")
        if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d", stamp):
            raise AssertionError(f"a log line without its time: {line!r}")
        lines.append(text)
    return lines


def start_lingering_application(test, folder):
    """The installed launcher started with a stand-in that stays alive until
    its release_application()."""
    launcher = folder + "\\Vembrio Studio.exe"
    started = Started(launcher, f'"{launcher}"', linger=True)
    test.addCleanup(started.process.wait, timeout=TIME_LIMIT)
    wait_for_record(started)
    test.addCleanup(started.release_file.touch)
    return started


def start_another_setup():
    """A setup waiting on its first page, which holds the one-setup mutex;
    returns what ends it."""
    first = setup("")
    wait_for_box(None, first, caption_pattern=SETUP_CAPTION)

    def end_it():
        kill_process(wait_for_bench_process(SETUP.name, first))
        first.wait()
    return end_it


def hold_folder(test, folder):
    """A console sitting in the folder, as an Explorer window or a terminal
    does, which holds it against a rename on Windows; returns its ping's
    process, whose end lets go. Skips the test where this Wine renames such
    a folder. (Wine starts a program in the Windows folder of its Unix
    current one.)"""
    holder = subprocess.Popen(wine_command("cmd", "/d", "/c", "ping -n 120 127.0.0.1 >nul"), cwd=unix_path(folder),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    test.addCleanup(holder.wait, timeout=TIME_LIMIT)
    pinger = wait_for_bench_process("ping")
    test.addCleanup(kill_process, pinger)
    renamed = probe("rename", folder, folder + ".probe")[0]
    if renamed == "0":
        test.skipTest("this Wine renames a folder that a process sits in (Windows does not)")
    test.assertEqual(renamed, "32")
    return pinger


class InstallerTest(BenchCase):
    def setUp(self):
        super().setUp()
        close_leftover_boxes()

    def assert_installed(self, folder, files=INSTALLED_FILES, desktop_shortcut=True, extra_files=()):
        """The folder holds exactly these files (and the user's extra ones),
        with the key and the Start-menu shortcut, and the Desktop shortcut
        or none."""
        root = unix_path(folder)
        self.assertEqual({str(path.relative_to(root)) for path in root.rglob("*") if path.is_file()},
                         set(files) | set(extra_files))
        for name, source in files.items():
            self.assertEqual((root / name).read_bytes(), source.read_bytes(), name)
        self.assertEqual(uninstall_values(), expected_values(folder, files))
        self.assertEqual(shortcut(START_MENU_SHORTCUT), expected_shortcut(folder), START_MENU_SHORTCUT)
        if desktop_shortcut:
            self.assertEqual(shortcut(DESKTOP_SHORTCUT), expected_shortcut(folder), DESKTOP_SHORTCUT)
        else:
            self.assertFalse(unix_path(DESKTOP_SHORTCUT).exists(), "a Desktop shortcut the user did not have")

    def uninstall(self, folder, kept=()):
        """The real uninstaller: Yes, OK, and the folder gone, or with the
        user's entries `kept` (names at its top) only those left in it; then
        no key and no shortcut is left."""
        uninstaller = folder + "\\Uninstall Vembrio Studio.exe"
        removal = Started(uninstaller, f'"{uninstaller}"')
        answer_box(wait_for_box("Uninstall Vembrio Studio", removal), "y")
        answer_box(wait_for_box("Uninstall Vembrio Studio", removal), "Return")
        self.assertEqual(removal.wait(), 0)
        wait_for_own_commands()
        root = unix_path(folder)
        if kept:
            self.assertEqual(sorted(path.name for path in root.iterdir()), sorted(kept))
        else:
            self.assertFalse(root.exists(), "the uninstaller left the folder")
        self.assertIsNone(uninstall_values())
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            self.assertFalse(unix_path(link).exists(), link)

    def remove_installation_entries(self):
        """The shortcuts and the key, removed by hand."""
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            unix_path(link).unlink(missing_ok=True)
        import_registry("remove the uninstall key", {UNINSTALL_KEY: None})

    def remove_installation(self, folder):
        """What the uninstaller would remove, removed by hand."""
        remove_tree(folder)
        self.remove_installation_entries()
