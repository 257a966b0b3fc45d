"""The real launcher under Wine: what the application receives, and each failure."""

import unittest

import bench
from bench import Started, make_install, remove_tree, wait_for_box, wait_for_record

FOLDER = r"C:\Apps\Vembrio Studio"
MISSING_RUNTIME_TEXT = (
    "The 'runtime' folder next to Vembrio Studio.exe is missing.\n\n"
    "Please reinstall Vembrio Studio, or keep the whole folder together if you are using the portable version.")
NOT_STARTED_LEAD = "Vembrio Studio could not be started."

ENVIRONMENT_CHANGES = [
    ["PYTHONHOME", 0], ["PYTHONPATH", 0], ["PYTHONSTARTUP", 0], ["PYTHONNOUSERSITE", "1"],
    ["QT_PLUGIN_PATH", 0], ["QT_QPA_PLATFORM_PLUGIN_PATH", 0], ["QT_QPA_PLATFORM", 0],
]
CHANGED_NAMES = {name for name, _ in ENVIRONMENT_CHANGES}


def launch(folder, raw_command_line=None, **kwargs):
    launcher = folder + r"\Vembrio Studio.exe"
    if raw_command_line is None:
        raw_command_line = f'"{launcher}"'
    return Started(launcher, raw_command_line, **kwargs)


def interpreter_line(folder, tail):
    return f'"{folder}\\runtime\\pythonw.exe" -I -m vembrio {tail}'


class ApplicationStart(unittest.TestCase):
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
        self.assertEqual(record.command_line, interpreter_line(FOLDER, ""))
        self.assertEqual(record.current_folder, FOLDER)
        # Nothing of the launcher's own start-up reaches the application.
        self.assertEqual((record.startup_flags, record.show_window), (0, 0))

        self.assertEqual(started.calls("KERNEL32.SetEnvironmentVariableW"), ENVIRONMENT_CHANGES)
        [create] = started.calls("KERNEL32.CreateProcessW")
        runtime = FOLDER + r"\runtime\pythonw.exe"
        self.assertEqual(create[:5], [runtime, interpreter_line(FOLDER, ""), 0, 0, 0])
        self.assertEqual(create[5] & 0xFFFFFFFF, 0)
        self.assertEqual(create[6:8], [0, FOLDER])
        self.assertEqual(started.calls("user32.MessageBoxW"), [])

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
        started = launch(FOLDER, environment={"STANDIN_LINGER_MS": "4000"})
        self.assertEqual(started.wait(timeout=3), 0)
        wait_for_record(started)
        end_mark = bench.Path(str(started.record) + ".end")
        self.assertFalse(end_mark.exists(), "the launcher ended only after the application")
        self.assertTrue(bench.wait_for_file(end_mark, timeout=20), "the application did not live on")


class OddInstallFolders(unittest.TestCase):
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


class LaunchFailures(unittest.TestCase):
    def setUp(self):
        bench.close_leftover_boxes()
        remove_tree(FOLDER)

    def tearDown(self):
        remove_tree(FOLDER)

    def expect_error_box(self, started, text):
        window = wait_for_box("Vembrio Studio", started)
        [box] = started.calls("user32.MessageBoxW")
        self.assertEqual(box, [0, text, "Vembrio Studio", 0x10])
        self.assertFalse(started.ended(), "the box must be modal")
        bench.press(window, "Return")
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
                [lookup] = started.calls("KERNEL32.FormatMessageW")
                # 32-bit arguments may carry junk in the upper half.
                self.assertEqual([value & 0xFFFFFFFF for value in lookup[:4] + lookup[5:]], [0x1200, 0, code, 0, 512, 0])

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
