"""Releases over time, in a prefix of their own: setups of other versions,
built from these sources with -DVEMBRIO_VERSION, over the build's own
0.25.0. An older one is refused silently and asked about otherwise, a newer
one updates where a comparison of texts would refuse it, the same one
repairs; and the key's QuietUninstallString, started as winget and other
tools start it, removes the installation with the managed removal's
outcomes."""

import shutil
import subprocess
import time
import unittest

import bench
from bench import unix_path
from bench import installer
from bench.installer import (EXIT_CANCELLED, EXIT_FAILED, EXIT_FILE_IN_USE, EXIT_INSTALLED, EXIT_NEWER_INSTALLED,
                             EXIT_PROGRAM_RUNNING, EXIT_TRY_AGAIN, RECORD_NAME, REMOVAL_NAME, InstallerTest, read_log, setup,
                             start_lingering_application, uninstall_values)
from bench.state import snapshot, tree

# Each against the build's own version.
OLDER, NEWER = "0.9.0", "0.100.0"
VERSIONS_DIR = bench.BUILD_DIR / "versions"
CONFIRM_TEXT = "Remove Vembrio Studio from this computer?\n\nYour album projects, exported files and settings are kept."
ALBUM = "summer.vembrio"
EXIT_NOT_INSTALLED = 1605  # ERROR_UNKNOWN_PRODUCT
DEFAULT_FOLDER = START_MENU_SHORTCUT = DESKTOP_SHORTCUT = None


def build_version(version):
    """The release of that version, built from these sources in a folder of
    the build's; returns its build folder."""
    build = VERSIONS_DIR / version
    subprocess.run(["cmake", "-S", str(bench.SOURCE_DIR), "-B", str(build),
                    "-DCMAKE_TOOLCHAIN_FILE=" + str(bench.SOURCE_DIR / "cmake" / "mingw-w64-x86_64.cmake"),
                    "-DVEMBRIO_BUILD_TESTS=OFF", f"-DVEMBRIO_PAYLOAD_DIR={bench.STANDIN_PAYLOAD}",
                    f"-DVEMBRIO_VERSION={version}"], check=True, capture_output=True)
    subprocess.run(["cmake", "--build", str(build), "--target", "installer", "-j2"], check=True,
                   capture_output=True)
    return build


def version_files(build):
    """What the setup of that build installs: {path in the folder: its file}."""
    files = installer.installed_files(bench.STANDIN_PAYLOAD)
    files.update({name: build / "dist" / name for name in ("Vembrio Studio.exe", "Uninstall Vembrio Studio.exe")})
    files.update({name: build / "installer" / "installer" / name for name in (REMOVAL_NAME, RECORD_NAME)})
    return files


def setUpModule():
    global DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT
    DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT = installer.bring_up_bench()


tearDownModule = installer.end_bench


BUILDS = {}


def setup_of(version):
    return BUILDS[version] / "dist" / "Vembrio Studio Setup.exe"


class Versions(InstallerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        BUILDS.update({version: build_version(version) for version in (OLDER, NEWER)})

    def setUp(self):
        super().setUp()
        self.log = bench.RUNS_DIR / "versions.log"
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        self.addCleanup(shutil.rmtree, unix_path(DEFAULT_FOLDER).parent, ignore_errors=True)

    def install(self, version=None, tail=""):
        program = setup_of(version) if version else bench.SETUP
        return setup(f"/S /LOG={bench.windows_path(self.log)} {tail}".rstrip(), program=program).wait()

    def assert_version_installed(self, version):
        files = version_files(BUILDS[version]) if version in BUILDS else installer.INSTALLED_FILES
        expected = installer.expected_values(DEFAULT_FOLDER, files)
        expected["DisplayVersion"] = version
        self.assertEqual(uninstall_values(), expected)
        root = unix_path(DEFAULT_FOLDER)
        for name, source in files.items():
            self.assertEqual((root / name).read_bytes(), source.read_bytes(), name)

    def test_an_older_setup_is_refused_silently_with_nothing_changed(self):
        self.assertEqual(self.install(), EXIT_INSTALLED)
        before = snapshot(), tree(unix_path(DEFAULT_FOLDER))
        self.assertEqual(self.install(OLDER), EXIT_NEWER_INSTALLED)
        after = snapshot(), tree(unix_path(DEFAULT_FOLDER))
        self.assertEqual({name for name in after[0][0] ^ before[0][0] if "versions.log" not in name}, set())
        self.assertEqual((after[0][1], after[1]), (before[0][1], before[1]))
        lines = read_log(self.log)
        self.assertEqual(lines[-4:], [
            f"Installed version {bench.VERSION}; this setup's {OLDER} is older.",
            f'To go back to {OLDER} on purpose, remove the installed version first with "Vembrio Studio Setup.exe" '
            "/UNINSTALL /S (your own files stay), then run this setup.",
            f"Refused: Vembrio Studio {bench.VERSION} is installed, which is newer than this setup's {OLDER}. "
            "Nothing was changed.",
            f"Exit code {EXIT_NEWER_INSTALLED}: a newer version is installed."])
        # The key's folder as another tool may spell it is the same folder,
        # also where the setup takes the default one in its place.
        for key_folder in (DEFAULT_FOLDER + " ", DEFAULT_FOLDER + "/", DEFAULT_FOLDER + "\\.",
                           "\\\\?\\" + DEFAULT_FOLDER):
            with self.subTest(key_folder=key_folder):
                bench.import_registry("the key's folder spelled otherwise",
                                      {installer.UNINSTALL_KEY: {"InstallLocation": key_folder}})
                self.assertEqual(self.install(OLDER), EXIT_NEWER_INSTALLED)
                self.assertEqual(tree(unix_path(DEFAULT_FOLDER)), before[1])
        bench.import_registry("the key's folder as written",
                              {installer.UNINSTALL_KEY: {"InstallLocation": DEFAULT_FOLDER}})

        # Going back on purpose, as the log says.
        self.assertEqual(setup("/UNINSTALL /S", program=setup_of(OLDER)).wait(), EXIT_INSTALLED)
        self.assertEqual(self.install(OLDER), EXIT_INSTALLED)
        self.assert_version_installed(OLDER)

    def test_an_older_setup_asks_first_with_no_as_the_default(self):
        self.assertEqual(self.install(), EXIT_INSTALLED)
        question = (f"Vembrio Studio {bench.VERSION} is installed, which is newer than this setup's {OLDER}.\n\n"
                    f"Replace it with the older version {OLDER}? Your album projects and settings are kept, but the "
                    "older version may not read what the newer one saved.")
        before = snapshot(), tree(unix_path(DEFAULT_FOLDER))
        # Return takes the default answer.
        started = setup("", program=setup_of(OLDER), message_boxes=True)
        bench.answer_box(bench.wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION), "Return")
        self.assertEqual(started.wait(), EXIT_CANCELLED)
        self.assertEqual(started.box_texts(), [question])
        self.assertEqual((snapshot(), tree(unix_path(DEFAULT_FOLDER))), before)

        started = setup("", program=setup_of(OLDER), message_boxes=True)
        box = bench.wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION)
        bench.answer_box(box, "y")
        self.assertTrue(bench.box_gone(box))
        window = bench.open_folder_page(started)
        bench.press(window, "Return")
        bench.next_page(window, started, side_picture=True)
        finish = bench.probe_unescape(bench.probe("field", "Vembrio Studio Setup", "1202")[0])
        self.assertEqual(finish, f'Vembrio Studio {bench.VERSION} in "{DEFAULT_FOLDER}" has been replaced by the older '
                                 f"version {OLDER}.\r\n\r\nClick Finish to close Setup.")
        bench.press(window, "Return")
        self.assertEqual(started.wait(), EXIT_INSTALLED)
        self.assertEqual(started.box_texts(), [question])
        self.assert_version_installed(OLDER)

    def test_a_downgrade_question_that_cannot_show_changes_nothing(self):
        # Without a display MessageBoxW fails at once: a failure, not the
        # user's No.
        self.assertEqual(self.install(), EXIT_INSTALLED)
        before = snapshot(), tree(unix_path(DEFAULT_FOLDER))
        started = setup(f"/LOG={bench.windows_path(self.log)}", program=setup_of(OLDER), environment={"DISPLAY": ""})
        self.assertEqual(started.wait(), EXIT_FAILED)
        self.assertEqual(read_log(self.log)[-2:], [
            "Failed: the question could not be shown, so nothing was changed.",
            f"Exit code {EXIT_FAILED}: the question could not be shown."])
        after = snapshot(), tree(unix_path(DEFAULT_FOLDER))
        self.assertEqual({name for name in after[0][0] ^ before[0][0] if "versions.log" not in name}, set())
        self.assertEqual((after[0][1], after[1]), (before[0][1], before[1]))

    def test_newer_versions_update_compared_as_numbers_and_the_same_repairs(self):
        self.assertEqual(self.install(), EXIT_INSTALLED)
        # The same version again writes the installation whole.
        unix_path(DEFAULT_FOLDER + "\\runtime\\pythonw.exe").unlink()
        unix_path(DEFAULT_FOLDER + "\\" + REMOVAL_NAME).unlink()
        self.assertEqual(self.install(), EXIT_INSTALLED)
        self.assertIn(f"Installed version {bench.VERSION}; this setup's {bench.VERSION} is the same: a repair.",
                      read_log(self.log))
        self.assert_installed(DEFAULT_FOLDER)
        # 0.100.0 is newer than 0.25.0, though "0.1" sorts before "0.2".
        self.assertEqual(self.install(NEWER), EXIT_INSTALLED)
        self.assertIn(f"Installed version {bench.VERSION}; this setup's {NEWER} is newer: an update.",
                      read_log(self.log))
        self.assert_version_installed(NEWER)
        self.assertEqual(self.install(OLDER), EXIT_NEWER_INSTALLED)
        self.assertEqual(self.install(), EXIT_NEWER_INSTALLED)

    def test_a_version_that_cannot_be_read_is_updated_as_any_other(self):
        self.assertEqual(self.install(), EXIT_INSTALLED)
        bench.import_registry("a version of another kind", {installer.UNINSTALL_KEY: {"DisplayVersion": "1.0-beta"}})
        self.assertEqual(self.install(OLDER), EXIT_INSTALLED)
        self.assertIn('The installed version "1.0-beta" cannot be read as a version; this setup updates the '
                      "installation as any other.", read_log(self.log))
        self.assert_version_installed(OLDER)

    def test_a_version_that_is_not_a_text_is_updated_as_any_other(self):
        # A DWORD reads as its number, which would otherwise pass for a version.
        for kind, value in (("a DWORD", 99), ("binary data", b"9\x009\x00")):
            with self.subTest(kind=kind):
                self.assertEqual(self.install(), EXIT_INSTALLED)
                bench.import_registry(f"a version as {kind}", {installer.UNINSTALL_KEY: {"DisplayVersion": value}})
                self.assertEqual(self.install(OLDER), EXIT_INSTALLED)
                self.assertIn("The installed version in the key is missing or not a text; this setup updates the "
                              "installation as any other.", read_log(self.log))
                self.assert_version_installed(OLDER)


class QuietRemoval(InstallerTest):
    """The key's QuietUninstallString started as winget uninstall --silent
    starts it: the whole string as the command line, from another current
    folder, with no log switch."""

    def setUp(self):
        super().setUp()
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        self.addCleanup(shutil.rmtree, unix_path(DEFAULT_FOLDER).parent, ignore_errors=True)

    def start_quiet_removal(self, **kwargs):
        command = uninstall_values()["QuietUninstallString"]
        self.assertEqual(command, f'"{DEFAULT_FOLDER}\\{REMOVAL_NAME}" /S')
        return bench.Started("", command, **kwargs)

    def wait_for_clean_up(self, folder, names):
        """Waits until the folder has these names."""
        folder = unix_path(folder)
        deadline = time.monotonic() + bench.TIME_LIMIT
        while sorted(path.name for path in folder.iterdir()) != names and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(sorted(path.name for path in folder.iterdir()), names)

    def assert_removed_when_it_ends(self, started):
        """When the removal ends, the product's entries, shortcuts and key
        are gone but for the running program's own image, which its
        clean-up removes right after."""
        self.assertEqual(started.wait(), EXIT_INSTALLED)
        root = unix_path(DEFAULT_FOLDER)
        kept = sorted([ALBUM, RECORD_NAME]) if (root / ALBUM).exists() else []
        self.assertEqual(sorted(set(path.name for path in root.iterdir()) - {REMOVAL_NAME}), kept)
        self.assertEqual(sorted(path.name for path in root.parent.iterdir()), ["Vembrio Studio"])
        self.assertIsNone(uninstall_values())
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            self.assertFalse(unix_path(link).exists(), link)

    def test_removes_everything_with_no_window_and_leaves_nothing(self):
        before = snapshot()
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        started = self.start_quiet_removal(message_boxes=True)
        self.assert_removed_when_it_ends(started)
        self.assertEqual(started.box_texts(), [])
        # What is left of the running program goes right after it.
        self.wait_for_clean_up(installer.programs_folder(), [])
        after = snapshot()
        self.assertEqual(after[0] - before[0], {str(unix_path(DEFAULT_FOLDER).parent.relative_to(bench.BENCH_DIR))})
        self.assertEqual(before[0] - after[0], set())

    def test_keeps_the_users_album(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        (unix_path(DEFAULT_FOLDER) / ALBUM).write_bytes(b"an album saved into the installation")
        self.assert_removed_when_it_ends(self.start_quiet_removal())
        self.assertEqual((unix_path(DEFAULT_FOLDER) / ALBUM).read_bytes(), b"an album saved into the installation")
        self.wait_for_clean_up(DEFAULT_FOLDER, sorted([ALBUM, RECORD_NAME]))
        self.wait_for_clean_up(installer.programs_folder(), ["Vembrio Studio"])

    def test_refused_with_nothing_changed(self):
        def application_running():
            return start_lingering_application(self, DEFAULT_FOLDER).release_application

        for arrange, exit_code in ((application_running, EXIT_PROGRAM_RUNNING),
                                   (installer.start_another_setup, EXIT_TRY_AGAIN)):
            with self.subTest(exit_code=exit_code):
                self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
                undo = arrange()
                before = snapshot()
                self.assertEqual(self.start_quiet_removal().wait(), exit_code)
                after = snapshot()
                self.assertEqual((after[0] ^ before[0], after[1] ^ before[1]), (set(), set()))
                undo()
                self.remove_installation(DEFAULT_FOLDER)

    def test_started_by_hand_it_asks(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        program = f"{DEFAULT_FOLDER}\\{REMOVAL_NAME}"
        before = snapshot(), tree(unix_path(DEFAULT_FOLDER))
        started = bench.Started(program, f'"{program}"', message_boxes=True)
        bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", started), "n")
        self.assertEqual(started.wait(), EXIT_CANCELLED)
        self.assertEqual(started.box_texts(), [CONFIRM_TEXT])
        self.assertEqual((snapshot(), tree(unix_path(DEFAULT_FOLDER))), before)

        started = bench.Started(program, f'"{program}"', message_boxes=True)
        bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", started), "y")
        bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", started), "Return")
        self.assert_removed_when_it_ends(started)
        self.wait_for_clean_up(installer.programs_folder(), [])

    def test_its_image_is_held_from_its_start_and_a_refusal_leaves_it(self):
        # A setup started at the same time would otherwise move the running
        # program aside (Windows renames a running image) and put another
        # version's in its place.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        program = f"{DEFAULT_FOLDER}\\{REMOVAL_NAME}"
        before = snapshot(), tree(unix_path(DEFAULT_FOLDER))
        started = bench.Started(program, f'"{program}"', message_boxes=True)
        box = bench.wait_for_box("Uninstall Vembrio Studio", started)
        self.assertEqual(bench.probe("rename", program, program + ".moved"), [str(EXIT_FILE_IN_USE)])
        bench.answer_box(box, "n")
        self.assertEqual(started.wait(), EXIT_CANCELLED)
        # Nor is its image cleaned up after a run that removed nothing.
        bench.wait_for_own_commands()
        self.assertEqual((snapshot(), tree(unix_path(DEFAULT_FOLDER))), before)

    def test_a_copy_in_a_users_folder_of_that_name_is_refused_and_left(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        users = installer.programs_folder() + "\\Backup\\Vembrio Studio"
        unix_path(users).mkdir(parents=True)
        shutil.copy(unix_path(DEFAULT_FOLDER) / REMOVAL_NAME, unix_path(users) / REMOVAL_NAME)
        self.assertEqual(bench.Started("", f'"{users}\\{REMOVAL_NAME}" /S').wait(), EXIT_NOT_INSTALLED)
        bench.wait_for_own_commands()
        self.assertEqual(sorted(path.name for path in unix_path(users).iterdir()), [REMOVAL_NAME])
        self.assertEqual(uninstall_values()["QuietUninstallString"], f'"{DEFAULT_FOLDER}\\{REMOVAL_NAME}" /S')

    def test_a_clean_up_cut_short_leaves_a_folder_the_setup_installs_into(self):
        # As a logoff right after winget uninstall --silent would.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        def contents():
            return {path: digest for path, (digest, _) in tree(unix_path(DEFAULT_FOLDER)).items()}
        installed = contents()
        self.assertEqual(self.start_quiet_removal().wait(), EXIT_INSTALLED)
        pause = bench.wait_for_bench_process(bench.CLEANUP_PAUSE)
        for pid in bench.bench_processes("cmd.exe") + [pause]:
            bench.kill_process(pid)
        bench.wait_for_own_commands()
        self.assertEqual(sorted(path.name for path in unix_path(DEFAULT_FOLDER).iterdir()), [REMOVAL_NAME])
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assertEqual(contents(), installed)
        self.assertEqual(uninstall_values()["QuietUninstallString"], f'"{DEFAULT_FOLDER}\\{REMOVAL_NAME}" /S')

    def test_a_slow_answer_to_the_last_box_leaves_nothing_and_a_reinstall_works(self):
        # The clean-up starts only once the box is answered.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        program = f"{DEFAULT_FOLDER}\\{REMOVAL_NAME}"
        started = bench.Started(program, f'"{program}"', message_boxes=True)
        bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", started), "y")
        box = bench.wait_for_box("Uninstall Vembrio Studio", started)
        time.sleep(4)
        bench.answer_box(box, "Return")
        self.assert_removed_when_it_ends(started)
        self.wait_for_clean_up(installer.programs_folder(), [])
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        # And a setup started as the quiet removal ends waits for its clean-up.
        self.assertEqual(self.start_quiet_removal().wait(), EXIT_INSTALLED)
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assertTrue(unix_path(f"{DEFAULT_FOLDER}\\{REMOVAL_NAME}").is_file())
        self.assertTrue(unix_path(f"{DEFAULT_FOLDER}\\Vembrio Studio.exe").is_file())

    def test_started_by_its_short_name_it_removes_and_leaves_nothing(self):
        # Its own image is known as a file: the 8.3 path to it names no other
        # file to move aside.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        program = f"{DEFAULT_FOLDER}\\{REMOVAL_NAME}"
        short = bench.probe("short", program)[0]
        self.assertNotEqual(short.lower(), program.lower())
        self.assert_removed_when_it_ends(bench.Started("", f'"{short}" /S'))
        self.wait_for_clean_up(installer.programs_folder(), [])

    def test_two_at_once_one_removes_the_other_is_refused_and_nothing_is_left(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        first, second = self.start_quiet_removal(), self.start_quiet_removal()
        self.assertEqual(sorted((first.wait(), second.wait())), [EXIT_INSTALLED, EXIT_TRY_AGAIN])
        self.wait_for_clean_up(installer.programs_folder(), [])
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assertTrue(unix_path(f"{DEFAULT_FOLDER}\\Vembrio Studio.exe").is_file())

    def test_a_file_saved_right_after_the_removal_stays(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assertEqual(self.start_quiet_removal().wait(), EXIT_INSTALLED)
        (unix_path(DEFAULT_FOLDER) / ALBUM).write_bytes(b"saved just now")
        self.wait_for_clean_up(DEFAULT_FOLDER, [ALBUM])
        # The clean-up has given its folder up, not the album.
        time.sleep(3)
        self.assertEqual((unix_path(DEFAULT_FOLDER) / ALBUM).read_bytes(), b"saved just now")


if __name__ == "__main__":
    unittest.main()
