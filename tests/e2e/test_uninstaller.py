"""The real uninstaller under Wine, in a prefix where an installer has run."""

import os
import shutil
import time
import unittest

import bench
from bench import Started, StepFailed, make_install, remove_tree, unix_path, wait_for_box
from bench.installer import RECORD_NAME, REMOVAL_NAME

FOLDER = r"C:\Apps\Vembrio Studio"
UNINSTALL_ROOT = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_KEY = UNINSTALL_ROOT + r"\VembrioStudio"
SIBLING_KEY = UNINSTALL_ROOT + r"\VembrioStudio2"
NOT_AN_INSTALLATION = "This does not look like a Vembrio Studio installation folder, so nothing was removed."
STILL_RUNNING = ("Vembrio Studio is still running, so nothing was removed.\n\n"
                 "Please close it and run the uninstaller again.")
CONFIRMATION = ("Remove Vembrio Studio from this computer?\n\n"
                "Your album projects, exported files and settings are kept.")
REMOVED = "Vembrio Studio has been removed."
COMMAND_INTERPRETER = r"C:\windows\system32\cmd.exe"
# The cleanup's pause: ping by the system folder's full path.
PAUSE = r"cmd.exe /d /c C:\windows\system32\ping.exe -n 3 127.0.0.1 >nul"
# The temporary folder of the bench's user (its TEMP variable).
HKEY_CURRENT_USER = 0x80000001
# The setup's record for the stand-in payload, which names the quiet
# removal program, runtime\ and vembrio\.
SETUP_RECORD = bench.BUILD_DIR / "installer" / "installer" / RECORD_NAME
# What the cleanup removes of an installation, in its order: the programs,
# then what the record names (sorted, as the folder lists it); a folder ends
# in "/". The record goes once they are all gone. An installation without a
# record (an earlier setup's) has no quiet removal program.
INSTALLED = ["Uninstall Vembrio Studio.exe", "Vembrio Studio.exe", REMOVAL_NAME, "runtime/", "vembrio/"]
WITHOUT_RECORD = [name for name in INSTALLED if name != REMOVAL_NAME]
# What the cleanup leaves as the record where the user's entries keep the
# folder: the managed uninstall's, once it has ended.
ENDED_RECORD = b"Vembrio Studio Setup removed Vembrio Studio from this folder. Everything else here is yours.\r\n"


def cleanup_command(folder, removed, checked=True):
    """The cleanup for the folder (as the command names it) that removes
    these entries, then, once they are all gone (`checked`: each is a name
    cmd takes), the record and the folder once it is empty, and a folder
    the user's entries keep gets the ended record."""
    removals = "".join(f' & rmdir /s /q "{folder}\\{name[:-1]}"' if name.endswith("/") else
                       f' & del /f /q /a "{folder}\\{name}"' for name in removed)
    if not checked:
        return f'{PAUSE}{removals} & rmdir "{folder}"'
    checks = " &" + "".join(f' if not exist "{folder}\\{name.rstrip("/")}"' for name in removed)
    record = f"{folder}\\{RECORD_NAME}"
    ending = (f' (del /f /q /a "{record}" & rmdir "{folder}" & if exist "{folder}" echo '
              f'{ENDED_RECORD.decode().strip()}>"{record}")')
    return f"{PAUSE}{removals}{checks}{ending}"


def not_deleted_report(folder, code):
    return (f'The folder "{folder}" could not be deleted. Please delete it yourself.\n\n'
            f"{bench.system_text(code)}(Windows error {code})")


class Installation:
    """What the installer leaves: the folder, two shortcuts and the uninstall
    key, beside look-alikes that belong to others and must stay."""

    def __init__(self, folder, shortcuts=True, key=True, runtime="standin", record=b""):
        """record: lines the setup's record names besides its own, or None
        for an installation without one."""
        self.folder = folder
        remove_tree(folder)  # what an earlier failed case may have left
        self.root = make_install(folder, runtime=runtime)
        (self.root / "vembrio" / "settings.json").write_text("{}\n")
        if record is not None:
            (self.root / RECORD_NAME).write_bytes(SETUP_RECORD.read_bytes() + record)
            (self.root / REMOVAL_NAME).write_bytes(b"the quiet removal program")
        self.neighbour = self.root.parent / "Album Projects" / "summer.vembrio"
        self.neighbour.parent.mkdir(parents=True, exist_ok=True)
        self.neighbour.write_text("album\n")

        programs, desktop, common_programs = (unix_path(bench.user_folder(name)) for name in ("programs", "desktop", "common programs"))
        self.shortcuts = [programs / "Vembrio Studio.lnk", desktop / "Vembrio Studio.lnk"] if shortcuts else []
        self.decoys = [common_programs / "Vembrio Studio.lnk",
                       programs / "Vembrio Studio" / "Vembrio Studio.lnk",
                       desktop / "Vembrio Studio - Beta.lnk"]
        for shortcut in self.shortcuts + self.decoys:
            shortcut.parent.mkdir(parents=True, exist_ok=True)
            shortcut.write_bytes(b"L\0\0\0" + folder.encode("utf-16-le"))

        keys = {SIBLING_KEY: {"DisplayName": "Vembrio Studio 2"}}
        if key:
            keys[UNINSTALL_KEY] = {"DisplayName": "Vembrio Studio",
                                   "UninstallString": f'"{folder}\\Uninstall Vembrio Studio.exe"', "NoModify": 1}
            keys[UNINSTALL_KEY + r"\Details"] = {"Channel": "stable"}
        self.keys = {bench.long_key(k) for k in keys}
        bench.import_registry("fixture: the uninstall keys", keys)
        missing = self.keys - bench.registry_keys(UNINSTALL_ROOT)
        if missing:
            raise StepFailed(f"fixture: reg import succeeded but {sorted(missing)} are not there")

    def remove(self):
        remove_tree(self.folder)
        for path in self.shortcuts + self.decoys + [self.neighbour]:
            path.unlink(missing_ok=True)
        bench.import_registry("fixture: remove the uninstall keys", {UNINSTALL_KEY: None, SIBLING_KEY: None})

    def uninstall(self, command_line_tail="", **kwargs):
        program = self.folder + r"\Uninstall Vembrio Studio.exe"
        raw = f'"{program}" {command_line_tail}' if command_line_tail else f'"{program}"'
        return Started(program, raw, relay=True, **kwargs)

    def folder_intact(self):
        return all((self.root / name).exists() for name in
                   ("Vembrio Studio.exe", "Uninstall Vembrio Studio.exe", "vembrio/settings.json"))

    def assert_untouched(self, test):
        test.assertTrue(self.folder_intact())
        for path in self.shortcuts + self.decoys + [self.neighbour]:
            test.assertTrue(path.exists(), path)
        test.assertEqual(self.keys - bench.registry_keys(UNINSTALL_ROOT), set(), "keys that are gone")

    def assert_folder_removed(self, test, timeout=bench.TIME_LIMIT):
        deadline = time.monotonic() + timeout
        while self.root.exists() and time.monotonic() < deadline:
            time.sleep(0.2)
        test.assertFalse(self.root.exists(), "the install folder is still there")
        test.assertTrue(self.neighbour.exists(), "a folder beside the installation was touched")
        # The folder goes before the cleanup's last step, which writes the
        # ended record where the folder is still there: an installation
        # made in its place before that step would get it.
        bench.wait_for_own_commands()


class UninstallTest(bench.BenchCase):
    def setUp(self):
        super().setUp()
        bench.close_leftover_boxes()
        self.installations = []

    def tearDown(self):
        for installation in self.installations:
            installation.remove()

    def install(self, folder=FOLDER, **kwargs):
        installation = Installation(folder, **kwargs)
        self.installations.append(installation)
        return installation

    def answer_confirmation(self, started, key):
        window = wait_for_box("Uninstall Vembrio Studio", started)
        self.assertEqual(started.calls("user32.MessageBoxW"),
                         [bench.message_box(CONFIRMATION, "Uninstall Vembrio Studio", 0x24)])
        bench.answer_box(window, key)

    def expect_warning(self, started, text):
        window = wait_for_box("Vembrio Studio", started)
        self.assertEqual(started.calls("user32.MessageBoxW"), [bench.message_box(text, "Vembrio Studio", 0x30)])
        bench.answer_box(window, "Return")
        self.assertEqual(started.wait(), 1)

    def run_uninstall(self, installation, tail="", **kwargs):
        """Yes, then the notice; returns the started uninstaller while the
        notice still shows."""
        started = installation.uninstall(tail, **kwargs)
        self.answer_confirmation(started, "y")
        notice = wait_for_box("Uninstall Vembrio Studio", started)
        self.assertEqual(started.calls("user32.MessageBoxW")[1],
                         bench.message_box(REMOVED, "Uninstall Vembrio Studio", 0x40))
        # While the notice shows, the entries are gone and the folder is not.
        for shortcut in installation.shortcuts:
            self.assertFalse(shortcut.exists(), shortcut)
        keys_left = bench.registry_keys(UNINSTALL_ROOT)
        self.assertEqual({key for key in keys_left if key.startswith(bench.long_key(UNINSTALL_KEY + "\\"))
                          or key == bench.long_key(UNINSTALL_KEY)}, set())
        self.assertIn(bench.long_key(SIBLING_KEY), keys_left)
        for decoy in installation.decoys:
            self.assertTrue(decoy.exists(), decoy)
        self.assertTrue(installation.folder_intact())
        bench.answer_box(notice, "Return")
        return started

    def cleanup_start(self, started):
        """The CreateProcessW call of the cleanup; relay cuts its command line."""
        [start] = started.calls("KERNEL32.CreateProcessW")
        return start

    def read_cleanup(self):
        """The command line and current folder of the uninstaller's cleanup,
        as the system has them, read while it is held at its pause."""
        pause = bench.wait_for_bench_process(bench.CLEANUP_PAUSE)
        bench.pause_process(pause)
        try:
            lines = bench.probe("commands", COMMAND_INTERPRETER)
        finally:
            bench.continue_process(pause)
        started = [(bench.probe_unescape(command), bench.probe_unescape(folder))
                   for command, folder in zip(lines[::2], lines[1::2]) if bench.probe_unescape(command).startswith(PAUSE)]
        self.assertEqual(len(started), 1, lines)
        return started[0]

    def assert_cleanup(self, started, cleanup, command, current_folder):
        """The cleanup, read while held, and its start: the system's cmd.exe,
        hidden, in that folder, with exactly that command line."""
        self.assertEqual(cleanup, (command, current_folder))
        start = self.cleanup_start(started)
        self.assertTrue(command.startswith(start["command line"]), start["command line"])
        self.assertEqual({**start, "command line": command},
                         bench.process_start(COMMAND_INTERPRETER, command, 0x08000000, current_folder))


def processes_in(folder):
    prefix = folder.lower() + "\\"
    return [image for image in bench.probe("processes") if image.lower().startswith(prefix)]


class Refusals(UninstallTest):
    def test_folders_that_are_no_installation(self):
        cases = [(r"C:\Tools\Vembrio Studio (old)", "standin"), (r"C:\Tools\Vembrio Studio2", "standin"),
                 (r"C:\Tools\MyVembrio Studio", "standin"), (FOLDER, "missing"), (FOLDER, "empty")]
        for folder, runtime in cases:
            with self.subTest(folder=folder, runtime=runtime):
                installation = self.install(folder, runtime=runtime)
                self.expect_warning(installation.uninstall(), NOT_AN_INSTALLATION)
                installation.assert_untouched(self)
                installation.remove()

    def test_application_still_running(self):
        installation = self.install()
        launcher = FOLDER + r"\Vembrio Studio.exe"
        application = Started(launcher, f'"{launcher}"', linger=True)
        self.addCleanup(application.release_file.touch)
        self.assertEqual(application.wait(), 0)
        bench.wait_for_record(application)
        self.assertEqual(processes_in(FOLDER), [FOLDER + r"\runtime\pythonw.exe"])

        self.expect_warning(installation.uninstall(), STILL_RUNNING)
        installation.assert_untouched(self)

        # Once the application has ended, the uninstall goes ahead.
        application.release_application()
        deadline = time.monotonic() + bench.TIME_LIMIT
        while processes_in(FOLDER) and time.monotonic() < deadline:
            time.sleep(0.1)
        started = installation.uninstall()
        self.answer_confirmation(started, "y")
        bench.answer_box(wait_for_box("Uninstall Vembrio Studio", started), "Return")
        self.assertEqual(started.wait(), 0)
        installation.assert_folder_removed(self)


class AnswerNo(UninstallTest):
    def test_no_changes_nothing(self):
        bench.map_drive("d", bench.BENCH_DIR / "drive-d")
        for folder, tail in ((FOLDER, ""), (r"C:\Vembrio Studio", "/S"), (r"D:\Programs\VEMBRIO STUDIO", "")):
            with self.subTest(folder=folder):
                installation = self.install(folder)
                started = installation.uninstall(tail)
                self.answer_confirmation(started, "n")
                self.assertEqual(started.wait(), 0)
                # The uninstaller has ended without deleting or starting
                # anything, so nothing can change later.
                self.assertEqual(started.call_names("KERNEL32.DeleteFileW", "advapi32.RegDeleteTreeW",
                                                    "KERNEL32.CreateProcessW"), [])
                installation.assert_untouched(self)
                installation.remove()

    def test_question_that_cannot_show_is_no_answer(self):
        # Without a display the box's window cannot be made and MessageBoxW
        # fails at once: nothing was asked, so nothing changes, and the
        # uninstaller says it failed rather than that the user said No.
        installation = self.install()
        started = installation.uninstall(environment={"DISPLAY": ""})
        self.assertEqual(started.wait(), 1)
        self.assertEqual(started.calls("user32.MessageBoxW"),
                         [bench.message_box(CONFIRMATION, "Uninstall Vembrio Studio", 0x24)])
        self.assertEqual(started.call_names("KERNEL32.DeleteFileW", "advapi32.RegDeleteTreeW",
                                            "KERNEL32.CreateProcessW"), [])
        installation.assert_untouched(self)


class AnswerYes(UninstallTest):
    def test_yes_removes_the_product(self):
        # Arguments change nothing: there is no silent mode.
        installation = self.install()
        started = self.run_uninstall(installation, '/S --quiet "C:\\Apps"')
        cleanup = self.read_cleanup()
        self.assertEqual(started.wait(), 0)
        self.assertTrue(installation.folder_intact(), "the folder must go only after the uninstaller ended")
        # No console window shows while the command waits and deletes: looked
        # for until the folder is gone, however long the command takes.
        deadline = time.monotonic() + bench.TIME_LIMIT
        while installation.root.exists() and time.monotonic() < deadline:
            self.assertEqual(bench.visible_windows("."), [])
            time.sleep(0.1)
        installation.assert_folder_removed(self)

        programs, desktop = bench.user_folder("programs"), bench.user_folder("desktop")
        # (The shell loads DLLs and asks for the system folder too, so those
        # calls are left out.)
        self.assertEqual(started.call_names(*bench.CALL_FIELDS.keys() - {"KERNEL32.GetSystemDirectoryW",
                                                                         "KERNEL32.LoadLibraryExW"}), [
            "KERNEL32.SetDefaultDllDirectories", "user32.MessageBoxW", "shell32.SHGetFolderPathW",
            "KERNEL32.DeleteFileW", "shell32.SHGetFolderPathW", "KERNEL32.DeleteFileW", "advapi32.RegDeleteTreeW",
            "user32.MessageBoxW", "KERNEL32.GetTempPathW", "KERNEL32.CreateProcessW"])
        self.assertEqual(started.calls("KERNEL32.SetDefaultDllDirectories"), [{"flags": 0x800}])
        self.assertEqual(started.calls("shell32.SHGetFolderPathW"), [
            {"owner": 0, "folder": 0x02, "token": 0, "flags": 0}, {"owner": 0, "folder": 0x10, "token": 0, "flags": 0}])
        self.assertEqual(started.calls("KERNEL32.DeleteFileW"), [
            {"path": programs + r"\Vembrio Studio.lnk"}, {"path": desktop + r"\Vembrio Studio.lnk"}])
        self.assertEqual(started.calls("advapi32.RegDeleteTreeW"), [
            {"key": HKEY_CURRENT_USER, "sub key": r"Software\Microsoft\Windows\CurrentVersion\Uninstall\VembrioStudio"}])
        self.assert_cleanup(started, cleanup, cleanup_command(FOLDER, INSTALLED), bench.user_folder("temp"))
        self.assertEqual(bench.probe("temp"), [bench.user_folder("temp")])

    def test_nothing_left_to_remove_but_the_folder(self):
        # Without a record (an earlier setup's installation), the programs,
        # runtime\ and vembrio\ are the product's.
        for record in (b"", None):
            with self.subTest(record=record is not None):
                installation = self.install(shortcuts=False, key=False, record=record)
                started = self.run_uninstall(installation)
                cleanup = self.read_cleanup()
                self.assertEqual(started.wait(), 0)
                self.assertEqual(cleanup[0], cleanup_command(FOLDER, INSTALLED if record is not None else WITHOUT_RECORD))
                installation.assert_folder_removed(self)

    def test_folder_path_is_never_read_by_the_command_interpreter(self):
        # cmd would expand %USERNAME%, %TEMP% and !PATH! even inside quotes,
        # and then remove the decoy the expansion names, or nothing.
        user = bench.wine_step("cmd: the user name", "cmd", "/c", "echo %USERNAME%").stdout.strip()
        decoy = unix_path(f"C:\\Apps\\{user}\\Vembrio Studio")
        decoy.mkdir(parents=True, exist_ok=True)
        (decoy / "keep.txt").write_text("keep\n")
        self.addCleanup(shutil.rmtree, decoy.parent, ignore_errors=True)
        bench.map_drive("d", bench.BENCH_DIR / "drive-d")
        cases = [(r"C:\Apps\%USERNAME%\Vembrio Studio", "Vembrio Studio", "C:\\Apps\\%USERNAME%\\"),
                 (r"C:\Apps\100%TEMP% & co ^!PATH!\Vembrio Studio", "Vembrio Studio",
                  "C:\\Apps\\100%TEMP% & co ^!PATH!\\"),
                 (r"D:\a & b ^c\vembrio studio", "D:\\a & b ^c\\vembrio studio", bench.user_folder("temp"))]
        for folder, named_as, current_folder in cases:
            with self.subTest(folder=folder):
                installation = self.install(folder)
                started = self.run_uninstall(installation)
                cleanup = self.read_cleanup()
                self.assertEqual(started.wait(), 0)
                self.assert_cleanup(started, cleanup, cleanup_command(named_as, INSTALLED), current_folder)
                installation.assert_folder_removed(self)
                self.assertTrue((decoy / "keep.txt").exists(), "the decoy the expansion names was removed")

    def test_cleanup_that_cannot_start(self):
        system32 = bench.PREFIX / "drive_c" / "windows" / "system32"
        (system32 / "cmd.exe").rename(system32 / "cmd.exe.away")
        self.addCleanup((system32 / "cmd.exe.away").rename, system32 / "cmd.exe")
        code = int(bench.probe("create", COMMAND_INTERPRETER)[0])
        installation = self.install()
        started = self.run_uninstall(installation)
        report = wait_for_box("Vembrio Studio", started)
        self.assertEqual(started.calls("user32.MessageBoxW")[2],
                         bench.message_box(not_deleted_report(FOLDER, code), "Vembrio Studio", 0x10))
        bench.answer_box(report, "Return")
        self.assertEqual(started.wait(), 1)
        self.assertEqual(len(started.calls("KERNEL32.CreateProcessW")), 1)
        self.assertTrue(installation.folder_intact())

    def test_planted_programs_and_dlls_are_not_used(self):
        # Wine prefers a planted DLL only when told to, as Windows does for
        # one that is not a known system DLL; the boxes load uxtheme, the
        # shell version.
        for dll in ("uxtheme", "version"):
            with self.subTest(dll=dll):
                installation = self.install()
                shutil.copy(bench.PYTHONW_STANDIN, installation.root / "cmd.exe")
                shutil.copy(bench.STANDIN_DIR / "marker.dll", installation.root / f"{dll}.dll")
                started = installation.uninstall(environment={"WINEDLLOVERRIDES": bench.dll_overrides(f"{dll}=n,b")})
                self.answer_confirmation(started, "y")
                notice = wait_for_box("Uninstall Vembrio Studio", started)
                self.assertFalse((installation.root / f"{dll}.dll.loaded").exists(), f"the planted {dll}.dll was loaded")
                bench.answer_box(notice, "Return")
                self.assertEqual(started.wait(), 0)
                self.assertEqual(self.cleanup_start(started)["application name"], COMMAND_INTERPRETER)
                bench.wait_for_own_commands()
                self.assertFalse(started.record.exists(), "the cmd.exe in the install folder ran")
                # What was planted is no entry of the product's: it stays, and
                # so does the folder, with the record of an ended removal.
                self.assertEqual(sorted(path.name for path in installation.root.iterdir()),
                                 [RECORD_NAME, "cmd.exe", f"{dll}.dll"])
                self.assertEqual((installation.root / RECORD_NAME).read_bytes(), ENDED_RECORD)


def files_below(root):
    """{path below root: its bytes, or None for a folder or a link}."""
    return {path.relative_to(root).as_posix(): None if path.is_symlink() or path.is_dir() else path.read_bytes()
            for path in sorted(root.rglob("*"))}


class UsersEntries(UninstallTest):
    """What the user keeps in the install folder stays after Yes, as the
    question promises, and so does the folder that holds it."""

    USERS_FILES = {"my album.vembrio": b"an album saved into the installation",
                   "Albums/summer.vembrio": b"summer", "Albums/2026/winter.vembrio": b"winter"}

    def put(self, root, files):
        for name, data in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_bytes(data)

    def uninstall_and_wait(self, installation):
        """Yes and OK; returns the cleanup's command line, once it has ended."""
        started = self.run_uninstall(installation)
        command, current_folder = self.read_cleanup()
        self.assertEqual(started.wait(), 0)
        bench.wait_for_own_commands()
        return command

    def test_users_album_and_albums_folder_stay_with_their_bytes(self):
        installation = self.install()
        self.put(installation.root, self.USERS_FILES)
        # A link of the user's to albums beside the installation: neither it
        # nor what it points to is touched.
        os.symlink(installation.neighbour.parent, installation.root / "Linked albums")
        command = self.uninstall_and_wait(installation)
        self.assertEqual(command, cleanup_command(FOLDER, INSTALLED))
        self.assertEqual(files_below(installation.root),
                         {"Albums": None, "Albums/2026": None, "Linked albums": None, RECORD_NAME: ENDED_RECORD,
                          **self.USERS_FILES})
        self.assertEqual(installation.neighbour.read_text(), "album\n")

    def test_users_entry_named_like_the_products(self):
        # What an update kept beside the product's vembrio\ is the user's.
        installation = self.install()
        kept = {"vembrio (yours)/notes.txt": b"notes", "runtime (yours).txt": b"runtime notes"}
        self.put(installation.root, kept)
        self.assertEqual(self.uninstall_and_wait(installation), cleanup_command(FOLDER, INSTALLED))
        self.assertEqual(files_below(installation.root), {"vembrio (yours)": None, RECORD_NAME: ENDED_RECORD, **kept})

    def test_what_the_record_names(self):
        # The record names an entry no longer there, one with the signs cmd
        # takes inside quotes, and some that cmd would read as variables or
        # as the end of the quotes: those are never written into the
        # command, and stay with the folder.
        signs = "Licences & Notes ^1 (x)"
        # A product's entry left keeps the record as it was, naming it.
        variables = "".join(line + "\r\n" for line in ["100%TEMP%", "!PATH!"]).encode()
        cases = [("dropped", ["extras"], {}, INSTALLED, True, None),
                 ("signs", [signs], {f"{signs}/a.txt": b"a"},
                  INSTALLED[:2] + [signs + "/"] + INSTALLED[2:], True, None),
                 ("variables", ["100%TEMP%", "!PATH!"], {"100%TEMP%/a.txt": b"a", "!PATH!": b"b"}, INSTALLED, False,
                  {"100%TEMP%": None, "100%TEMP%/a.txt": b"a", "!PATH!": b"b",
                   RECORD_NAME: SETUP_RECORD.read_bytes() + variables})]
        for name, lines, files, removed, checked, left in cases:
            with self.subTest(name):
                installation = self.install(record="".join(line + "\r\n" for line in lines).encode())
                self.put(installation.root, files)
                self.assertEqual(self.uninstall_and_wait(installation), cleanup_command(FOLDER, removed, checked))
                if left is None:
                    installation.assert_folder_removed(self)
                else:
                    self.assertEqual(files_below(installation.root), left)
                self.assertTrue(unix_path(bench.user_folder("temp")).is_dir())
                installation.remove()

    def test_without_a_record_the_programs_runtime_and_vembrio(self):
        # A copy of an earlier setup's, or a portable copy with the
        # uninstaller put in: everything else is the user's.
        installation = self.install(record=None)
        kept = {"extras/readme.txt": b"readme", **self.USERS_FILES}
        self.put(installation.root, kept)
        self.assertEqual(self.uninstall_and_wait(installation), cleanup_command(FOLDER, WITHOUT_RECORD))
        self.assertEqual(files_below(installation.root),
                         {"Albums": None, "Albums/2026": None, "extras": None, RECORD_NAME: ENDED_RECORD, **kept})

    def test_a_product_entry_that_is_a_link_is_removed_as_the_link(self):
        # vembrio\ moved to another disk, a link in its place: rmdir without
        # /s. (Windows removes the link; Wine's rmdir acts on the folder it
        # points to and fails while that holds anything, so the link stays
        # here. Either way its files stay.)
        installation = self.install()
        moved = installation.root.parent / "vembrio elsewhere"
        shutil.rmtree(moved, ignore_errors=True)
        shutil.move(installation.root / "vembrio", moved)
        self.addCleanup(shutil.rmtree, moved, ignore_errors=True)
        os.symlink(moved, installation.root / "vembrio")
        command = self.uninstall_and_wait(installation)
        self.assertEqual(command, cleanup_command(FOLDER, INSTALLED).replace(
            f' & rmdir /s /q "{FOLDER}\\vembrio"', f' & rmdir "{FOLDER}\\vembrio"'))
        self.assertEqual(files_below(moved), {"__main__.py": b"print('Vembrio Studio')\n", "settings.json": b"{}\n"})

    def test_application_running(self):
        # Started while the question shows, after the check for a running
        # program: Windows cannot delete a running program, nor can Wine.
        # Its pythonw.exe stays, with runtime\ and the folder that hold it;
        # the rest of the product goes, and the record stays as it was,
        # naming what is left, so that the next setup or removal finishes it.
        installation = self.install()
        started = installation.uninstall()
        wait_for_box("Uninstall Vembrio Studio", started)
        launcher = FOLDER + r"\Vembrio Studio.exe"
        application = Started(launcher, f'"{launcher}"', linger=True)
        self.addCleanup(application.release_file.touch)
        self.assertEqual(application.wait(), 0)
        bench.wait_for_record(application)
        self.answer_confirmation(started, "y")
        bench.answer_box(wait_for_box("Uninstall Vembrio Studio", started), "Return")
        self.assertEqual(started.wait(), 0)
        bench.wait_for_own_commands()
        self.assertEqual(files_below(installation.root),
                         {"runtime": None, "runtime/pythonw.exe": bench.PYTHONW_STANDIN.read_bytes(),
                          RECORD_NAME: SETUP_RECORD.read_bytes()})
        self.assertEqual(processes_in(FOLDER), [FOLDER + r"\runtime\pythonw.exe"])


if __name__ == "__main__":
    unittest.main()
