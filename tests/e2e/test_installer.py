"""The reference installer under Wine, in a prefix of its own: installed,
started from its shell link, found in the list of installed programs and
uninstalled from there, as a user would; updated, refused and failed over an
installation's whole life without breaking it."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import bench
from bench import Started, unix_path, wait_for_box
from bench import installer
from bench.disks import fill_disk, small_disk
from bench.installer import (EXIT_DISK_FULL, EXIT_FOLDER_NOT_EMPTY, EXIT_INSTALLED, EXIT_PROGRAM_RUNNING, RECORD_NAME, UNINSTALL_KEY, UNINSTALL_ROOT, InstallerTest,
                             installed_state, setup, start_lingering_application, uninstall_values)
from bench.state import snapshot, tree

LEFT_BEHIND_KEYS = {"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall]"}
# Where the bench's Windows keeps the user's folders (Wine versions differ),
# read once the bench is up.
DEFAULT_FOLDER = START_MENU_SHORTCUT = DESKTOP_SHORTCUT = None
# What a whole install and uninstall leave behind in a new prefix: the folder
# the installer made to hold its own, which no uninstaller removes.
LEFT_BEHIND_FILES = None


def setUpModule():
    global DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT, LEFT_BEHIND_FILES
    DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT = installer.bring_up_bench()
    LEFT_BEHIND_FILES = {os.path.relpath(unix_path(installer.programs_folder()), bench.BENCH_DIR)}


tearDownModule = installer.end_bench


class RoundTrip(InstallerTest):
    def test_install_start_uninstall(self):
        before = snapshot()

        started = setup("/S")
        self.assertEqual(started.wait(), 0)
        self.assertEqual(bench.visible_windows("."), [], "a silent install shows nothing")
        self.assert_installed(DEFAULT_FOLDER)

        listed = bench.console_lines("uninstaller --list", "uninstaller", "--list")
        self.assertIn("VembrioStudio|||Vembrio Studio", listed)

        # Started from the Start-menu shortcut through the shell.
        record = bench.RUNS_DIR / "shortcut.record"
        bench.wine_step("start the shortcut", "start", START_MENU_SHORTCUT,
                        variables=[f"STANDIN_RECORD={bench.windows_path(record)}"])
        self.assertTrue(bench.wait_for_file(record), "the application was never started")
        received = bench.Record(record)
        self.assertEqual(received.command_line, f'"{DEFAULT_FOLDER}\\runtime\\pythonw.exe" -I -m vembrio ')
        self.assertEqual(received.current_folder, DEFAULT_FOLDER)

        # Removed from the list of installed programs, which starts our
        # uninstaller from the key and waits for it.
        removal = subprocess.Popen(bench.wine_command("uninstaller", "--remove", "VembrioStudio"),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        bench.answer_box(wait_for_box("Uninstall Vembrio Studio"), "y")
        bench.answer_box(wait_for_box("Uninstall Vembrio Studio"), "Return")
        self.assertEqual(removal.wait(timeout=bench.TIME_LIMIT), 0)
        root = unix_path(DEFAULT_FOLDER)
        deadline = time.monotonic() + bench.TIME_LIMIT
        while root.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertFalse(root.exists(), "the install folder is still there")

        after = snapshot()
        self.assertEqual(before[0] - after[0], set(), "files that were there before and are gone")
        self.assertEqual(after[0] - before[0], LEFT_BEHIND_FILES)
        self.assertEqual(before[1] - after[1], set(), "registry entries that were there before and are gone")
        self.assertEqual(after[1] - before[1], LEFT_BEHIND_KEYS)




class Installs(InstallerTest):
    def test_folder_chosen_with_d_ends_in_the_product_name(self):
        # /D= takes the rest of the raw command line, blanks included, unquoted.
        cases = [("C:\\Zo\u00eb Apps", "C:\\Zo\u00eb Apps\\Vembrio Studio"),
                 ("C:\\Apps 2\\vembrio studio", "C:\\Apps 2\\vembrio studio"),
                 ("C:\\Apps 3\\Vembrio Studio (beta)", "C:\\Apps 3\\Vembrio Studio (beta)\\Vembrio Studio")]
        for given, folder in cases:
            with self.subTest(given=given):
                started = setup(f"/S /D={given}")
                self.assertEqual(started.wait(), 0)
                self.assert_installed(folder)
                self.assertFalse(unix_path(DEFAULT_FOLDER).exists())
                self.remove_installation(folder)

    def test_update_lands_in_place_and_leaves_nothing_of_the_old_version(self):
        folder = "C:\\Apps\\Vembrio Studio"
        self.assertEqual(setup(f"/S /D={folder}").wait(), 0)
        root = unix_path(folder)
        (root / "Vembrio Studio.exe").write_bytes(b"an older launcher")
        # What an older version shipped and this one does not, its docs\
        # among the entries its record names.
        for stale in ("vembrio/plugins/old_plugin.py", "runtime/Lib/site-packages/old.pth", "docs/old.txt"):
            (root / stale).parent.mkdir(parents=True, exist_ok=True)
            (root / stale).write_text("old\n")
        with open(root / RECORD_NAME, "a", newline="") as record:
            record.write("docs\r\n")
        self.assertEqual(setup("/S").wait(), 0)
        self.assert_installed(folder)
        self.assertEqual(sorted(path.name for path in root.parent.iterdir()), ["Vembrio Studio"])
        self.assertFalse(unix_path(DEFAULT_FOLDER).exists(), "the update went to the default folder")
        self.assertEqual({key for key in bench.registry_keys(UNINSTALL_ROOT) if "Vembrio" in key},
                         {bench.long_key(UNINSTALL_KEY)})
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            self.assertEqual(sorted(path.name for path in unix_path(link).parent.glob("*.lnk")), ["Vembrio Studio.lnk"])
        self.remove_installation(folder)

    def test_update_keeps_the_users_choice_of_a_desktop_shortcut(self):
        folder = "C:\\Shortcuts\\Vembrio Studio"
        self.assertEqual(setup(f"/S /D={folder}").wait(), EXIT_INSTALLED)
        self.assert_installed(folder)

        # Both there: an update keeps both.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assert_installed(folder)

        # The Desktop shortcut deleted, the Start-menu one too: an update
        # makes the Start-menu one again and leaves the Desktop without one.
        unix_path(DESKTOP_SHORTCUT).unlink()
        unix_path(START_MENU_SHORTCUT).unlink()
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assert_installed(folder, desktop_shortcut=False)
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assert_installed(folder, desktop_shortcut=False)

        # The uninstaller removes what there is.
        uninstaller = folder + "\\Uninstall Vembrio Studio.exe"
        removal = Started(uninstaller, f'"{uninstaller}"')
        bench.answer_box(wait_for_box("Uninstall Vembrio Studio", removal), "y")
        bench.answer_box(wait_for_box("Uninstall Vembrio Studio", removal), "Return")
        self.assertEqual(removal.wait(), 0)
        self.assertFalse(unix_path(START_MENU_SHORTCUT).exists())
        self.assertIsNone(uninstall_values())
        root = unix_path(folder)
        deadline = time.monotonic() + bench.TIME_LIMIT
        while root.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertFalse(root.exists(), "the install folder is still there")
        shutil.rmtree(root.parent, ignore_errors=True)

    def test_update_waits_until_the_application_has_ended(self):
        folder = "C:\\Running\\Vembrio Studio"
        self.assertEqual(setup(f"/S /D={folder}").wait(), 0)
        application = start_lingering_application(self, folder)
        before = installed_state(folder)
        self.assertEqual(setup("/S").wait(), EXIT_PROGRAM_RUNNING)
        self.assertEqual(installed_state(folder), before)
        application.release_application()
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assert_installed(folder)
        self.remove_installation(folder)

    def test_only_a_new_an_empty_or_an_installed_folder_is_taken(self):
        # (chosen, what the folder below it holds: None for no folder, a
        # dict of files, or a text for a file in its place, exit code)
        cases = [("C:\\Albums", {"summer.vembrio": "album"}, EXIT_FOLDER_NOT_EMPTY),
                 ("C:\\Albums 2", {"Projects\\summer.vembrio": "album"}, EXIT_FOLDER_NOT_EMPTY),
                 ("C:\\Files", "a file named like the product", EXIT_FOLDER_NOT_EMPTY),
                 ("C:\\Empty", {}, EXIT_INSTALLED),
                 ("C:\\Old", {"Uninstall Vembrio Studio.exe": "an older uninstaller"}, EXIT_INSTALLED)]
        for chosen, content, exit_code in cases:
            with self.subTest(chosen=chosen):
                folder = chosen + "\\Vembrio Studio"
                root = unix_path(folder)
                if isinstance(content, str):
                    root.parent.mkdir(parents=True, exist_ok=True)
                    root.write_text(content)
                else:
                    for name, text in content.items():
                        (root / name.replace("\\", "/")).parent.mkdir(parents=True, exist_ok=True)
                        (root / name.replace("\\", "/")).write_text(text)
                    root.mkdir(parents=True, exist_ok=True)
                before = tree(root.parent)
                self.assertEqual(setup(f"/S /D={chosen}").wait(), exit_code)
                if exit_code == EXIT_INSTALLED:
                    # An update keeps the user's choice: the older
                    # installation had no Desktop shortcut.
                    self.assert_installed(folder, desktop_shortcut=chosen != "C:\\Old")
                    self.remove_installation(folder)
                else:
                    self.assertEqual(tree(root.parent), before)
                    self.assertIsNone(uninstall_values())
                    for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
                        self.assertFalse(unix_path(link).exists(), link)
                shutil.rmtree(root.parent, ignore_errors=True)

    def test_full_disk_keeps_the_previous_installation(self):
        disk = small_disk(self)
        folder = "S:\\Apps\\Vembrio Studio"
        self.assertEqual(setup("/S /D=S:\\Apps").wait(), EXIT_INSTALLED)
        self.addCleanup(self.remove_installation_entries)
        fill_disk(disk)
        before = installed_state(folder)

        self.assertEqual(setup("/S /D=S:\\Apps").wait(), EXIT_DISK_FULL)
        self.assertEqual(installed_state(folder), before)
        started = bench.Started(folder + "\\Vembrio Studio.exe", f'"{folder}\\Vembrio Studio.exe"')
        self.assertEqual(started.wait(), 0)
        self.assertEqual(bench.wait_for_record(started).command_line,
                         f'"{folder}\\runtime\\pythonw.exe" -I -m vembrio ')

        # A first install that fails leaves nothing, the folders above it included.
        self.assertEqual(setup("/S /D=S:\\New\\Deep").wait(), EXIT_DISK_FULL)
        self.assertEqual(sorted(path.name for path in disk.iterdir()), ["Apps", "filler"])
        self.assertEqual(installed_state(folder), before)

    def test_comctl32_beside_the_installer_is_never_loaded(self):
        download = bench.RUNS_DIR / "download"
        download.mkdir(parents=True, exist_ok=True)
        shutil.copy(bench.SETUP, download / bench.SETUP.name)
        shutil.copy(bench.STANDIN_DIR / "marker.dll", download / "comctl32.dll")
        program = bench.windows_path(download / bench.SETUP.name)
        started = Started(program, f'"{program}" /S', environment={"WINEDLLOVERRIDES": bench.dll_overrides("comctl32=n,b")})
        self.assertEqual(started.wait(), EXIT_INSTALLED)
        self.assertFalse((download / "comctl32.dll.loaded").exists(), "the planted comctl32.dll was loaded")
        self.assert_installed(DEFAULT_FOLDER)
        self.remove_installation(DEFAULT_FOLDER)

    def test_signed_installer_checks_itself_and_installs(self):
        import test_release

        folder = tempfile.mkdtemp(dir=bench.RUNS_DIR)
        self.addCleanup(shutil.rmtree, folder)
        bundle, certificate = test_release.make_certificate(Path(folder), test_release.PASSWORD)
        signed = Path(folder) / "Vembrio Studio Setup.exe"
        shutil.copy(bench.SETUP, signed)
        subprocess.run([str(bench.SOURCE_DIR / "cmake" / "sign-program"), str(bundle), "", str(signed)], check=True,
                       env={**os.environ, "VEMBRIO_SIGNING_PASSWORD": test_release.PASSWORD})
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", str(certificate), "-in", str(signed)],
                                  capture_output=True, text=True).stdout
        self.assertIn("Signature verification: ok", verified)
        # NSIS checks its own data before it does anything; the signature
        # appended after it must not break that.
        program = bench.windows_path(signed)
        self.assertEqual(Started(program, f'"{program}" /S').wait(), 0)
        self.assert_installed(DEFAULT_FOLDER)
        self.remove_installation(DEFAULT_FOLDER)



if __name__ == "__main__":
    unittest.main()
