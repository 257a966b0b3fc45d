"""The folder a setup installs into, read as Windows reads it, and what an
update keeps, in a prefix of its own: odd /D= folders, the application
running from another spelling of its folder, and the user's own files in an
installation, an installation without a record and an unpacked portable
copy."""

import os
import shutil
import subprocess
import unittest

import bench
from bench import unix_path
from bench import installer
from bench.installer import (EXIT_FOLDER_TOO_LONG, EXIT_FOLDER_UNUSABLE, EXIT_INSTALLED, EXIT_PROGRAM_RUNNING,
                             RECORD_NAME, InstallerTest, installed_state, payload_room, read_log, setup,
                             start_lingering_application, uninstall_values)
from bench.state import snapshot, tree
from bench.setup_texts import incomplete_text, log_words, too_long_text

PORTABLE = bench.DIST_DIR / f"Vembrio Studio-{bench.VERSION}-portable.zip"
DEFAULT_FOLDER = None


def setUpModule():
    global DEFAULT_FOLDER
    DEFAULT_FOLDER = installer.bring_up_bench()[0]


tearDownModule = installer.end_bench


def user_files(root):
    """The user's own entries of the update tests: {path: (bytes, time)}."""
    return {str(path.relative_to(root)): (path.read_bytes() if path.is_file() else None, path.stat().st_mtime_ns)
            for path in root.rglob("*") if path.relative_to(root).parts[0] in USERS_TOP}


USERS_TOP = {"summer.vembrio", "Albums", "notes (yours).txt"}


class Folders(InstallerTest):
    def test_folder_given_is_taken_as_windows_reads_it(self):
        # (the /D= tail, the folder the files must land in, a folder that must not be made)
        cases = [("/D=C:\\\\Doubled", "C:\\Doubled\\Vembrio Studio", None),
                 ("/D=C:\\Dot\\.", "C:\\Dot\\Vembrio Studio", None),
                 ("/D=C:\\Trailing.", "C:\\Trailing\\Vembrio Studio", None),
                 ("/D=C:\\Stray\\..\\Resolved", "C:\\Resolved\\Vembrio Studio", "C:\\Stray"),
                 ("/D=C:\\Named\\Vembrio Studio.", "C:\\Named\\Vembrio Studio", None),
                 ("/D=C:\\Named2\\Vembrio Studio\\.", "C:\\Named2\\Vembrio Studio", None),
                 ("/d=C:\\Lower", "C:\\Lower\\Vembrio Studio", None)]
        for tail, folder, not_made in cases:
            with self.subTest(tail=tail):
                self.addCleanup(shutil.rmtree, unix_path(folder).parent, ignore_errors=True)
                self.assertEqual(setup(f"/S {tail}").wait(), EXIT_INSTALLED)
                self.assert_installed(folder)
                self.assertEqual(sorted(path.name for path in unix_path(folder).parent.iterdir()),
                                 ["Vembrio Studio"], "a nested or stray folder")
                self.assertFalse(unix_path(DEFAULT_FOLDER).exists())
                if not_made:
                    self.assertFalse(unix_path(not_made).exists(), f"{not_made} was made")
                self.uninstall(folder)

    def test_root_given_gets_the_product_name_below_it(self):
        # A root is never the install folder itself: the uninstaller
        # removes that folder whole.
        drive = bench.BENCH_DIR / "drive-r"
        bench.map_drive("r", drive)
        self.addCleanup(shutil.rmtree, drive, ignore_errors=True)
        for given in ("R:\\", "R:/", "R:\\\\", "r:\\"):
            with self.subTest(given=given):
                log = bench.RUNS_DIR / "root.log"
                self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)} /D={given}").wait(), EXIT_INSTALLED)
                folder = given[0] + ":\\Vembrio Studio"
                self.addCleanup(self.remove_installation, folder)
                self.assertIn(f"Target folder: {folder} (from /D=)", read_log(log))
                self.assert_installed(folder)
                self.assertEqual(sorted(path.name for path in drive.iterdir()), ["Vembrio Studio"])
                self.remove_installation(folder)

    def test_last_installs_folder_that_is_no_folder_gives_way_to_the_default(self):
        # The key's text as written, not as NSIS keeps it in $INSTDIR, which
        # drops the "|" and would make C:\Apps of it.
        self.addCleanup(shutil.rmtree, unix_path("C:\\Apps"), ignore_errors=True)
        for key_folder in ("C:\\Ap|ps\\Vembrio Studio", "Apps\\Vembrio Studio"):
            with self.subTest(key_folder=key_folder):
                bench.import_registry("a damaged key", {installer.UNINSTALL_KEY: {"InstallLocation": key_folder}})
                log = bench.RUNS_DIR / "damaged-key.log"
                self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)}").wait(), EXIT_INSTALLED)
                self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
                lines = read_log(log)
                self.assertIn(f'The last install\'s folder "{key_folder}" is not usable; the default folder is taken.',
                              lines)
                self.assertIn(f"Target folder: {DEFAULT_FOLDER} (from the default)", lines)
                self.assert_installed(DEFAULT_FOLDER)
                self.assertFalse(unix_path("C:\\Apps").exists(), "a folder nobody named was made")
                self.remove_installation(DEFAULT_FOLDER)

    def test_folder_given_longer_than_the_scripts_strings_is_read_whole(self):
        # The setup's strings hold 1,023 characters: a longer /D= is read
        # whole by the plugin, never cut, and lands where it says.
        for repeats in (200, 201, 202, 203, 220):
            given = "C:\\Apps" + "\\x\\.." * repeats + "\\Target"
            with self.subTest(length=len(given)):
                self.addCleanup(shutil.rmtree, unix_path("C:\\Apps"), ignore_errors=True)
                self.addCleanup(self.remove_installation, "C:\\Apps\\Target\\Vembrio Studio")
                self.assertEqual(setup(f"/S /D={given}").wait(), EXIT_INSTALLED)
                self.assert_installed("C:\\Apps\\Target\\Vembrio Studio")
                self.assertEqual(sorted(path.name for path in unix_path("C:\\Apps").iterdir()), ["Target"])
                self.remove_installation("C:\\Apps\\Target\\Vembrio Studio")
        # One that is no full path is refused, however long, and its box
        # and log show it shortened, so that their sentence fits.
        given = "Apps" + "\\x" * 600
        log = bench.RUNS_DIR / "long.log"
        self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)} /D={given}").wait(), EXIT_FOLDER_UNUSABLE)
        self.assertEqual(read_log(log)[-2],
                         "Refused: " + log_words(incomplete_text(f"{given[:620]}...", installer.DEFAULT_FOLDER)))

    def test_folder_that_is_no_path_or_too_long_is_refused_before_anything_is_written(self):
        # The deepest file, in the new version's folder beside the target,
        # stays within MAX_PATH: "C:\" + the name + "\Vembrio Studio" + the
        # side folder's ".setup-gone-10000" + "\" + the payload's longest path.
        longest = 259 - 17 - 1 - payload_room()
        fits = "C:\\" + "f" * (longest - 3 - 15)
        too_long = "C:\\" + "t" * (longest - 3 - 15 + 1)
        cases = [("C:\\Tab\tbed", EXIT_FOLDER_UNUSABLE), ("C:\\Bell\x07", EXIT_FOLDER_UNUSABLE),
                 (too_long, EXIT_FOLDER_TOO_LONG), (too_long + "\\Vembrio Studio", EXIT_FOLDER_TOO_LONG)]
        for given, exit_code in cases:
            with self.subTest(given=given[:40]):
                before = snapshot()
                self.assertEqual(setup(f"/S /D={given}").wait(), exit_code)
                self.assertEqual(snapshot(), before)
        # One character less installs, and goes whole.
        self.addCleanup(shutil.rmtree, unix_path(fits), ignore_errors=True)
        self.assertEqual(setup(f"/S /D={fits}").wait(), EXIT_INSTALLED)
        self.assert_installed(fits + "\\Vembrio Studio")
        self.uninstall(fits + "\\Vembrio Studio")

        started = setup(f"/D={too_long}", message_boxes=True)
        bench.answer_box(bench.wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION), "Return")
        self.assertEqual(started.wait(), EXIT_FOLDER_TOO_LONG)
        # Wine's trace cuts a text this long: what it shows of the box.
        shown = started.box_texts()
        self.assertEqual(len(shown), 1, shown)
        self.assertGreater(len(shown[0]), len(too_long) + 40, shown)
        self.assertTrue(too_long_text(too_long, installer.DEFAULT_FOLDER).startswith(shown[0]), shown)

    def test_running_application_is_found_under_another_spelling_of_its_folder(self):
        folder = "C:\\Running Spelled\\Vembrio Studio"
        self.addCleanup(shutil.rmtree, unix_path(folder).parent, ignore_errors=True)
        self.assertEqual(setup(f"/S /D={folder}").wait(), EXIT_INSTALLED)
        short = bench.probe("short", "C:\\Running Spelled")[0]
        application = start_lingering_application(self, folder)
        before = installed_state(folder)
        for spelling in ("C:\\\\Running Spelled", "C:\\Running Spelled\\.", short, "c:\\RUNNING SPELLED",
                         "C:\\Running Spelled\\VEMBRIO STUDIO"):
            with self.subTest(spelling=spelling):
                self.assertEqual(setup(f"/S /D={spelling}").wait(), EXIT_PROGRAM_RUNNING)
                self.assertEqual(installed_state(folder), before)
        # And the last install's folder, written by a setup given a spelling of it.
        self.assertEqual(setup("/S").wait(), EXIT_PROGRAM_RUNNING)
        self.assertEqual(installed_state(folder), before)
        application.release_application()
        self.remove_installation(folder)

    def users_own_entries(self, root):
        """Files of the user's own at the top of an installation and in a
        folder of theirs, and one named like an entry of the setup's own."""
        (root / "summer.vembrio").write_bytes(b"an album saved into the installation")
        (root / "Albums").mkdir()
        (root / "Albums" / "winter.vembrio").write_bytes(b"another album")
        (root / "notes (yours).txt").write_bytes(b"notes")
        os.utime(root / "summer.vembrio", ns=(1_600_000_000_000_000_000, 1_600_000_000_000_000_000))
        return user_files(root)

    def test_update_keeps_the_users_own_entries(self):
        # (the kind of installation, how it is made)
        folder = "C:\\Kept\\Vembrio Studio"
        root = unix_path(folder)
        self.addCleanup(shutil.rmtree, root.parent, ignore_errors=True)
        kinds = ("with a record", "without a record", "an unpacked portable copy")
        for kind in kinds:
            with self.subTest(kind=kind):
                if kind == "an unpacked portable copy":
                    root.parent.mkdir(parents=True, exist_ok=True)
                    subprocess.run(["unzip", "-q", str(PORTABLE), "-d", str(root.parent)], check=True, timeout=60)
                else:
                    self.assertEqual(setup(f"/S /D={folder}").wait(), EXIT_INSTALLED)
                # The old version's own: a file the application wrote inside
                # vembrio\, stale files in runtime\ and an entry the new
                # version no longer has (named by the record, where there is one).
                (root / "vembrio" / "__pycache__").mkdir()
                (root / "vembrio" / "__pycache__" / "app.cpython-312.pyc").write_bytes(b"bytecode")
                (root / "runtime" / "Stale").mkdir()
                (root / "runtime" / "Stale" / "stale.py").write_bytes(b"stale")
                if kind == "with a record":
                    (root / "docs").mkdir()
                    (root / "docs" / "old.txt").write_bytes(b"old docs")
                    with open(root / RECORD_NAME, "a", newline="") as record:
                        record.write("docs\r\n")
                elif kind == "without a record":
                    (root / RECORD_NAME).unlink()
                kept = self.users_own_entries(root)

                log = bench.RUNS_DIR / "kept.log"
                self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)} /D={folder}").wait(), EXIT_INSTALLED)
                self.assertEqual(user_files(root), kept)
                self.assert_installed(folder, extra_files={name for name, (data, _) in kept.items() if data is not None},
                                      desktop_shortcut=kind != "an unpacked portable copy")
                for gone in ("vembrio/__pycache__", "runtime/Stale", "docs"):
                    self.assertFalse((root / gone).exists(), gone)
                lines = read_log(log)
                for name in USERS_TOP:
                    self.assertIn(f'Moved the user\'s "{name}" into the new version.', lines)
                self.assertEqual(sorted(path.name for path in root.parent.iterdir()), ["Vembrio Studio"])
                # The uninstaller keeps them too, with the record of an ended
                # removal; the next kind starts from an empty folder.
                self.uninstall(folder, kept={*USERS_TOP, RECORD_NAME})
                shutil.rmtree(root)

    def test_users_entry_of_a_name_the_new_version_has_is_kept_beside_it(self):
        folder = "C:\\Beside\\Vembrio Studio"
        root = unix_path(folder)
        self.addCleanup(shutil.rmtree, root.parent, ignore_errors=True)
        self.assertEqual(setup(f"/S /D={folder}").wait(), EXIT_INSTALLED)
        # An older version whose record has no vembrio\: the user's own
        # vembrio\ stays the user's when the new version brings one.
        record = (root / RECORD_NAME).read_text(encoding="utf-8")
        (root / RECORD_NAME).write_text(record.replace("vembrio\n", ""), encoding="utf-8", newline="")
        (root / "vembrio" / "mine.txt").write_bytes(b"the user's")
        before = tree(root / "vembrio")

        log = bench.RUNS_DIR / "beside.log"
        self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)}").wait(), EXIT_INSTALLED)
        self.assertEqual(tree(root / "vembrio (yours)"), before)
        self.assertEqual(uninstall_values()["InstallLocation"], folder)
        self.assertIn('Kept the user\'s "vembrio" beside the new version\'s, as "vembrio (yours)".', read_log(log))
        self.uninstall(folder, kept={"vembrio (yours)", RECORD_NAME})
        self.assertEqual(tree(root / "vembrio (yours)"), before)
        # The uninstaller left the record of an ended removal: a reinstall
        # into the folder takes what the user kept there.
        self.assertEqual((root / RECORD_NAME).read_bytes(),
                         b"Vembrio Studio Setup removed Vembrio Studio from this folder. Everything else here is yours.\r\n")
        (root / "my album.vembrio").write_bytes(b"an album")
        self.assertEqual(setup(f"/S /D={folder}").wait(), EXIT_INSTALLED)
        self.assertEqual(tree(root / "vembrio (yours)"), before)
        self.assertEqual((root / "my album.vembrio").read_bytes(), b"an album")
        kept = {str(path.relative_to(root)) for path in (root / "vembrio (yours)").rglob("*") if path.is_file()}
        self.assert_installed(folder, extra_files=kept | {"my album.vembrio"})


if __name__ == "__main__":
    unittest.main()
