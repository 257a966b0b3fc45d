"""The real uninstaller under Wine, in a prefix where an installer has run."""

import time
import unittest

import bench
from bench import Started, make_install, remove_tree, unix_path, wait_for_box

FOLDER = r"C:\Apps\Vembrio Studio"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VembrioStudio"
SIBLING_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VembrioStudio2"
NOT_AN_INSTALLATION = "This does not look like a Vembrio Studio installation folder, so nothing was removed."
CONFIRMATION = ("Remove Vembrio Studio from this computer?\n\n"
                "Your album projects, exported files and settings are kept.")
REMOVED = "Vembrio Studio has been removed."


def reg(*arguments):
    return bench.wine("reg", *arguments).returncode


def key_exists(key):
    return reg("query", key) == 0


class Installation:
    """What the installer leaves: the folder, two shortcuts and the uninstall
    key, beside look-alikes that belong to others and must stay."""

    def __init__(self, folder, shortcuts=True, key=True, runtime="standin"):
        self.folder = folder
        remove_tree(folder)  # what an earlier failed case may have left
        self.root = make_install(folder, runtime=runtime)
        (self.root / "vembrio" / "settings.json").write_text("{}\n")
        self.neighbour = self.root.parent / "Album Projects" / "summer.vembrio"
        self.neighbour.parent.mkdir(parents=True, exist_ok=True)
        self.neighbour.write_text("album\n")

        programs, desktop, common_programs = [unix_path(p) for p in bench.probe("folders")]
        self.shortcuts = [programs / "Vembrio Studio.lnk", desktop / "Vembrio Studio.lnk"] if shortcuts else []
        self.decoys = [common_programs / "Vembrio Studio.lnk",
                       programs / "Vembrio Studio" / "Vembrio Studio.lnk",
                       desktop / "Vembrio Studio - Beta.lnk"]
        for shortcut in self.shortcuts + self.decoys:
            shortcut.parent.mkdir(parents=True, exist_ok=True)
            shortcut.write_bytes(b"L\0\0\0" + folder.encode("utf-16-le"))

        self.keys = [UNINSTALL_KEY, UNINSTALL_KEY + r"\Details"] if key else []
        if key:
            reg("add", UNINSTALL_KEY, "/v", "DisplayName", "/d", "Vembrio Studio", "/f")
            reg("add", UNINSTALL_KEY, "/v", "UninstallString", "/d",
                f'"{folder}\\Uninstall Vembrio Studio.exe"', "/f")
            reg("add", UNINSTALL_KEY + r"\Details", "/v", "Channel", "/d", "stable", "/f")
        reg("add", SIBLING_KEY, "/v", "DisplayName", "/d", "Vembrio Studio 2", "/f")

    def remove(self):
        remove_tree(self.folder)
        for path in self.shortcuts + self.decoys + [self.neighbour]:
            path.unlink(missing_ok=True)
        for key in (UNINSTALL_KEY, SIBLING_KEY):
            reg("delete", key, "/f")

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
        for key in self.keys + [SIBLING_KEY]:
            test.assertTrue(key_exists(key), key)

    def assert_folder_removed(self, test, timeout=15):
        deadline = time.monotonic() + timeout
        while self.root.exists() and time.monotonic() < deadline:
            time.sleep(0.2)
        test.assertFalse(self.root.exists(), "the install folder is still there")
        test.assertTrue(self.neighbour.exists(), "a folder beside the installation was touched")


class UninstallTest(unittest.TestCase):
    def setUp(self):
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
        self.assertEqual(started.calls("user32.MessageBoxW"), [[0, CONFIRMATION, "Uninstall Vembrio Studio", 0x24]])
        bench.press(window, key)
        self.assertTrue(bench.box_gone(window))


class Refusals(UninstallTest):
    def test_folders_that_are_no_installation(self):
        cases = [(r"C:\Tools\Vembrio Studio (old)", "standin"), (r"C:\Tools\Vembrio Studio2", "standin"),
                 (r"C:\Tools\MyVembrio Studio", "standin"), (FOLDER, "missing"), (FOLDER, "empty")]
        for folder, runtime in cases:
            with self.subTest(folder=folder, runtime=runtime):
                installation = self.install(folder, runtime=runtime)
                started = installation.uninstall()
                window = wait_for_box("Vembrio Studio", started)
                self.assertEqual(started.calls("user32.MessageBoxW"), [[0, NOT_AN_INSTALLATION, "Vembrio Studio", 0x30]])
                bench.press(window, "Return")
                self.assertEqual(started.wait(), 1)
                installation.assert_untouched(self)
                installation.remove()


class AnswerNo(UninstallTest):
    def test_no_changes_nothing(self):
        bench.map_drive("d", bench.BENCH_DIR / "drive-d")
        for folder, tail in ((FOLDER, ""), (r"C:\Vembrio Studio", "/S"), (r"D:\Programs\VEMBRIO STUDIO", "")):
            with self.subTest(folder=folder):
                installation = self.install(folder)
                started = installation.uninstall(tail)
                self.answer_confirmation(started, "n")
                self.assertEqual(started.wait(), 0)
                time.sleep(3)
                installation.assert_untouched(self)
                self.assertEqual(started.call_sequence("KERNEL32.DeleteFileW", "advapi32.RegDeleteTreeW",
                                                       "KERNEL32.CreateProcessW"), [])
                installation.remove()


class AnswerYes(UninstallTest):
    def run_uninstall(self, installation, tail=""):
        started = installation.uninstall(tail)
        self.answer_confirmation(started, "y")
        notice = wait_for_box("Uninstall Vembrio Studio", started)
        self.assertEqual(started.calls("user32.MessageBoxW")[1], [0, REMOVED, "Uninstall Vembrio Studio", 0x40])
        # While the notice shows, the entries are gone and the folder is not.
        for shortcut in installation.shortcuts:
            self.assertFalse(shortcut.exists(), shortcut)
        for key in installation.keys:
            self.assertFalse(key_exists(key), key)
        for decoy in installation.decoys:
            self.assertTrue(decoy.exists(), decoy)
        self.assertTrue(key_exists(SIBLING_KEY))
        self.assertTrue(installation.folder_intact())
        bench.press(notice, "Return")
        self.assertEqual(started.wait(), 0)
        return started

    def test_yes_removes_the_product(self):
        # Arguments change nothing: there is no silent mode.
        installation = self.install()
        started = self.run_uninstall(installation, '/S --quiet "C:\\Apps"')
        self.assertTrue(installation.folder_intact(), "the folder must go only after the uninstaller ended")
        # No console window shows while the command waits.
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assertEqual(bench.visible_windows("."), [])
            time.sleep(0.1)
        installation.assert_folder_removed(self)

        programs, desktop, _ = bench.probe("folders")
        sequence = started.call_sequence("user32.MessageBoxW", "shell32.SHGetFolderPathW", "KERNEL32.DeleteFileW",
                                         "advapi32.RegDeleteTreeW", "KERNEL32.CreateProcessW")
        names = [name for name, _ in sequence]
        self.assertEqual(names, ["user32.MessageBoxW", "shell32.SHGetFolderPathW", "KERNEL32.DeleteFileW",
                                 "shell32.SHGetFolderPathW", "KERNEL32.DeleteFileW", "advapi32.RegDeleteTreeW",
                                 "user32.MessageBoxW", "KERNEL32.CreateProcessW"])
        args = [arguments for _, arguments in sequence]
        self.assertEqual(args[1][:4], [0, 0x02, 0, 0])
        self.assertEqual(args[2], [programs + r"\Vembrio Studio.lnk"])
        self.assertEqual(args[3][:4], [0, 0x10, 0, 0])
        self.assertEqual(args[4], [desktop + r"\Vembrio Studio.lnk"])
        self.assertEqual([args[5][0] & 0xFFFFFFFF, args[5][1]],
                         [0x80000001, r"Software\Microsoft\Windows\CurrentVersion\Uninstall\VembrioStudio"])
        create = args[7]
        self.assertEqual(create[:5], [0, 'cmd.exe /d /c ping -n 3 127.0.0.1 >nul & rmdir /s /q "Vembrio Studio"',
                                      0, 0, 0])
        self.assertEqual(create[5] & 0xFFFFFFFF, 0x08000000)
        self.assertEqual(create[6:8], [0, "C:\\Apps\\"])

    def test_nothing_left_to_remove_but_the_folder(self):
        installation = self.install(shortcuts=False, key=False)
        self.run_uninstall(installation)
        installation.assert_folder_removed(self)

    def test_folder_path_is_never_read_by_the_command_interpreter(self):
        # cmd would expand %TEMP% and %PATH% even inside quotes.
        bench.map_drive("d", bench.BENCH_DIR / "drive-d")
        for folder in (r"C:\Apps\100%TEMP% & co ^!PATH!\Vembrio Studio", r"D:\vembrio studio"):
            with self.subTest(folder=folder):
                installation = self.install(folder)
                self.run_uninstall(installation)
                installation.assert_folder_removed(self)


if __name__ == "__main__":
    unittest.main()
