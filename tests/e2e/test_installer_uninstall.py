"""The setup's managed uninstall, in a prefix of its own, as fleet tools run
it: "Vembrio Studio Setup.exe" /UNINSTALL /S /LOG=... [/D=...]. Each
outcome with its code and its log's last line, nothing changed where
nothing may change, the user's entries and shortcuts kept, a reinstall over
what it kept, and a removal killed at any moment finished by the next."""

import os
import shutil
import subprocess
import time
import unittest

import bench
from bench import unix_path
from bench import installer
from bench.installer import (EXIT_CANCELLED, EXIT_FAILED, EXIT_FILE_IN_USE, EXIT_FOLDER_TOO_LONG, EXIT_FOLDER_UNUSABLE, EXIT_INSTALLED,
                             EXIT_PROGRAM_RUNNING, EXIT_TRY_AGAIN, INSTALLED_FILES, RECORD_NAME, REAL_SIZE_SETUP, REMOVAL_NAME,
                             UNINSTALL_KEY, InstallerTest, hold_folder, read_log, setup, start_lingering_application,
                             uninstall_values)
from bench.state import snapshot, tree
from bench.setup_texts import UNINSTALL_RUNNING_TEXT, linked_text, log_words

EXIT_NOT_INSTALLED = 1605  # ERROR_UNKNOWN_PRODUCT
CONFIRM_TEXT = "Remove Vembrio Studio from this computer?\n\nYour album projects, exported files and settings are kept."
REMOVED_TEXT = "Vembrio Studio has been removed."
# The record's heading once a removal has ended: nothing of the product is left.
REMOVAL_ENDED = "Vembrio Studio Setup removed Vembrio Studio from this folder. Everything else here is yours."
USERS_FILES = {"summer.vembrio": b"an album saved into the installation", "Albums/winter.vembrio": b"another album"}
DEFAULT_FOLDER = START_MENU_SHORTCUT = DESKTOP_SHORTCUT = None


def setUpModule():
    global DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT
    DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT = installer.bring_up_bench()


tearDownModule = installer.end_bench


def put_users_files(root):
    for name, data in USERS_FILES.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_bytes(data)


def users_tree(root):
    return {name: (root / name).read_bytes() for name in USERS_FILES if (root / name).is_file()}


def programs_parent():
    """The folder that holds the default install folder."""
    return installer.programs_folder()


def beside(root):
    return sorted(path.name for path in root.parent.iterdir())


def wait_until(started, moment):
    """Waits until moment() is true, looking as often as it can; False if
    the setup ends first."""
    deadline = time.monotonic() + 10 * bench.TIME_LIMIT
    while not moment():
        if started.ended() or time.monotonic() > deadline:
            return False
        time.sleep(0.001)
    return True


class Uninstall(InstallerTest):
    def setUp(self):
        super().setUp()
        self.log = bench.RUNS_DIR / "uninstall.log"
        # Later cases start from no installation, whatever fails here.
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        self.addCleanup(shutil.rmtree, unix_path(DEFAULT_FOLDER).parent, ignore_errors=True)

    def uninstall_silently(self, tail=""):
        return setup(f"/UNINSTALL /S /LOG={bench.windows_path(self.log)} {tail}".rstrip()).wait()

    def test_removed_silently_with_its_code_and_log(self):
        before = snapshot()
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assertEqual(self.uninstall_silently(), EXIT_INSTALLED)
        self.assertFalse(unix_path(DEFAULT_FOLDER).exists())
        self.assertIsNone(uninstall_values())
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            self.assertFalse(unix_path(link).exists(), link)
        self.assertEqual(list(unix_path(DEFAULT_FOLDER).parent.iterdir()), [], "something beside the folder")
        after = snapshot()
        # What the install made above the folder stays, as after the uninstaller.
        self.assertEqual({name for name in after[0] - before[0] if "uninstall.log" not in name},
                         {str(unix_path(DEFAULT_FOLDER).parent.relative_to(bench.BENCH_DIR))})
        lines = read_log(self.log)
        for step in (f"Target folder: {DEFAULT_FOLDER} (from the last install)", "Uninstalling",
                     f"Removed the Start-menu shortcut \"{START_MENU_SHORTCUT}\"",
                     f"Removed the Desktop shortcut \"{DESKTOP_SHORTCUT}\"",
                     f"Removed the folder \"{DEFAULT_FOLDER}\".",
                     f"Removed the uninstall key {installer.UNINSTALL_KEY}"):
            self.assertIn(step, lines)
        self.assertEqual(lines[-1], "Exit code 0: removed.")

    def test_users_entries_kept_with_the_record_and_taken_in_by_a_reinstall(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        root = unix_path(DEFAULT_FOLDER)
        put_users_files(root)
        self.assertEqual(self.uninstall_silently(), EXIT_INSTALLED)
        self.assertEqual(sorted(str(path.relative_to(root)) for path in root.rglob("*")),
                         sorted([RECORD_NAME, "Albums", *USERS_FILES]))
        self.assertEqual(users_tree(root), USERS_FILES)
        # It says now that nothing of the product is left.
        self.assertEqual((root / RECORD_NAME).read_bytes(), REMOVAL_ENDED.encode() + b"\r\n")
        self.assertIsNone(uninstall_values())
        lines = read_log(self.log)
        for name in ("summer.vembrio", "Albums"):
            self.assertIn(f'Kept the user\'s "{name}" in "{DEFAULT_FOLDER}".', lines)
        self.assertEqual(lines[-1], f'Exit code 0: removed; the user\'s entries are kept in "{DEFAULT_FOLDER}".')
        # Again: nothing installed there any more.
        self.assertEqual(self.uninstall_silently(), EXIT_NOT_INSTALLED)
        self.assertEqual(users_tree(root), USERS_FILES)

        # A later install takes them in, as an update does.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assert_installed(DEFAULT_FOLDER, extra_files=set(USERS_FILES))
        self.assertEqual(users_tree(root), USERS_FILES)

    def test_refused_with_nothing_changed(self):
        other = unix_path("C:\\Not Installed\\Vembrio Studio")
        self.addCleanup(shutil.rmtree, other.parent, ignore_errors=True)

        def users_folder():
            other.mkdir(parents=True)
            (other / "summer.vembrio").write_text("album")

        def application_running():
            self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
            return start_lingering_application(self, DEFAULT_FOLDER).release_application

        # (what is arranged, the tail, the exit code, the log's last words)
        cases = [(None, "", EXIT_NOT_INSTALLED, "not installed"),
                 (None, "/D=C:\\Not Installed", EXIT_NOT_INSTALLED, "not installed"),
                 (users_folder, "/D=C:\\Not Installed", EXIT_NOT_INSTALLED, "not installed"),
                 (None, "/D=Albums", EXIT_FOLDER_UNUSABLE, "the folder is not usable"),
                 (application_running, "", EXIT_PROGRAM_RUNNING, "a program of the folder is running"),
                 (installer.start_another_setup, "", EXIT_TRY_AGAIN, "another setup or an uninstall is running; try again later")]
        for arrange, tail, exit_code, meaning in cases:
            with self.subTest(tail=tail, outcome=meaning, arranged=arrange and arrange.__name__):
                undo = arrange() if arrange else None
                before = snapshot()
                self.assertEqual(self.uninstall_silently(tail), exit_code)
                self.assertEqual(read_log(self.log)[-1], f"Exit code {exit_code}: {meaning}.")
                after = snapshot()
                self.assertEqual({name for name in after[0] ^ before[0] if "uninstall.log" not in name}, set())
                self.assertEqual(after[1], before[1])
                if undo:
                    undo()
                self.remove_installation(DEFAULT_FOLDER)

    def test_an_uninstall_still_removing_the_folder_is_waited_for(self):
        # The uninstaller's hidden cleanup, held at its pause.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        uninstaller = DEFAULT_FOLDER + "\\Uninstall Vembrio Studio.exe"
        removal = bench.Started(uninstaller, f'"{uninstaller}"')
        bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", removal), "y")
        bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", removal), "Return")
        self.assertEqual(removal.wait(), 0)
        pause = bench.wait_for_bench_process(bench.CLEANUP_PAUSE)
        bench.pause_process(pause)
        self.addCleanup(bench.continue_process, pause)
        # Given with /D=: the uninstaller has removed the key already.
        started = setup(f"/UNINSTALL /S /LOG={bench.windows_path(self.log)} /D={DEFAULT_FOLDER}")
        deadline = time.monotonic() + bench.TIME_LIMIT
        while "Waiting for the removal of Vembrio Studio" not in (
                self.log.read_text(encoding="utf-8", errors="replace") if self.log.exists() else ""):
            self.assertFalse(started.ended(), "the uninstall did not wait for the cleanup")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.05)
        self.assertFalse(started.ended())
        bench.continue_process(pause)
        # Once the cleanup has removed it, there is nothing left to remove.
        self.assertEqual(started.wait(), EXIT_NOT_INSTALLED)
        self.assertEqual(read_log(self.log)[-1], f"Exit code {EXIT_NOT_INSTALLED}: not installed.")
        self.assertFalse(unix_path(DEFAULT_FOLDER).exists())

    def test_held_file_keeps_everything(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        # Its runtime\ held: the programs have moved when the setup finds it.
        hold_folder(self, DEFAULT_FOLDER + "\\runtime")
        before = snapshot()
        self.assertEqual(self.uninstall_silently(), EXIT_FILE_IN_USE)
        self.assertEqual(read_log(self.log)[-1], f"Exit code {EXIT_FILE_IN_USE}: a file of the installed version "
                                                 "is held open.")
        after = snapshot()
        self.assertEqual({name for name in after[0] ^ before[0] if "uninstall.log" not in name}, set())
        self.assertEqual(after[1], before[1])

    def test_interactive_asks_with_the_uninstallers_box(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        before = snapshot(), tree(unix_path(DEFAULT_FOLDER))
        started = setup("/UNINSTALL", message_boxes=True)
        bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", started), "n")
        self.assertEqual(started.wait(), EXIT_CANCELLED)
        self.assertEqual(started.box_texts(), [CONFIRM_TEXT])
        self.assertEqual((snapshot(), tree(unix_path(DEFAULT_FOLDER))), before)

        started = setup("/UNINSTALL", message_boxes=True)
        bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", started), "y")
        bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", started), "Return")
        self.assertEqual(started.wait(), EXIT_INSTALLED)
        self.assertEqual(started.box_texts(), [CONFIRM_TEXT, REMOVED_TEXT])
        self.assertFalse(unix_path(DEFAULT_FOLDER).exists())
        self.assertIsNone(uninstall_values())

    def test_a_question_that_cannot_show_is_no_answer(self):
        # Without a display MessageBoxW fails at once: nothing was asked,
        # so nothing changes, and the setup says it failed, not that the
        # user cancelled.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        before = snapshot(), tree(unix_path(DEFAULT_FOLDER))
        started = setup(f"/UNINSTALL /LOG={bench.windows_path(self.log)}", environment={"DISPLAY": ""})
        self.assertEqual(started.wait(), EXIT_FAILED)
        self.assertEqual(read_log(self.log)[-3:], [
            "Asked: " + log_words(CONFIRM_TEXT),
            "Failed: the question could not be shown, so nothing was changed.",
            f"Exit code {EXIT_FAILED}: the question could not be shown."])
        after = snapshot(), tree(unix_path(DEFAULT_FOLDER))
        self.assertEqual({name for name in after[0][0] ^ before[0][0] if "uninstall.log" not in name}, set())
        self.assertEqual((after[0][1], after[1]), (before[0][1], before[1]))

    def test_a_users_shortcut_of_that_name_to_elsewhere_is_kept(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        # The user's own shortcut of that name, to another program.
        unix_path(DESKTOP_SHORTCUT).unlink()
        bench.probe("make-shortcut", DESKTOP_SHORTCUT, "C:\\windows\\notepad.exe")
        kept = unix_path(DESKTOP_SHORTCUT).read_bytes()
        self.assertEqual(self.uninstall_silently(), EXIT_INSTALLED)
        self.assertEqual(unix_path(DESKTOP_SHORTCUT).read_bytes(), kept)
        self.assertFalse(unix_path(START_MENU_SHORTCUT).exists())
        self.assertIn(f"Kept the Desktop shortcut \"{DESKTOP_SHORTCUT}\": it does not start "
                      f"\"{DEFAULT_FOLDER}\\Vembrio Studio.exe\".", read_log(self.log))
        unix_path(DESKTOP_SHORTCUT).unlink()

    def test_started_as_the_intune_docs_say(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        log = "C:\\Intune Logs \u00e9t\u00e9\\Vembrio Studio Uninstall.log"
        unix_path(log).parent.mkdir(parents=True, exist_ok=True)
        self.addCleanup(shutil.rmtree, unix_path(log).parent, ignore_errors=True)
        # Quoted, from the package's own content, with the test's folder as
        # the current one (another than the setup's).
        self.assertEqual(setup(f'/UNINSTALL /S /LOG="{log}"').wait(), EXIT_INSTALLED)
        self.assertEqual(read_log(unix_path(log))[-1], "Exit code 0: removed.")
        self.assertFalse(unix_path(DEFAULT_FOLDER).exists())
        self.assertIsNone(uninstall_values())

    def test_application_started_while_asked_keeps_everything(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        before = snapshot()
        started = setup(f"/UNINSTALL /LOG={bench.windows_path(self.log)}", message_boxes=True)
        question = bench.wait_for_box("Uninstall Vembrio Studio", started)
        application = start_lingering_application(self, DEFAULT_FOLDER)
        bench.answer_box(question, "y")
        # Every box of the removal is the uninstaller's, in its words.
        bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", started), "Return")
        self.assertEqual(started.wait(), EXIT_PROGRAM_RUNNING)
        self.assertEqual(started.box_texts(), [CONFIRM_TEXT, UNINSTALL_RUNNING_TEXT])
        self.assertEqual(read_log(self.log)[-1], f"Exit code {EXIT_PROGRAM_RUNNING}: a program of the folder is running.")
        after = snapshot()
        self.assertEqual({name for name in after[0] ^ before[0] if "uninstall.log" not in name}, set())
        self.assertEqual(after[1], before[1])
        application.release_application()

    def test_folder_longer_than_an_install_takes_is_removed(self):
        # Moved by the user into a longer folder than the setup installs
        # into, the key pointed there. (Wine starts no program whose path
        # has 260 characters or more: the launcher must start from it.)
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        parent = "C:\\Long albums\\" + "a" * (190 - len("C:\\Long albums\\") - len("\\Vembrio Studio"))
        folder = parent + "\\Vembrio Studio"
        self.assertEqual(len(folder), 190)
        self.assertGreater(len(folder), 259 - 17 - 1 - installer.payload_room(), "no longer than an install takes")
        self.addCleanup(shutil.rmtree, unix_path("C:\\Long albums"), ignore_errors=True)
        for tail in ("", f"/D={parent}"):
            with self.subTest(tail=tail):
                if not unix_path(DEFAULT_FOLDER).exists():
                    self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
                unix_path(parent).mkdir(parents=True, exist_ok=True)
                shutil.move(unix_path(DEFAULT_FOLDER), unix_path(folder))
                bench.import_registry("point the key at the moved folder", {UNINSTALL_KEY: {
                    "InstallLocation": folder, "UninstallString": f'"{folder}\\Uninstall Vembrio Studio.exe"'}})
                launcher = folder + "\\Vembrio Studio.exe"
                self.assertEqual(bench.Started(launcher, f'"{launcher}"').wait(), 0)
                self.assertEqual(self.uninstall_silently(tail), EXIT_INSTALLED)
                self.assertEqual(read_log(self.log)[-1], "Exit code 0: removed.")
                self.assertFalse(unix_path(folder).exists())
                self.assertEqual(list(unix_path(parent).iterdir()), [], "something beside the folder")
                self.assertIsNone(uninstall_values())
                # And nothing there is nothing to remove.
                self.assertEqual(self.uninstall_silently(tail), EXIT_NOT_INSTALLED)

    def test_folder_too_long_for_the_removal_fails_and_keeps_everything(self):
        # A management tool counts "not installed" as done: it is the code
        # only when nothing of the product is there.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        parent = "C:\\L36\\" + "a" * (242 - len("C:\\L36\\") - len("\\Vembrio Studio"))
        folder = parent + "\\Vembrio Studio"
        self.assertEqual(len(folder), 242)
        self.addCleanup(shutil.rmtree, unix_path("C:\\L36"), ignore_errors=True)
        unix_path(parent).mkdir(parents=True)
        shutil.move(unix_path(DEFAULT_FOLDER), unix_path(folder))
        bench.import_registry("point the key at the moved folder", {UNINSTALL_KEY: {
            "InstallLocation": folder, "UninstallString": f'"{folder}\\Uninstall Vembrio Studio.exe"'}})
        for tail in ("", f"/D={parent}"):
            with self.subTest(tail=tail):
                before = snapshot()
                self.assertEqual(self.uninstall_silently(tail), EXIT_FOLDER_TOO_LONG)
                self.assertEqual(read_log(self.log)[-1], f"Exit code {EXIT_FOLDER_TOO_LONG}: the folder is too long.")
                after = snapshot()
                self.assertEqual({name for name in after[0] ^ before[0] if "uninstall.log" not in name}, set())
                self.assertEqual(after[1], before[1])
        shutil.rmtree(unix_path(folder))
        self.assertEqual(self.uninstall_silently(), EXIT_NOT_INSTALLED, "nothing there")
        bench.import_registry("remove the key", {UNINSTALL_KEY: None})

    def test_record_of_an_ended_removal_leaves_what_the_user_puts_there_later(self):
        root = unix_path(DEFAULT_FOLDER)
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        put_users_files(root)
        self.assertEqual(self.uninstall_silently(), EXIT_INSTALLED)
        self.assertEqual((root / RECORD_NAME).read_bytes(), REMOVAL_ENDED.encode() + b"\r\n")
        (root / "runtime").mkdir()
        (root / "runtime" / "my-notes.txt").write_bytes(b"the user's notes")
        before = snapshot()
        # The product-name rule gives the same folder.
        parent = DEFAULT_FOLDER.rsplit("\\", 1)[0]
        self.assertEqual(self.uninstall_silently(f"/D={parent}"), EXIT_NOT_INSTALLED)
        after = snapshot()
        self.assertEqual({name for name in after[0] ^ before[0] if "uninstall.log" not in name}, set())
        self.assertEqual(after[1], before[1])

        log = bench.RUNS_DIR / "install-after.log"
        self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)}").wait(), EXIT_INSTALLED)
        self.assert_installed(DEFAULT_FOLDER, extra_files={*USERS_FILES, "runtime (yours)/my-notes.txt"})
        self.assertEqual((root / "runtime (yours)" / "my-notes.txt").read_bytes(), b"the user's notes")
        self.assertIn('Kept the user\'s "runtime" beside the new version\'s, as "runtime (yours)".', read_log(log))

    def test_removals_log_inside_the_folder_is_kept_by_the_next_install(self):
        root = unix_path(DEFAULT_FOLDER)
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        log = DEFAULT_FOLDER + "\\uninstall.log"
        self.assertEqual(setup(f'/UNINSTALL /S /LOG="{log}"').wait(), EXIT_INSTALLED)
        lines = read_log(unix_path(log))
        self.assertIn(f'Kept the folder "{DEFAULT_FOLDER}" for the setup\'s log in it, with the record, which says '
                      'that nothing of Vembrio Studio is left.', lines)
        self.assertEqual(lines[-1], "Exit code 0: removed.")
        self.assertEqual(sorted(path.name for path in root.iterdir()), [RECORD_NAME, "uninstall.log"])
        self.assertIsNone(uninstall_values())
        removal_log = (root / "uninstall.log").read_bytes()

        self.assertEqual(self.uninstall_silently(), EXIT_NOT_INSTALLED)
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assert_installed(DEFAULT_FOLDER, extra_files={"uninstall.log"})
        self.assertEqual((root / "uninstall.log").read_bytes(), removal_log)

    def test_shortcuts_are_read_before_anything_moves(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        # The Desktop one starts the launcher through its 8.3 name, which
        # cannot be read as this launcher once it has moved; the
        # Start-menu one is held open, and cannot be read at all.
        short = bench.probe("short", DEFAULT_FOLDER + "\\Vembrio Studio.exe")[0]
        self.assertNotEqual(short.lower(), (DEFAULT_FOLDER + "\\Vembrio Studio.exe").lower())
        unix_path(DESKTOP_SHORTCUT).unlink()
        bench.probe("make-shortcut", DESKTOP_SHORTCUT, short)
        said = bench.RUNS_DIR / "holding.out"
        with open(said, "w") as out:
            holder = subprocess.Popen(bench.wine_command(bench.STANDIN_DIR / "probe.exe", "hold", START_MENU_SHORTCUT,
                                                         "30000"), stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.DEVNULL)
        self.addCleanup(holder.wait, timeout=bench.TIME_LIMIT)
        self.addCleanup(bench.kill_process, bench.wait_for_bench_process("probe.exe"))
        deadline = time.monotonic() + bench.TIME_LIMIT
        while "holding" not in said.read_text() and time.monotonic() < deadline:
            time.sleep(0.05)
        held = unix_path(START_MENU_SHORTCUT).read_bytes()

        self.assertEqual(self.uninstall_silently(), EXIT_INSTALLED)
        lines = read_log(self.log)
        self.assertIn(f"Removed the Desktop shortcut \"{DESKTOP_SHORTCUT}\"", lines)
        self.assertIn(f"Kept the Start-menu shortcut \"{START_MENU_SHORTCUT}\": it could not be read.", lines)
        self.assertFalse(unix_path(DESKTOP_SHORTCUT).exists())
        self.assertEqual(unix_path(START_MENU_SHORTCUT).read_bytes(), held)
        self.assertFalse(unix_path(DEFAULT_FOLDER).exists())

    def quiet_removal(self, folder=None):
        """The removal program inside the installation, with a log; its
        clean-up of its own image ended."""
        program = (folder or DEFAULT_FOLDER) + "\\" + REMOVAL_NAME
        code = bench.Started(program, f'"{program}" /S /LOG={bench.windows_path(self.log)}').wait()
        bench.wait_for_own_commands()
        return code

    def test_a_product_entry_that_is_a_link_keeps_what_it_points_to(self):
        # vembrio\ moved to another folder by the user and linked back, and
        # a file of the user's linked in at the top. Windows removes a link
        # itself; Wine acts on the folder it points to (which cannot go while
        # it holds anything) and renames a link to a folder by moving that
        # folder: a link is removed in place, never moved, and where one
        # cannot be removed everything is put back.
        takes_the_target = bench.link_removal_takes_the_target()
        outside = unix_path("C:\\Elsewhere\\vembrio")
        users_file = unix_path("C:\\Elsewhere\\notes.txt")
        self.addCleanup(shutil.rmtree, outside.parent, ignore_errors=True)
        root = unix_path(DEFAULT_FOLDER)
        link = root / "vembrio"
        link_text = f'"vembrio" in "{DEFAULT_FOLDER}"'
        cases = [("managed uninstall", self.uninstall_silently), ("quiet removal", self.quiet_removal),
                 ("update", lambda: setup(f"/S /LOG={bench.windows_path(self.log)}").wait())]
        for name, run in cases:
            with self.subTest(name):
                self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
                outside.parent.mkdir(parents=True, exist_ok=True)
                shutil.move(link, outside)
                (outside / "my settings.json").write_bytes(b"the user's own settings")
                link.symlink_to(outside)
                users_file.write_bytes(b"the user's own notes")
                (root / "notes.txt").symlink_to(users_file)
                before = tree(outside)
                code = run()
                self.assertEqual(tree(outside), before)
                self.assertEqual((root / "notes.txt").read_bytes(), b"the user's own notes")
                if name != "update" or not takes_the_target:
                    self.assertEqual(users_file.read_bytes(), b"the user's own notes")
                    self.assertTrue((root / "notes.txt").is_symlink())
                else:
                    # Wine's update leaves the user's bytes in the folder as a
                    # file of their own, and no longer where the link pointed.
                    self.assertFalse((root / "notes.txt").is_symlink())
                lines = read_log(self.log)
                if name == "update":
                    self.assertEqual(code, EXIT_INSTALLED)
                    (root / "notes.txt").unlink()
                    self.assert_installed(DEFAULT_FOLDER)
                    if takes_the_target:
                        # Wine's: the old version's side folder stays, with
                        # the link it could not remove, and the user's link to
                        # the file, which points at nothing now.
                        left = [entry for entry in beside(root) if entry != "Vembrio Studio"]
                        self.assertEqual(len(left), 1, left)
                        self.assertRegex(left[0], r"^Vembrio Studio\.setup-gone-\d+$")
                        self.assertTrue((root.parent / left[0] / "vembrio").is_symlink())
                        self.assertTrue((root.parent / left[0] / "notes.txt").is_symlink())
                    else:
                        self.assertEqual(beside(root), ["Vembrio Studio"])
                elif takes_the_target:
                    self.assertIn(f"Could not remove the link {link_text}; what it points to stays as it is.", lines)
                    self.assertEqual(code, EXIT_FAILED)
                    self.assertTrue(link.is_symlink())
                    for installed, source in INSTALLED_FILES.items():
                        if not installed.startswith("vembrio"):
                            self.assertEqual((root / installed).read_bytes(), source.read_bytes(), installed)
                    self.assertEqual(beside(root), ["Vembrio Studio"])
                    self.assertIsNotNone(uninstall_values())
                else:
                    self.assertIn(f"Removed the link {link_text}; what it pointed to stays as it is.", lines)
                    self.assertEqual(code, EXIT_INSTALLED)
                    self.assertEqual(sorted(path.name for path in root.iterdir()), ["notes.txt"])
                    self.assertEqual(beside(root), ["Vembrio Studio"])
                for entry in (link, root / "notes.txt"):
                    if entry.is_symlink():
                        entry.unlink()
                self.remove_installation(DEFAULT_FOLDER)
                shutil.rmtree(root.parent, ignore_errors=True)
                shutil.rmtree(outside.parent)

    def test_links_go_all_together_or_none_goes(self):
        # runtime\ is a link to an empty folder, vembrio\ one to the user's
        # full folder. Under Wine the second cannot be removed and the first
        # would take its empty folder: none goes, and what the log says
        # holds. On Windows both links go and both folders stay.
        takes_the_target = bench.link_removal_takes_the_target()
        empty = unix_path("C:\\Elsewhere\\empty")
        full = unix_path("C:\\Elsewhere\\vembrio")
        self.addCleanup(shutil.rmtree, empty.parent, ignore_errors=True)
        root = unix_path(DEFAULT_FOLDER)
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        empty.mkdir(parents=True)
        shutil.move(root / "vembrio", full)
        (root / "vembrio").symlink_to(full)
        shutil.rmtree(root / "runtime")
        (root / "runtime").symlink_to(empty)
        before = tree(full)
        code = self.uninstall_silently()
        lines = read_log(self.log)
        self.assertEqual(tree(full), before)
        self.assertTrue(empty.is_dir())
        self.assertEqual(list(empty.iterdir()), [])
        if takes_the_target:
            self.assertEqual(code, EXIT_FAILED)
            self.assertEqual(lines[-4:], [
                f'Could not remove the link "vembrio" in "{DEFAULT_FOLDER}"; what it points to stays as it is.',
                "Failed: Could not move the installed version out of its folder.",
                "Refused: Vembrio Studio could not be removed. Nothing was changed. "
                "Please close the programs that use its files and try again.",
                f"Exit code {EXIT_FAILED}: failed."])
            self.assertNotIn(f'Removed the link "runtime" in "{DEFAULT_FOLDER}"; what it pointed to stays as it is.',
                             lines)
            for installed, source in INSTALLED_FILES.items():
                if not installed.startswith(("runtime", "vembrio")):
                    self.assertEqual((root / installed).read_bytes(), source.read_bytes(), installed)
            self.assertTrue((root / "runtime").is_symlink())
            self.assertTrue((root / "vembrio").is_symlink())
            self.assertEqual(beside(root), ["Vembrio Studio"])
            self.assertIsNotNone(uninstall_values())
            for entry in ("runtime", "vembrio"):
                (root / entry).unlink()
            self.remove_installation(DEFAULT_FOLDER)
            shutil.rmtree(root, ignore_errors=True)
        else:
            self.assertEqual(code, EXIT_INSTALLED)
            for entry in ("runtime", "vembrio"):
                self.assertIn(f'Removed the link "{entry}" in "{DEFAULT_FOLDER}"; what it pointed to stays as it is.',
                              lines)
            self.assertFalse(os.path.lexists(root))

    def test_an_install_folder_that_is_a_link_is_refused(self):
        # The whole installation moved elsewhere and linked back: a removal
        # deletes the folder at its end, which would act on the link, and
        # Wine renames what a link points to.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        root = unix_path(DEFAULT_FOLDER)
        elsewhere = unix_path("C:\\Elsewhere\\Vembrio Studio")
        self.addCleanup(shutil.rmtree, elsewhere.parent, ignore_errors=True)
        elsewhere.parent.mkdir(parents=True)
        shutil.move(root, elsewhere)
        (elsewhere / "summer.vembrio").write_bytes(b"an album")
        root.symlink_to(elsewhere)
        self.addCleanup(root.unlink)
        cases = [("install", lambda: setup(f"/S /LOG={bench.windows_path(self.log)}").wait()),
                 ("update into it", lambda: setup(f"/S /LOG={bench.windows_path(self.log)} "
                                                  f"/D={programs_parent()}").wait()),
                 ("managed uninstall", self.uninstall_silently), ("quiet removal", self.quiet_removal)]
        for name, run in cases:
            with self.subTest(name):
                before = snapshot(), tree(elsewhere)
                self.assertEqual(run(), EXIT_FOLDER_UNUSABLE)
                self.assertEqual((snapshot(), tree(elsewhere)), before)
                self.assertEqual(read_log(self.log)[-2:], [
                    "Refused: " + log_words(linked_text(DEFAULT_FOLDER)),
                    f"Exit code {EXIT_FOLDER_UNUSABLE}: the folder is a link to another folder."])
        # Asked, the box says why.
        before = snapshot(), tree(elsewhere)
        started = setup("", message_boxes=True)
        bench.answer_box(bench.wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION), "Return")
        self.assertEqual(started.wait(), EXIT_FOLDER_UNUSABLE)
        # Wine's trace cuts a text this long: what it shows of the box.
        shown = started.box_texts()
        self.assertEqual(len(shown), 1, shown)
        self.assertGreater(len(shown[0]), len(DEFAULT_FOLDER) + 200, shown)
        self.assertEqual(linked_text(DEFAULT_FOLDER)[:len(shown[0])], shown[0])
        self.assertEqual((snapshot(), tree(elsewhere)), before)
        self.assertTrue(root.is_symlink())

    def test_cut_short_uninstaller_cleanup_then_managed_uninstall_and_install(self):
        # The uninstaller removed the shortcuts and the key; its hidden
        # cleanup was killed at its pause (never ran), or after it had
        # deleted the programs and runtime\ (partway). A managed uninstall
        # of the folder, then a fresh install: the user's albums stay.
        root = unix_path(DEFAULT_FOLDER)
        for moment in ("never ran", "partway"):
            with self.subTest(moment):
                self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
                put_users_files(root)
                uninstaller = DEFAULT_FOLDER + "\\Uninstall Vembrio Studio.exe"
                removal = bench.Started(uninstaller, f'"{uninstaller}"')
                bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", removal), "y")
                bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", removal), "Return")
                self.assertEqual(removal.wait(), 0)
                pause = bench.wait_for_bench_process(bench.CLEANUP_PAUSE)
                bench.pause_process(pause)
                # The cmd first: ended, it runs nothing after the pause.
                self.assertTrue(bench.kill_process(bench.wait_for_bench_process("cmd.exe")))
                bench.kill_process(pause)
                bench.wait_for_own_commands()
                self.assertIsNone(uninstall_values())
                if moment == "partway":
                    for program in ("Vembrio Studio.exe", "Uninstall Vembrio Studio.exe", REMOVAL_NAME):
                        (root / program).unlink()
                    shutil.rmtree(root / "runtime")
                self.assertEqual(self.uninstall_silently(f"/D={DEFAULT_FOLDER}"), EXIT_INSTALLED)
                self.assertEqual(users_tree(root), USERS_FILES)
                self.assertEqual(sorted(path.name for path in root.iterdir()), sorted([RECORD_NAME, "Albums",
                                                                                       "summer.vembrio"]))
                self.assertEqual(beside(root), ["Vembrio Studio"])
                self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
                self.assert_installed(DEFAULT_FOLDER, extra_files=set(USERS_FILES))
                self.assertEqual(users_tree(root), USERS_FILES)
                self.remove_installation(DEFAULT_FOLDER)

    def test_killed_removal_of_a_folder_the_key_does_not_name_is_finished(self):
        # No RemovalBegun in any key: the record alone says that it began.
        folder = "C:\\Unkeyed\\Vembrio Studio"
        root = unix_path(folder)
        self.addCleanup(shutil.rmtree, root.parent, ignore_errors=True)
        for _ in range(5):
            self.remove_installation(folder)
            self.assertEqual(setup(f"/S /D={folder}", program=REAL_SIZE_SETUP).wait(timeout=10 * bench.TIME_LIMIT),
                             EXIT_INSTALLED)
            bench.import_registry("forget the installation", {UNINSTALL_KEY: None})
            put_users_files(root)
            started = setup("/UNINSTALL /S /D=C:\\Unkeyed", program=REAL_SIZE_SETUP)
            process = bench.wait_for_bench_process(REAL_SIZE_SETUP.name, started)
            if wait_until(started, lambda: list(root.parent.glob("Vembrio Studio.setup-gone-*")) and
                          not (root / "Vembrio Studio.exe").exists()) and bench.kill_process(process):
                started.wait()
                break
            self.assertEqual(started.wait(timeout=10 * bench.TIME_LIMIT), EXIT_INSTALLED)
        else:
            self.fail("the removal ended before the moment came, five times")
        self.assertEqual(self.uninstall_silently("/D=C:\\Unkeyed"), EXIT_INSTALLED)
        self.assertIn("Finishing a removal that did not end.", read_log(self.log))
        self.assertEqual(users_tree(root), USERS_FILES)
        self.assertEqual(sorted(str(path.relative_to(root)) for path in root.rglob("*")),
                         sorted([RECORD_NAME, "Albums", *USERS_FILES]))
        self.assertEqual(beside(root), ["Vembrio Studio"])
        self.assertEqual(self.uninstall_silently("/D=C:\\Unkeyed"), EXIT_NOT_INSTALLED)

    def test_killed_update_of_what_a_removal_kept_ends_whole(self):
        root = unix_path(DEFAULT_FOLDER)

        def aside():
            return list(root.parent.glob("Vembrio Studio.setup-old-*"))

        def gone():
            return list(root.parent.glob("Vembrio Studio.setup-gone-*"))

        def killed_at(tail, moment, program=bench.SETUP):
            """Runs the setup and kills it at the moment; False if it ended first."""
            started = setup(tail, program=program)
            process = bench.wait_for_bench_process(program.name, started)
            if wait_until(started, moment) and bench.kill_process(process):
                started.wait()
                return True
            self.assertEqual(started.wait(timeout=10 * bench.TIME_LIMIT), EXIT_INSTALLED)
            return False

        # (what the removal leaves before the update, the update's moment)
        sequences = {"a removal that ended": (None, lambda: bool(aside())),
                     "a removal killed after its programs moved":
                         (lambda: bool(gone()) and not (root / "Vembrio Studio.exe").exists(),
                          lambda: bool(aside()) and root.exists())}
        for name, (removal_moment, update_moment) in sequences.items():
            with self.subTest(sequence=name):
                for _ in range(5):
                    self.remove_installation(DEFAULT_FOLDER)
                    shutil.rmtree(root.parent, ignore_errors=True)
                    self.assertEqual(setup("/S", program=REAL_SIZE_SETUP).wait(timeout=10 * bench.TIME_LIMIT),
                                     EXIT_INSTALLED)
                    put_users_files(root)
                    if removal_moment is None:
                        self.assertEqual(self.uninstall_silently(), EXIT_INSTALLED)
                    elif not killed_at("/UNINSTALL /S", removal_moment, REAL_SIZE_SETUP):
                        continue
                    if killed_at("/S", update_moment, REAL_SIZE_SETUP):
                        break
                else:
                    self.fail("a setup ended before its moment came, five times")
                # A kill that came just after the swap leaves the new version's
                # programs in place: the next setup then updates it, and keeps
                # a Desktop shortcut only where one still is.
                swapped = (root / "Vembrio Studio.exe").exists()
                had_desktop_shortcut = unix_path(DESKTOP_SHORTCUT).exists()
                self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
                self.assert_installed(DEFAULT_FOLDER, extra_files=set(USERS_FILES),
                                      desktop_shortcut=had_desktop_shortcut or not swapped)
                self.assertEqual(users_tree(root), USERS_FILES)
                self.assertEqual(beside(root), ["Vembrio Studio"])
                self.assertEqual(self.uninstall_silently(), EXIT_INSTALLED)
                self.assertEqual(users_tree(root), USERS_FILES)
                self.assertEqual(beside(root), ["Vembrio Studio"])

    def test_killed_removal_is_finished_by_the_next(self):
        root = unix_path(DEFAULT_FOLDER)

        def gone_folders():
            return list(root.parent.glob("Vembrio Studio.setup-gone-*"))

        moments = {"at the sight of its side folder": lambda started: bool(gone_folders()),
                   "after the programs left": lambda started: bool(gone_folders()) and
                   not (root / "Vembrio Studio.exe").exists(),
                   "while removing": lambda started: bool(gone_folders()) and not (root / "runtime").exists()}
        for name, moment in moments.items():
            with self.subTest(moment=name):
                for _ in range(5):
                    self.assertEqual(setup("/S", program=REAL_SIZE_SETUP).wait(timeout=10 * bench.TIME_LIMIT),
                                     EXIT_INSTALLED)
                    put_users_files(root)
                    started = setup("/UNINSTALL /S", program=REAL_SIZE_SETUP)
                    process = bench.wait_for_bench_process(REAL_SIZE_SETUP.name, started)
                    deadline = time.monotonic() + 10 * bench.TIME_LIMIT
                    while not moment(started) and not started.ended() and time.monotonic() < deadline:
                        time.sleep(0.001)
                    if not started.ended() and bench.kill_process(process):
                        started.wait()
                        break
                    self.assertEqual(started.wait(), EXIT_INSTALLED)
                    shutil.rmtree(root, ignore_errors=True)
                else:
                    self.fail("the removal ended before the moment came, five times")
                # Nothing left looks installed but is not; the user's files
                # are where they were.
                if (root / "Vembrio Studio.exe").exists() and (root / "Uninstall Vembrio Studio.exe").exists():
                    self.assertTrue((root / "runtime" / "pythonw.exe").exists(), "looks installed, but is not")
                self.assertEqual(users_tree(root), USERS_FILES)
                self.assertEqual(self.uninstall_silently(), EXIT_INSTALLED)
                self.assertEqual(users_tree(root), USERS_FILES)
                self.assertEqual(sorted(str(path.relative_to(root)) for path in root.rglob("*")),
                                 sorted([RECORD_NAME, "Albums", *USERS_FILES]))
                self.assertEqual(sorted(path.name for path in root.parent.iterdir()), ["Vembrio Studio"])
                self.assertIsNone(uninstall_values())
                self.assertFalse(unix_path(START_MENU_SHORTCUT).exists())
                # And an install after it gives a whole installation.
                self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
                self.assert_installed(DEFAULT_FOLDER, extra_files=set(USERS_FILES))
                self.remove_installation(DEFAULT_FOLDER)


if __name__ == "__main__":
    unittest.main()
