"""The real launcher under Wine: what the application receives, and each failure."""

import shutil
import unittest

import bench
from bench import Started, make_install, remove_tree, wait_for_box, wait_for_record

FOLDER = r"C:\Apps\Vembrio Studio"
MISSING_RUNTIME_TEXT = (
    "The 'runtime' folder next to Vembrio Studio.exe is missing.\n\n"
    "Please reinstall Vembrio Studio, or keep the whole folder together if you are using the portable version.")
NOT_STARTED_LEAD = "Vembrio Studio could not be started."

ENVIRONMENT_CHANGES = [
    {"name": "PYTHONHOME", "value": None}, {"name": "PYTHONPATH", "value": None},
    {"name": "PYTHONSTARTUP", "value": None}, {"name": "PYTHONNOUSERSITE", "value": "1"},
    {"name": "QT_PLUGIN_PATH", "value": None}, {"name": "QT_QPA_PLATFORM_PLUGIN_PATH", "value": None},
    {"name": "QT_QPA_PLATFORM", "value": None},
]
CHANGED_NAMES = {change["name"] for change in ENVIRONMENT_CHANGES}


def launch(folder, raw_command_line=None, **kwargs):
    launcher = folder + r"\Vembrio Studio.exe"
    if raw_command_line is None:
        raw_command_line = f'"{launcher}"'
    return Started(launcher, raw_command_line, **kwargs)


def interpreter_line(folder, tail):
    return f'"{folder}\\runtime\\pythonw.exe" -I -m vembrio {tail}'


class ApplicationStart(bench.BenchCase):
    @classmethod
    def setUpClass(cls):
        make_install(FOLDER)

    @classmethod
    def tearDownClass(cls):
        remove_tree(FOLDER)

    def test_typical_start(self):
        started = launch(FOLDER, relay=True)
        self.assertEqual(started.wait(), 0)
        record = wait_for_record(started)
        typical_line = '"C:\\Apps\\Vembrio Studio\\runtime\\pythonw.exe" -I -m vembrio '
        self.assertEqual(record.command_line, typical_line)
        self.assertEqual(record.current_folder, "C:\\Apps\\Vembrio Studio")
        # Nothing of the launcher's own start-up reaches the application.
        self.assertEqual((record.startup_flags, record.show_window), (0, 0))

        self.assertEqual(started.calls("KERNEL32.SetEnvironmentVariableW"), ENVIRONMENT_CHANGES)
        self.assertEqual(started.calls("KERNEL32.CreateProcessW"), [bench.process_start(
            "C:\\Apps\\Vembrio Studio\\runtime\\pythonw.exe", typical_line, 0, "C:\\Apps\\Vembrio Studio")])
        self.assertEqual(started.calls("user32.MessageBoxW"), [])
        # user32 is not even loaded on a normal start.
        self.assertEqual(started.calls("KERNEL32.LoadLibraryExW"), [])

    def test_tail_is_forwarded_verbatim(self):
        launcher = FOLDER + r"\Vembrio Studio.exe"
        cases = [
            (f'"{launcher}" "D:\\My Files\\a b" x', '"D:\\My Files\\a b" x'),
            (f'"{launcher}"\t  --open  "C:\\x y\\"z  ', '--open  "C:\\x y\\"z  '),
            (f'"{launcher}" Zo\u00eb \U0001F39E "\\\\server\\share"', 'Zo\u00eb \U0001F39E "\\\\server\\share"'),
            (f'"{launcher}"   ', ""),
            ('"C:\\x"y z', "z"),
            ('studio', ""),
            ('"unbalanced quote a b', ""),
            ("C:\\Apps\\Vembrio Studio\\Vembrio Studio.exe a", "Studio\\Vembrio Studio.exe a"),
        ]
        for raw, tail in cases:
            with self.subTest(raw=raw):
                started = launch(FOLDER, raw)
                self.assertEqual(started.wait(), 0)
                self.assertEqual(wait_for_record(started).command_line, interpreter_line(FOLDER, tail))

    def test_environment_of_the_application(self):
        user_environment = {
            "PYTHONHOME": r"C:\Python313", "PYTHONPATH": r"C:\lib;D:\more", "PYTHONSTARTUP": r"C:\s.py",
            "PYTHONNOUSERSITE": "0", "QT_PLUGIN_PATH": r"C:\Qt\plugins",
            "QT_QPA_PLATFORM_PLUGIN_PATH": r"C:\Qt\platforms", "QT_QPA_PLATFORM": "offscreen",
            "PYTHONIOENCODING": "utf-8", "QT_SCALE_FACTOR": "2", "VEMBRIO_PROJECTS": r"D:\Albums",
        }
        for given in ({}, user_environment):
            with self.subTest(variables=sorted(given)):
                started = launch(FOLDER, environment=given)
                self.assertEqual(started.wait(), 0)
                received = wait_for_record(started).environment
                self.assertEqual(received.get("PYTHONNOUSERSITE"), "1")
                for name in CHANGED_NAMES - {"PYTHONNOUSERSITE"}:
                    self.assertNotIn(name, received)
                inherited = started.starter_environment()
                self.assertEqual({k: v for k, v in received.items() if k not in CHANGED_NAMES},
                                 {k: v for k, v in inherited.items() if k not in CHANGED_NAMES})

    def test_minimised_start_does_not_reach_the_application(self):
        for show in (2, 7, 3):  # minimised, minimised without activation, maximised
            with self.subTest(show=show):
                started = launch(FOLDER, show=show)
                self.assertEqual(started.wait(), 0)
                record = wait_for_record(started)
                self.assertEqual((record.startup_flags, record.show_window), (0, 0))

    def test_launcher_does_not_wait_for_the_application(self):
        # The application stays until it is released, which happens only
        # once the launcher has ended: a launcher that waited would never end.
        started = launch(FOLDER, linger=True)
        self.addCleanup(started.release_file.touch)
        self.assertEqual(started.wait(), 0)
        wait_for_record(started)
        application_end = started.release_application()
        self.assertLess(started.end_clock(), application_end, "the launcher ended only after the application")


class OddInstallFolders(bench.BenchCase):
    """Folders users really install into; each must start the application."""

    def check_start(self, folder, expected_current_folder=None):
        make_install(folder)
        try:
            started = launch(folder, f'"{folder}\\Vembrio Studio.exe" --album "{folder}\\x"')
            self.assertEqual(started.wait(), 0)
            record = wait_for_record(started)
            self.assertEqual(record.command_line, interpreter_line(folder, f'--album "{folder}\\x"'))
            self.assertEqual(record.current_folder, expected_current_folder or folder)
        finally:
            remove_tree(folder)

    def test_spaces_and_non_ascii_names(self):
        for folder in (r"C:\Program Files\Vembrio Studio 2 (beta)",
                       "C:\\Users\\Zo\u00eb\\M\u00fcsik \u30a2\u30eb\u30d0\u30e0 \U0001F39E\\Vembrio Studio",
                       r"C:\Apps\a;b,c=d&e^f%g!h'i\Vembrio Studio"):
            with self.subTest(folder=folder):
                self.check_start(folder)

    def test_longest_folder_wine_can_start(self):
        # Wine refuses programs of 260 characters or more; the runtime path
        # adds 20 characters to the folder.
        parts, length = [r"C:\Apps"], len(r"C:\Apps")
        while length < 239 - 100:
            parts.append("d" * 99 + "\u00e9")
            length += 101
        parts.append("x" * (239 - length - 1))
        folder = "\\".join(parts)
        self.assertEqual(len(folder + r"\runtime\pythonw.exe"), 259)
        self.check_start(folder)

    def test_launcher_in_a_drive_root(self):
        bench.map_drive("x", bench.BENCH_DIR / "drive-x")
        try:
            make_install("X:\\")
            started = Started(r"X:\Vembrio Studio.exe", r'"X:\Vembrio Studio.exe" a')
            self.assertEqual(started.wait(), 0)
            record = wait_for_record(started)
            self.assertEqual(record.command_line, r'"X:\runtime\pythonw.exe" -I -m vembrio a')
            self.assertEqual(record.current_folder, "X:\\")
        finally:
            remove_tree("X:\\")


class LaunchFailures(bench.BenchCase):
    def setUp(self):
        super().setUp()
        bench.close_leftover_boxes()
        remove_tree(FOLDER)

    def tearDown(self):
        remove_tree(FOLDER)

    def expect_error_box(self, started, text):
        window = wait_for_box("Vembrio Studio", started)
        self.assertEqual(started.calls("user32.MessageBoxW"), [bench.message_box(text, "Vembrio Studio", 0x10)])
        self.assertFalse(started.ended(), "the box must be modal")
        bench.answer_box(window, "Return")
        self.assertEqual(started.wait(), 1)

    def test_missing_runtime(self):
        for runtime in ("missing", "empty"):
            with self.subTest(runtime=runtime):
                remove_tree(FOLDER)
                make_install(FOLDER, runtime=runtime)
                started = launch(FOLDER, relay=True, environment={"PYTHONPATH": "x"})
                self.expect_error_box(started, MISSING_RUNTIME_TEXT)
                self.assertEqual(started.calls("KERNEL32.SetEnvironmentVariableW"), [])
                self.assertEqual(started.calls("KERNEL32.CreateProcessW"), [])
                self.assertEqual(started.calls("KERNEL32.FormatMessageW"), [])

    def test_runtime_that_cannot_start(self):
        # Any object named pythonw.exe passes the test; the start then fails
        # with whatever code the system gives.
        for runtime in ("folder", "text"):
            with self.subTest(runtime=runtime):
                remove_tree(FOLDER)
                make_install(FOLDER, runtime=runtime)
                code = int(bench.probe("create", FOLDER + r"\runtime\pythonw.exe")[0])
                started = launch(FOLDER, relay=True)
                self.expect_error_box(
                    started, f"{NOT_STARTED_LEAD}\n\n{bench.system_text(code)}(Windows error {code})")
                self.assertEqual(len(started.calls("KERNEL32.CreateProcessW")), 1)
                self.assertEqual(started.calls("KERNEL32.FormatMessageW"), [
                    {"flags": 0x1200, "source": 0, "message id": code, "language": 0, "size": 512, "arguments": 0}])

    def test_user32_beside_the_launcher_is_never_loaded(self):
        # Wine prefers a planted DLL only when told to, as Windows does for
        # one that is not a known system DLL.
        root = make_install(FOLDER, runtime="missing")
        shutil.copy(bench.STANDIN_DIR / "marker.dll", root / "user32.dll")
        started = launch(FOLDER, relay=True, environment={"WINEDLLOVERRIDES": bench.dll_overrides("user32=n,b")})
        self.expect_error_box(started, MISSING_RUNTIME_TEXT)
        self.assertEqual(started.call_names(*bench.CALL_FIELDS), [
            "KERNEL32.SetDefaultDllDirectories", "KERNEL32.LoadLibraryExW", "user32.MessageBoxW",
            "KERNEL32.LoadLibraryExW"])  # the last one is the box's theme
        self.assertEqual(started.calls("KERNEL32.SetDefaultDllDirectories"), [{"flags": 0x800}])
        self.assertEqual(started.calls("KERNEL32.LoadLibraryExW")[0], {"name": "user32.dll", "file": 0, "flags": 0x800})
        self.assertFalse((root / "user32.dll.loaded").exists(), "the planted user32.dll was loaded")

    def test_user32_that_cannot_be_bound(self):
        make_install(FOLDER, runtime="missing")
        started = launch(FOLDER, environment={"WINEDLLOVERRIDES": bench.dll_overrides("user32=d")})
        self.assertEqual(started.wait(), 1)
        self.assertEqual(bench.visible_windows("."), [])

    def test_command_line_longer_than_the_system_takes(self):
        # The interpreter line may have 32766 characters; one more would be
        # cut by the system, so the launcher refuses it.
        make_install(FOLDER)
        launcher = FOLDER + r"\Vembrio Studio.exe"
        fixed = len(interpreter_line(FOLDER, ""))
        longest_tail = "a" * (32766 - fixed - 1) + "z"
        started = launch(FOLDER, f'"{launcher}" {longest_tail}')
        self.assertEqual(started.wait(), 0)
        self.assertEqual(wait_for_record(started).command_line, interpreter_line(FOLDER, longest_tail))

        started = launch(FOLDER, f'"{launcher}" {longest_tail}z', relay=True)
        self.expect_error_box(started, f"{NOT_STARTED_LEAD}\n\n{bench.system_text(206)}(Windows error 206)")
        self.assertEqual(started.calls("KERNEL32.CreateProcessW"), [])


if __name__ == "__main__":
    unittest.main()
