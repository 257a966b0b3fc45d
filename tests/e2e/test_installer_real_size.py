"""The reference installer with a payload of real size (about 190 MB in
2,000+ files), installed and uninstalled under Wine in a prefix of its own."""

import time
import unittest

import bench
from bench import Started, unix_path, wait_for_box
from bench import installer
from bench.installer import EXIT_INSTALLED, REAL_SIZE_FILES, REAL_SIZE_SETUP, InstallerTest, uninstall_values
# Where the bench's Windows keeps the user's folders (Wine versions differ),
# read once the bench is up.
DEFAULT_FOLDER = START_MENU_SHORTCUT = DESKTOP_SHORTCUT = None


def setUpModule():
    global DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT
    DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT = installer.bring_up_bench()


tearDownModule = installer.end_bench


class RealSize(InstallerTest):
    def test_application_of_real_size_installed_and_uninstalled(self):
        program = bench.windows_path(REAL_SIZE_SETUP)
        self.assertEqual(Started(program, f'"{program}" /S').wait(timeout=10 * bench.TIME_LIMIT), EXIT_INSTALLED)
        self.assert_installed(DEFAULT_FOLDER, REAL_SIZE_FILES)

        uninstaller = DEFAULT_FOLDER + "\\Uninstall Vembrio Studio.exe"
        started = Started(uninstaller, f'"{uninstaller}"')
        bench.answer_box(wait_for_box("Uninstall Vembrio Studio", started), "y")
        bench.answer_box(wait_for_box("Uninstall Vembrio Studio", started), "Return")
        self.assertEqual(started.wait(), 0)
        root = unix_path(DEFAULT_FOLDER)
        deadline = time.monotonic() + 10 * bench.TIME_LIMIT
        while root.exists() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertFalse(root.exists(), "the install folder is still there")
        self.assertIsNone(uninstall_values())
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            self.assertFalse(unix_path(link).exists(), link)



if __name__ == "__main__":
    unittest.main()
