"""The reference installer under faults it cannot see coming, in a prefix of
its own: a setup killed at any moment, a setup right after an uninstall,
links inside the installed folder, and folders given with /D= that are no
full path."""

import hashlib
import os
import re
import shutil
import time
import unittest

import bench
from bench import Started, unix_path, wait_for_box
from bench import installer
from bench.installer import (EXIT_CANCELLED, EXIT_FAILED, EXIT_FOLDER_UNUSABLE, EXIT_INSTALLED, EXIT_TRY_AGAIN,
                             REAL_SIZE_FILES, REAL_SIZE_SETUP,
                             InstallerTest, read_log, setup, uninstall_values)
from bench.state import snapshot, tree
from bench.setup_texts import ALREADY_RUNNING_UNSEEN_TEXT, WAITING_TITLE, incomplete_text, still_removing_text
from test_installer_languages import caption_pattern, language

WAITING_TEXT = WAITING_TITLE
# A second setup's box while one runs with no window, in each language
# tried, and the setup's caption there.
SECOND_SETUP_TEXTS = [
    ("en_US.UTF-8", ALREADY_RUNNING_UNSEEN_TEXT),
    ("de_DE.UTF-8", "Das Setup von Vembrio Studio oder seine Deinstallation läuft bereits. Bitte warten Sie, bis der "
                    "Vorgang beendet ist, und versuchen Sie es dann erneut."),
]
SETUP_CAPTIONS = {"en_US.UTF-8": "Vembrio Studio Setup", "de_DE.UTF-8": "Installation von Vembrio Studio"}
# How long a setup waits for a pending uninstall, as the packager's guide has it.
CLEANUP_WAIT = 60

OLDER_LAUNCHER = b"an older launcher"
# The mark a setup writes into each folder of its own beside the target.
SETUP_MARK = "Vembrio Studio Setup.partial"
MARK_TEXT = "Vembrio Studio Setup writes this folder; it is removed when the setup ends.\r\n"

# Where the bench's Windows keeps the user's folders (Wine versions differ),
# read once the bench is up.
DEFAULT_FOLDER = START_MENU_SHORTCUT = DESKTOP_SHORTCUT = None


def setUpModule():
    global DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT
    DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT = installer.bring_up_bench()


tearDownModule = installer.end_bench


def digests(root):
    """{path: digest of its bytes} of every file below root."""
    return {str(path.relative_to(root)): hashlib.sha256(path.read_bytes()).hexdigest()
            for path in root.rglob("*") if path.is_file()}


# The user's own files that the kill tests put into the installation.
USERS_FILES = {"summer.vembrio": b"an album saved into the installation", "Albums/winter.vembrio": b"another album"}


def users_files(root):
    return {name: (root / name).read_bytes() for name in USERS_FILES if (root / name).is_file()}


def product_digests(root):
    """The version's files: the user's aside, and the setup's mark, which a
    version holds from just before its move aside until the setup ends."""
    return {name: digest for name, digest in digests(root).items() if name not in USERS_FILES and name != SETUP_MARK}


def expected_digests(files, launcher=None):
    found = {name: hashlib.sha256(source.read_bytes()).hexdigest() for name, source in files.items()}
    if launcher is not None:
        found["Vembrio Studio.exe"] = hashlib.sha256(launcher).hexdigest()
    return found


def beside(folder):
    """The names in the folder that holds the install folder."""
    return sorted(path.name for path in unix_path(folder).parent.iterdir())


def moment_came(started, moment):
    """Waits until moment() is true, looking as often as it can; False if
    the setup ends first."""
    deadline = time.monotonic() + 10 * bench.TIME_LIMIT
    while not moment():
        if started.ended():
            return False
        if time.monotonic() > deadline:
            raise AssertionError("the moment never came")
        time.sleep(0.001)
    return True


def wait_for_log_line(log, text, started):
    """Waits until the setup's log holds a line with the text; False if
    the setup ends first."""
    deadline = time.monotonic() + 10 * bench.TIME_LIMIT
    while time.monotonic() < deadline:
        if log.exists() and text in log.read_text(encoding="utf-8", errors="replace"):
            return True
        if started.ended():
            return False
        time.sleep(0.05)
    return False


def side_folders(folder, kind):
    return list(unix_path(folder).parent.glob(f"{unix_path(folder).name}.setup-{kind}-*"))


class Faults(InstallerTest):
    def install_older_real_size_version(self):
        """An installation of real size whose launcher is an older one, so
        that it is told from the new version, with the user's own files in
        it."""
        self.assertEqual(setup("/S", program=REAL_SIZE_SETUP).wait(timeout=10 * bench.TIME_LIMIT), EXIT_INSTALLED)
        root = unix_path(DEFAULT_FOLDER)
        (root / "Vembrio Studio.exe").write_bytes(OLDER_LAUNCHER)
        (root / "summer.vembrio").write_bytes(b"an album saved into the installation")
        (root / "Albums").mkdir(exist_ok=True)
        (root / "Albums" / "winter.vembrio").write_bytes(b"another album")

    def kill_update_at(self, moment):
        """Updates the older version and kills the setup at the moment. When
        the moment comes is the setup's: one that ends before it (a short
        moment on a fast machine) is tried again."""
        for _ in range(5):
            self.install_older_real_size_version()
            started = setup("/S", program=REAL_SIZE_SETUP)
            setup_process = bench.wait_for_bench_process(REAL_SIZE_SETUP.name, started)
            if moment_came(started, moment) and bench.kill_process(setup_process):
                started.wait()
                return
            self.assertEqual(started.wait(timeout=10 * bench.TIME_LIMIT), EXIT_INSTALLED)
        self.fail("the setup ended before the moment came, five times")

    def test_killed_update_leaves_a_whole_installation_and_the_next_setup_finishes(self):
        older = expected_digests(REAL_SIZE_FILES, launcher=OLDER_LAUNCHER)
        newer = expected_digests(REAL_SIZE_FILES)
        root = unix_path(DEFAULT_FOLDER)
        moments = {
            "while writing": lambda: any((path / "Uninstall Vembrio Studio.exe").exists()
                                         for path in side_folders(DEFAULT_FOLDER, "new")),
            "around the swap": lambda: bool(side_folders(DEFAULT_FOLDER, "old")),
            "while removing the old version": lambda: bool(side_folders(DEFAULT_FOLDER, "gone")),
        }
        for name, moment in moments.items():
            with self.subTest(moment=name):
                self.kill_update_at(moment)

                # The user's files are in the installation, or in the new
                # version's folder beside it, which the next setup finishes.
                holders = [root] + side_folders(DEFAULT_FOLDER, "new")
                self.assertEqual([users_files(holder) for holder in holders if users_files(holder)], [USERS_FILES])
                if root.exists():
                    self.assertIn(product_digests(root), (older, newer), "a mix of the two versions")
                else:
                    # Between the two renames: the older version moved aside, whole.
                    moved_aside = side_folders(DEFAULT_FOLDER, "old")
                    self.assertEqual(len(moved_aside), 1, beside(DEFAULT_FOLDER))
                    self.assertEqual(product_digests(moved_aside[0]), older)

                log = bench.RUNS_DIR / "after-the-kill.log"
                self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)}", program=REAL_SIZE_SETUP).wait(
                    timeout=10 * bench.TIME_LIMIT), EXIT_INSTALLED)
                self.assert_installed(DEFAULT_FOLDER, REAL_SIZE_FILES, extra_files=USERS_FILES)
                self.assertEqual(users_files(root), USERS_FILES)
                self.assertEqual(beside(DEFAULT_FOLDER), ["Vembrio Studio"])
                # Its log says what it finished and how the update went.
                lines = read_log(log)
                finished = [line for line in lines if re.fullmatch(
                    r'Recovery: (removed|moved) ".*\\Vembrio Studio\.setup-(new|old|gone)-\d+".*', line)]
                self.assertTrue(finished, lines)
                for step in (f"Updating the installation in \"{DEFAULT_FOLDER}\"", "The new version is written whole.",
                             'Moved the user\'s "summer.vembrio" into the new version.',
                             f"Moved the new version into place as \"{DEFAULT_FOLDER}\"", "Removed the previous version.",
                             f"Wrote the uninstall key {installer.UNINSTALL_KEY}"):
                    self.assertIn(step, lines)
                self.assertEqual(lines[-1], "Exit code 0: installed.")
                shutil.rmtree(root / "Albums")
                (root / "summer.vembrio").unlink()
        self.remove_installation(DEFAULT_FOLDER)

    def test_setup_killed_between_its_renames_is_finished_by_a_cancelled_setup(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        root = unix_path(DEFAULT_FOLDER)
        (root / "Vembrio Studio.exe").write_bytes(OLDER_LAUNCHER)
        older = digests(root)
        # The state between the two renames: the installed version moved
        # aside with the setup's mark, the new one whole beside it, and
        # beside that its swap mark naming where the installed one went;
        # the target missing.
        written = root.parent / "Vembrio Studio.setup-new-1"
        shutil.copytree(root, written)
        (written / "Vembrio Studio.exe").write_bytes(bench.LAUNCHER.read_bytes())
        (root.parent / "Vembrio Studio.setup-new-1.swap").write_text("Vembrio Studio.setup-old-1")
        (root / SETUP_MARK).write_text(MARK_TEXT)
        root.rename(root.parent / "Vembrio Studio.setup-old-1")

        self.cancel_on_the_welcome_page()
        self.assertEqual(digests(root), older)
        self.assertEqual(beside(DEFAULT_FOLDER), ["Vembrio Studio"])

        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assert_installed(DEFAULT_FOLDER)
        self.assertEqual(beside(DEFAULT_FOLDER), ["Vembrio Studio"])
        self.remove_installation(DEFAULT_FOLDER)

    def cancel_on_the_welcome_page(self):
        started = setup("")
        window = wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION)
        bench.next_page(window, started, side_picture=True)
        bench.press(window, "Escape")
        bench.answer_box(bench.new_box(window, started), "y")
        self.assertEqual(started.wait(), EXIT_CANCELLED)

    def test_users_look_alikes_stay_and_a_damaged_list_keeps_nothing(self):
        # A user's folders named like the setup's, each with a file of the
        # mark's name that is not the mark; and a killed update's new
        # version whose list of moved entries starts with a byte order
        # mark, has a blank line and ends in a power cut's NUL bytes.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        root = unix_path(DEFAULT_FOLDER)
        look_alikes = ["Vembrio Studio.setup-gone-1", "Vembrio Studio.setup-new-1", "Vembrio Studio.setup-old-1"]
        for name in look_alikes:
            (root.parent / name / "Projects").mkdir(parents=True)
            (root.parent / name / "Projects" / "summer.vembrio").write_text("album")
            (root.parent / name / SETUP_MARK).write_text("my notes\n")
            self.addCleanup(shutil.rmtree, root.parent / name, ignore_errors=True)
        staging = root.parent / "Vembrio Studio.setup-new-2"
        shutil.copytree(root, staging)
        for name in ("a.txt", "b.txt", "c (yours).txt"):
            (staging / name).write_text(name)
        (root.parent / "Vembrio Studio.setup-new-2.moved").write_bytes(
            "\ufeffa.txt\tmine-a.txt\r\n\r\nb.txt\tb.txt\r\nc (yours).txt\tc:\r\n".encode() + b"\0" * 40)

        log = bench.RUNS_DIR / "look-alikes.log"
        self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)}").wait(), EXIT_INSTALLED)
        lines = read_log(log)
        for name in look_alikes:
            self.assertEqual((root.parent / name / "Projects" / "summer.vembrio").read_text(), "album")
            self.assertIn(f"Recovery: left \"{name}\" alone: nothing shows that a setup made it.", lines)
        self.assertIn(f"Recovery: removed \"{DEFAULT_FOLDER}.setup-new-2\", a new version a killed setup left.", lines)
        self.assertEqual({name: (root / name).read_text() for name in ("mine-a.txt", "b.txt", "c (yours).txt")},
                         {"mine-a.txt": "a.txt", "b.txt": "b.txt", "c (yours).txt": "c (yours).txt"})
        self.assertEqual([line for line in lines if "Left the entry" in line or "Recovery: kept" in line], [])
        self.assertEqual(beside(DEFAULT_FOLDER), ["Vembrio Studio"] + look_alikes)
        self.assert_installed(DEFAULT_FOLDER, extra_files=("mine-a.txt", "b.txt", "c (yours).txt"))

    def test_version_moved_aside_before_an_uninstall_never_comes_back(self):
        # A setup killed after its swap left the old version beside the
        # installation; then the user uninstalled it.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        root = unix_path(DEFAULT_FOLDER)
        shutil.copytree(root, root.parent / "Vembrio Studio.setup-old-1")
        (root.parent / "Vembrio Studio.setup-old-1" / SETUP_MARK).write_text(MARK_TEXT)
        self.uninstall(DEFAULT_FOLDER)
        self.cancel_on_the_welcome_page()
        self.assertFalse(root.exists(), "a removed version came back")
        self.assertEqual(beside(DEFAULT_FOLDER), [])

        log = bench.RUNS_DIR / "after-the-uninstall.log"
        self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)}").wait(), EXIT_INSTALLED)
        self.assertIn(f"Installing for the first time into \"{DEFAULT_FOLDER}\"", read_log(log))
        self.assert_installed(DEFAULT_FOLDER)
        self.remove_installation(DEFAULT_FOLDER)

    def test_killed_with_the_users_entry_kept_beside_gives_it_back_under_its_own_name(self):
        # The user's own vembrio\ (the older version's record has none) is
        # in the new version's folder as "vembrio (yours)" when the setup is
        # killed; the next setup, cancelled at once, gives it back.
        root = unix_path(DEFAULT_FOLDER)
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        for _ in range(5):
            self.assertEqual(setup("/S", program=REAL_SIZE_SETUP).wait(timeout=10 * bench.TIME_LIMIT), EXIT_INSTALLED)
            record = (root / installer.RECORD_NAME).read_text(encoding="utf-8")
            (root / installer.RECORD_NAME).write_text(record.replace("vembrio\n", ""), encoding="utf-8", newline="")
            (root / "vembrio" / "mine.txt").write_bytes(b"the user's")
            before = digests(root)
            started = setup("/S", program=REAL_SIZE_SETUP)
            setup_process = bench.wait_for_bench_process(REAL_SIZE_SETUP.name, started)
            def kept_beside():
                return any((path / "vembrio (yours)").exists() for path in side_folders(DEFAULT_FOLDER, "new"))
            # Stopped at the moment, and killed only if the swap has not
            # come since: the moment is short.
            if moment_came(started, kept_beside):
                bench.pause_process(setup_process)
                if kept_beside() and bench.kill_process(setup_process):
                    started.wait()
                    break
                bench.continue_process(setup_process)
            self.assertEqual(started.wait(timeout=10 * bench.TIME_LIMIT), EXIT_INSTALLED)
            self.remove_installation(DEFAULT_FOLDER)
        else:
            self.fail("the setup ended before the moment came, five times")
        self.cancel_on_the_welcome_page()
        self.assertEqual(digests(root), before)
        self.assertEqual(beside(DEFAULT_FOLDER), ["Vembrio Studio"])
        self.remove_installation(DEFAULT_FOLDER)

    def test_thousands_of_users_entries_come_back_after_a_kill_and_a_failure(self):
        # Three thousand albums at the top of the installation: their list
        # of moved entries is longer than any buffer of the setup's.
        folder = "C:\\Many\\Vembrio Studio"
        root = unix_path(folder)
        self.addCleanup(shutil.rmtree, root.parent, ignore_errors=True)
        self.addCleanup(self.remove_installation, folder)
        albums = {f"album-{number:04}-summer-holiday.vembrio" for number in range(3000)}

        def install_with_albums():
            self.assertEqual(setup(f"/S /D={folder}").wait(), EXIT_INSTALLED)
            for name in albums:
                (root / name).write_bytes(name.encode())

        def albums_in(holder):
            # (A new version's folder may be renamed into place meanwhile.)
            try:
                return {name for name in os.listdir(holder) if name.startswith("album-")}
            except OSError:
                return set()

        # Killed while they move into the new version.
        for _ in range(5):
            install_with_albums()
            started = setup(f"/S /D={folder}")
            process = bench.wait_for_bench_process(bench.SETUP.name, started)
            def half_moved():
                return any(len(albums_in(path)) > 100 for path in side_folders(folder, "new"))
            if moment_came(started, half_moved) and bench.kill_process(process):
                started.wait()
                break
            self.assertEqual(started.wait(timeout=10 * bench.TIME_LIMIT), EXIT_INSTALLED)
            self.remove_installation(folder)
        else:
            self.fail("the setup ended before the moment came, five times")
        log = bench.RUNS_DIR / "many-killed.log"
        self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)} /D={folder}").wait(timeout=10 * bench.TIME_LIMIT),
                         EXIT_INSTALLED)
        self.assertEqual(albums_in(root), albums)
        self.assertEqual(beside(folder), ["Vembrio Studio"])
        self.assertFalse([line for line in read_log(log) if "Could not" in line])

        # A failure: the folder held, the swap refused; each goes back.
        pinger = installer.hold_folder(self, folder)
        before = tree(root)
        log = bench.RUNS_DIR / "many-held.log"
        self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)}").wait(timeout=10 * bench.TIME_LIMIT),
                         installer.EXIT_FILE_IN_USE)
        self.assertEqual(tree(root), before)
        self.assertEqual(beside(folder), ["Vembrio Studio"])
        lines = read_log(log)
        self.assertFalse([line for line in lines if "Could not read" in line], lines[-5:])
        self.assertEqual(lines[-2], "Refused: Vembrio Studio could not be installed. Nothing was changed.")
        bench.kill_process(pinger)

    def test_look_alikes_without_proof_and_links_are_left_alone(self):
        folder = "C:\\Alike\\Vembrio Studio"
        parent = unix_path(folder).parent
        self.addCleanup(shutil.rmtree, parent, ignore_errors=True)
        outside = unix_path("C:\\Outside Alike")
        self.addCleanup(shutil.rmtree, outside, ignore_errors=True)
        # Named like a setup's own, but without the mark or the programs.
        for name in ("Vembrio Studio.setup-new-1", "Vembrio Studio.setup-old-1", "Vembrio Studio.setup-gone-1"):
            (parent / name / "Projects").mkdir(parents=True)
            (parent / name / "Projects" / "summer.vembrio").write_text("album\n")
        # A link of that name to a folder that holds the proof.
        outside.mkdir(parents=True)
        for name in ("Vembrio Studio.exe", "Vembrio Studio Setup.partial", "summer.vembrio"):
            (outside / name).write_text("someone else's\n")
        (parent / "Vembrio Studio.setup-old-2").symlink_to(outside)
        (parent / "Vembrio Studio.setup-new-2").symlink_to(outside)
        before = tree(parent), tree(outside)

        self.assertEqual(setup("/S /D=C:\\Alike").wait(), EXIT_INSTALLED)
        self.assertEqual(setup("/S /D=C:\\Alike").wait(), EXIT_INSTALLED)
        self.assert_installed(folder)
        after = tree(parent), tree(outside)
        installed = {name for name in after[0] if name == "Vembrio Studio" or name.startswith("Vembrio Studio/")}
        self.assertEqual(({name: value for name, value in after[0].items() if name not in installed}, after[1]),
                         before)
        self.remove_installation(folder)

    def install_and_uninstall(self):
        """An installation uninstalled, Yes and OK: its folder's deletion is
        still to come, held at its pause until continue_process(pid) of the
        returned process."""
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        uninstaller = DEFAULT_FOLDER + "\\Uninstall Vembrio Studio.exe"
        removal = Started(uninstaller, f'"{uninstaller}"')
        bench.answer_box(wait_for_box("Uninstall Vembrio Studio", removal), "y")
        bench.answer_box(wait_for_box("Uninstall Vembrio Studio", removal), "Return")
        self.assertEqual(removal.wait(), 0)
        self.assertTrue(bench.bench_processes("cmd.exe"), "the uninstaller's cleanup never started")
        pause = bench.wait_for_bench_process(bench.CLEANUP_PAUSE)
        bench.pause_process(pause)
        self.addCleanup(bench.continue_process, pause)
        return pause

    def test_partly_written_mark_alone_is_the_setups_and_beside_a_users_file_is_not(self):
        # A setup killed while it wrote the mark into a side folder it had
        # just made: the part written (or none of it) alone in that folder.
        folder = "C:\\Marked\\Vembrio Studio"
        parent = unix_path(folder).parent
        self.addCleanup(shutil.rmtree, parent, ignore_errors=True)
        alone = {"Vembrio Studio.setup-new-1": "", "Vembrio Studio.setup-old-2": MARK_TEXT[:30],
                 "Vembrio Studio.setup-gone-3": MARK_TEXT[:-2]}
        with_users = {"Vembrio Studio.setup-new-4": MARK_TEXT[:30], "Vembrio Studio.setup-old-5": MARK_TEXT[:-2],
                      "Vembrio Studio.setup-gone-6": ""}
        for name, part in {**alone, **with_users}.items():
            (parent / name).mkdir(parents=True)
            (parent / name / SETUP_MARK).write_bytes(part.encode())
        for name in with_users:
            (parent / name / "summer.vembrio").write_bytes(b"an album")
        kept = {name: value for name, value in tree(parent).items() if name.split("/")[0] in with_users}
        log = bench.RUNS_DIR / "partly-written-mark.log"
        self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)} /D=C:\\Marked").wait(), EXIT_INSTALLED)
        self.assert_installed(folder)
        self.assertEqual(beside(folder), sorted(["Vembrio Studio", *with_users]))
        self.assertEqual({name: value for name, value in tree(parent).items() if name.split("/")[0] in with_users},
                         kept)
        lines = read_log(log)
        for name in with_users:
            self.assertIn(f'Recovery: left "{name}" alone: nothing shows that a setup made it.', lines)
        for name in alone:
            self.assertEqual(len([line for line in lines if line.startswith("Recovery: removed")
                                  and f'{parent.name}\\{name}"' in line]), 1, (name, lines))
        self.remove_installation(folder)

    def test_update_takes_the_empty_mark_a_killed_setup_left_in_the_installation(self):
        # A setup killed between making the mark in the installed version,
        # just before its move aside, and writing it leaves it empty. Any
        # bytes in a file of that name, even a beginning of the mark, may be
        # a user's: they stop the update and stay.
        root = unix_path(DEFAULT_FOLDER)
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        (root / "summer.vembrio").write_bytes(b"an album")
        (root / SETUP_MARK).write_bytes(b"")
        log = bench.RUNS_DIR / "mark-left-in-the-installation.log"
        self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)}").wait(), EXIT_INSTALLED)
        self.assert_installed(DEFAULT_FOLDER, extra_files={"summer.vembrio"})
        self.assertEqual((root / "summer.vembrio").read_bytes(), b"an album")
        self.assertEqual(beside(DEFAULT_FOLDER), ["Vembrio Studio"])
        self.assertEqual(read_log(log)[-1], "Exit code 0: installed.")
        for users in (b"my notes\n", MARK_TEXT[:30].encode(), MARK_TEXT[:-1].encode()):
            with self.subTest(users=users):
                (root / SETUP_MARK).write_bytes(users)
                log = bench.RUNS_DIR / "users-file-of-the-marks-name.log"
                self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)}").wait(), EXIT_FAILED)
                self.assertEqual((root / SETUP_MARK).read_bytes(), users)
                self.assertEqual((root / "summer.vembrio").read_bytes(), b"an album")
                self.assertEqual(beside(DEFAULT_FOLDER), ["Vembrio Studio"])
                lines = read_log(log)
                self.assertIn(f'Could not mark "{DEFAULT_FOLDER}" for its move aside: a file of the mark\'s name holds '
                              'something else.', lines)
                self.assertIn("Failed: Could not move the installed version aside.", lines)
        self.remove_installation(DEFAULT_FOLDER)

    def test_setup_right_after_an_uninstall_waits_and_keeps_the_new_installation(self):
        pause = self.install_and_uninstall()

        log = bench.RUNS_DIR / "waiting.log"
        started = setup(f"/S /LOG={bench.windows_path(log)}")
        # However slow the machine: the setup says that it waits, and goes
        # no further while the cleanup is held.
        self.assertTrue(wait_for_log_line(log, "Waiting for the removal of Vembrio Studio", started),
                        "the setup did not wait for the cleanup")
        self.assertFalse(started.ended(), "the setup ended while the cleanup was pending")
        self.assertEqual(side_folders(DEFAULT_FOLDER, "new"), [], "the setup wrote while the cleanup was pending")
        # A second setup meanwhile finds no window of the silent one: its box
        # says to wait, in its language; its log in English. So does a third
        # one while the second's box is open, which is no setup at work.
        for lang, text in SECOND_SETUP_TEXTS:
            with self.subTest(lang=lang):
                pattern = caption_pattern(SETUP_CAPTIONS[lang])
                refused = []
                for which in ("second", "third"):
                    refused_log = bench.RUNS_DIR / f"{which}-{lang}.log"
                    refused_setup = setup(f"/LOG={bench.windows_path(refused_log)}", environment=language(lang),
                                          message_boxes=True)
                    box = bench.new_box(refused[0][2] if refused else None, refused_setup, pattern)
                    refused.append((refused_setup, refused_log, box))
                for refused_setup, refused_log, box in reversed(refused):
                    bench.answer_box(box, "Return")
                    self.assertEqual(refused_setup.wait(), EXIT_TRY_AGAIN)
                    self.assertEqual(refused_setup.box_texts(), [text])
                    self.assertEqual(read_log(refused_log)[-2:], [f"Refused: {ALREADY_RUNNING_UNSEEN_TEXT}",
                                                                  "Exit code 1618: another setup or an uninstall is "
                                                                  "running; try again later."])
        self.assertFalse(started.ended(), "the setup ended while the cleanup was pending")
        bench.continue_process(pause)
        self.assertEqual(started.wait(), EXIT_INSTALLED)
        self.assertEqual(bench.bench_processes("cmd.exe"), [], "the setup ended before the cleanup")
        self.assert_installed(DEFAULT_FOLDER)
        launcher = DEFAULT_FOLDER + "\\Vembrio Studio.exe"
        started = Started(launcher, f'"{launcher}"')
        self.assertEqual(started.wait(), 0)
        self.assertEqual(bench.wait_for_record(started).command_line,
                         f'"{DEFAULT_FOLDER}\\runtime\\pythonw.exe" -I -m vembrio ')
        self.remove_installation(DEFAULT_FOLDER)

    def test_interactive_setup_after_an_uninstall_says_that_it_waits(self):
        pause = self.install_and_uninstall()
        started = setup("")
        wait_for_box(WAITING_TEXT, started)
        bench.continue_process(pause)
        # The setup goes on by itself once the cleanup has ended. (Whether
        # the note's window is gone by then is the Banner plugin's: once,
        # on a loaded machine, it stayed behind the next window.)
        window = bench.open_folder_page(started)
        self.assertEqual(bench.bench_processes("cmd.exe"), [], "the setup went on before the cleanup ended")
        bench.press(window, "Return")
        bench.next_page(window, started, side_picture=True)
        bench.press(window, "space")
        bench.press(window, "Return")
        self.assertEqual(started.wait(), EXIT_INSTALLED)
        self.assert_installed(DEFAULT_FOLDER)
        self.remove_installation(DEFAULT_FOLDER)

    def test_setup_gives_up_on_a_cleanup_that_does_not_end(self):
        pause = self.install_and_uninstall()
        before = snapshot()
        begun = time.monotonic()
        started = setup("", message_boxes=True)
        wait_for_box(WAITING_TEXT, started)
        box = wait_for_box(None, started, timeout=CLEANUP_WAIT + bench.TIME_LIMIT, caption_pattern=bench.SETUP_CAPTION)
        self.assertGreaterEqual(time.monotonic() - begun, CLEANUP_WAIT, "the setup gave up before its wait")
        bench.answer_box(box, "Return")
        self.assertEqual(started.wait(), EXIT_TRY_AGAIN)
        self.assertEqual(started.box_texts(), [still_removing_text(DEFAULT_FOLDER)])
        self.assertEqual(snapshot(), before)

        # Tried again once the removal goes on, the setup installs.
        bench.continue_process(pause)
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assert_installed(DEFAULT_FOLDER)
        self.remove_installation(DEFAULT_FOLDER)

    def test_update_keeps_what_a_link_in_the_installation_points_to(self):
        folder = "C:\\Linked\\Vembrio Studio"
        self.assertEqual(setup("/S /D=C:\\Linked").wait(), EXIT_INSTALLED)
        self.addCleanup(shutil.rmtree, unix_path("C:\\Linked"), ignore_errors=True)
        # A large sub-folder moved to another disk and linked back.
        outside = unix_path("D:\\Qt on another disk")
        bench.map_drive("d", bench.BENCH_DIR / "other-disk")
        (outside / "plugins").mkdir(parents=True)
        for name in ("Qt6Core.dll", "plugins/qwindows.dll"):
            (outside / name).write_bytes(b"Qt " + name.encode())
        self.addCleanup(shutil.rmtree, bench.BENCH_DIR / "other-disk", ignore_errors=True)
        (unix_path(folder) / "runtime" / "Qt").symlink_to(outside)
        before = tree(outside)

        # The update removes the old version; the next one tries again what
        # it could not remove (under Wine, the link and what holds it).
        for _ in range(2):
            self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
            self.assertEqual(tree(outside), before)
        self.assert_installed(folder)
        self.remove_installation(folder)

    def test_folder_given_with_d_that_is_no_full_path_is_refused(self):
        for given in ("Albums\\Apps", "\\Albums", "C:Albums", "Albums/Apps"):
            with self.subTest(given=given):
                before = snapshot()
                self.assertEqual(setup(f"/S /D={given}").wait(), EXIT_FOLDER_UNUSABLE)
                self.assertEqual(snapshot(), before)
                self.assertIsNone(uninstall_values())

        started = setup("/D=C:Albums", message_boxes=True)
        window = wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION)
        bench.answer_box(window, "Return")
        self.assertEqual(started.wait(), EXIT_FOLDER_UNUSABLE)
        self.assertEqual(started.box_texts(), [incomplete_text("C:Albums", installer.DEFAULT_FOLDER)])
        self.assertIsNone(uninstall_values())

    def test_forward_slashes_in_d_are_backslashes(self):
        self.assertEqual(setup("/S /D=C:/Slashed/Apps").wait(), EXIT_INSTALLED)
        self.assert_installed("C:\\Slashed\\Apps\\Vembrio Studio")
        self.assertFalse(unix_path(DEFAULT_FOLDER).exists())
        self.remove_installation("C:\\Slashed\\Apps\\Vembrio Studio")


if __name__ == "__main__":
    unittest.main()
