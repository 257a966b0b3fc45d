"""The reference installer under Wine, in a prefix of its own: installed,
started from its shell link, found in the list of installed programs and
uninstalled from there, as a user would."""

import getpass
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import bench
from bench import Started, unix_path, wait_for_box

USER = getpass.getuser()
DEFAULT_FOLDER = f"C:\\users\\{USER}\\AppData\\Local\\Programs\\Vembrio Studio"
UNINSTALL_ROOT = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_KEY = UNINSTALL_ROOT + r"\VembrioStudio"
START_MENU_SHORTCUT = f"C:\\users\\{USER}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Vembrio Studio.lnk"
DESKTOP_SHORTCUT = f"C:\\users\\{USER}\\Desktop\\Vembrio Studio.lnk"
# NSIS names the window after the page: "Vembrio Studio Setup: Installation Folder".
SETUP_CAPTION = "^Vembrio Studio Setup"
PAYLOAD = bench.BUILD_DIR / "standin-payload"
INSTALLED_FILES = {"Vembrio Studio.exe": bench.LAUNCHER, "Uninstall Vembrio Studio.exe": bench.UNINSTALLER,
                   **{str(path.relative_to(PAYLOAD)): path for path in PAYLOAD.rglob("*") if path.is_file()}}

# What a whole install and uninstall leave behind in a new prefix: folders
# and keys the installer made to hold its own, which no uninstaller removes.
LEFT_BEHIND_FILES = {f"prefix/drive_c/users/{USER}/AppData/Local/Programs"}
LEFT_BEHIND_KEYS = {"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall]"}


def setUpModule():
    subprocess.run([str(bench.SOURCE_DIR / "tests" / "bench" / "up"), str(bench.BENCH_DIR)], check=True,
                   stdout=subprocess.DEVNULL, timeout=300)


def tearDownModule():
    subprocess.run([str(bench.SOURCE_DIR / "tests" / "bench" / "down"), str(bench.BENCH_DIR)], timeout=60)


def snapshot():
    """Every file and folder of drive C: and the home folder, and every key
    and value of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE\Software. (Wine
    rewrites its display adapters and service counters under
    HKEY_LOCAL_MACHINE\System whenever a program brings up the display, and
    keeps its own settings, volatile ones among them, under
    HKEY_CURRENT_USER\Software\Wine.)"""
    files = set()
    for top in (bench.PREFIX / "drive_c", bench.BENCH_DIR / "home"):
        for folder, folders, names in os.walk(top):
            files |= {os.path.relpath(os.path.join(folder, name), bench.BENCH_DIR) for name in folders + names}
    entries = set()
    for number, root in enumerate(("HKCU", r"HKLM\Software")):
        exported = bench.RUNS_DIR / f"snapshot-{number}.reg"
        bench.RUNS_DIR.mkdir(parents=True, exist_ok=True)
        bench.wine_step(f"reg export {root}", "reg", "export", root, bench.windows_path(exported), "/y")
        key = None
        for line in exported.read_bytes().decode("utf-16").splitlines():
            if line.startswith("[HKEY_CURRENT_USER\\Software\\Wine"):
                key = None
            elif line.startswith("["):
                key = line
                entries.add(key)
            elif line.strip() and key is not None:
                entries.add(f"{key} {line}")
    return files, entries


def setup(tail, **kwargs):
    """The installer started with an exact raw command line."""
    program = bench.windows_path(bench.SETUP)
    return Started(program, f'"{program}" {tail}'.rstrip(), **kwargs)


def uninstall_values():
    """{name: value} under the uninstall key, a DWORD as int; None when there
    is no key. Read from an export, which is UTF-16 (reg query prints in the
    console's code page)."""
    exported = bench.RUNS_DIR / "uninstall-key.reg"
    bench.RUNS_DIR.mkdir(parents=True, exist_ok=True)
    if bench.wine("reg", "export", UNINSTALL_KEY, bench.windows_path(exported), "/y").returncode != 0:
        return None
    values = {}
    for line in exported.read_bytes().decode("utf-16").splitlines():
        match = re.fullmatch(r'"((?:[^"\\]|\\.)*)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))', line)
        if match:
            name, text, dword = match.groups()
            values[unescape_reg(name)] = int(dword, 16) if dword else unescape_reg(text)
    return values


def unescape_reg(text):
    return re.sub(r"\\(.)", r"\1", text)


def expected_values(folder):
    size = sum(path.stat().st_size for path in INSTALLED_FILES.values())
    return {"DisplayName": "Vembrio Studio", "DisplayVersion": "0.25.0", "Publisher": "Vembrio Studio",
            "DisplayIcon": f"{folder}\\Vembrio Studio.exe,0", "InstallLocation": folder,
            "UninstallString": f'"{folder}\\Uninstall Vembrio Studio.exe"', "NoModify": 1, "NoRepair": 1,
            "EstimatedSize": size // 1024}


def shortcut(path):
    """What the shell reads from a shell link."""
    fields = (line.split("=", 1) for line in bench.probe("shortcut", path))
    return {name: bench.probe_unescape(value) for name, value in fields}


def expected_shortcut(folder):
    return {"target": f"{folder}\\Vembrio Studio.exe", "arguments": "", "folder": folder,
            "icon": f"{folder}\\Vembrio Studio.exe", "icon index": "0"}


class InstallerTest(unittest.TestCase):
    def setUp(self):
        bench.close_leftover_boxes()

    def assert_installed(self, folder):
        root = unix_path(folder)
        self.assertEqual({str(path.relative_to(root)) for path in root.rglob("*") if path.is_file()},
                         set(INSTALLED_FILES))
        for name, source in INSTALLED_FILES.items():
            self.assertEqual((root / name).read_bytes(), source.read_bytes(), name)
        self.assertEqual(uninstall_values(), expected_values(folder))
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            self.assertEqual(shortcut(link), expected_shortcut(folder), link)

    def remove_installation(self, folder):
        """What the uninstaller would remove, removed by hand."""
        bench.remove_tree(folder)
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            unix_path(link).unlink(missing_ok=True)
        bench.import_registry("remove the uninstall key", {UNINSTALL_KEY: None})


class RoundTrip(InstallerTest):
    def test_install_start_uninstall(self):
        before = snapshot()

        started = setup("/S")
        self.assertEqual(started.wait(), 0)
        self.assertEqual(bench.visible_windows("."), [], "a silent install shows nothing")
        self.assert_installed(DEFAULT_FOLDER)

        listed = bench.wine_step("uninstaller --list", "uninstaller", "--list").stdout.splitlines()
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
        removal = subprocess.Popen([str(bench.WINE), str(bench.BENCH_DIR), "uninstaller", "--remove", "VembrioStudio"],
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

    def test_update_lands_in_place(self):
        folder = "C:\\Apps\\Vembrio Studio"
        self.assertEqual(setup(f"/S /D={folder}").wait(), 0)
        launcher = unix_path(folder) / "Vembrio Studio.exe"
        launcher.write_bytes(b"an older launcher")
        self.assertEqual(setup("/S").wait(), 0)
        self.assert_installed(folder)
        self.assertFalse(unix_path(DEFAULT_FOLDER).exists(), "the update went to the default folder")
        self.assertEqual({key for key in bench.registry_keys(UNINSTALL_ROOT) if "Vembrio" in key},
                         {bench.long_key(UNINSTALL_KEY)})
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            self.assertEqual(sorted(path.name for path in unix_path(link).parent.glob("*.lnk")), ["Vembrio Studio.lnk"])
        self.remove_installation(folder)

    def test_interactive_install(self):
        # None keeps the folder the page offers; a folder typed in over it
        # gets the product's name below it.
        for typed, folder in ((None, DEFAULT_FOLDER), ("C:\\Typed", "C:\\Typed\\Vembrio Studio")):
            with self.subTest(typed=typed):
                started = setup("")
                window = wait_for_box(None, started, caption_pattern=SETUP_CAPTION)
                bench.wait_until_drawn(window)
                if typed is not None:
                    # The folder field has the focus: clear it and type.
                    bench.xdotool("key", "--window", window, "End")
                    bench.xdotool("key", "--window", window, "--repeat", str(len(DEFAULT_FOLDER) + 5), "BackSpace")
                    bench.xdotool("type", "--window", window, typed)
                # Return is Install.
                bench.press(window, "Return")
                deadline = time.monotonic() + bench.TIME_LIMIT
                while uninstall_values() is None and time.monotonic() < deadline:
                    time.sleep(0.2)
                # The progress page says it is done; Return is Close.
                bench.answer_box(window, "Return")
                self.assertEqual(started.wait(), 0)
                self.assert_installed(folder)
                self.remove_installation(folder)

    def test_copy_that_fails_writes_no_shortcut_and_no_key(self):
        folder = "C:\\Held\\Vembrio Studio"
        held = unix_path(folder) / "runtime" / "pythonw.exe"
        held.parent.mkdir(parents=True, exist_ok=True)
        held.write_bytes(b"a running copy")
        holder_output = bench.RUNS_DIR / "holder.out"
        bench.RUNS_DIR.mkdir(parents=True, exist_ok=True)
        with open(holder_output, "w") as out:
            holder = subprocess.Popen([str(bench.WINE), str(bench.BENCH_DIR), str(bench.STANDIN_DIR / "probe.exe"),
                                       "hold", folder + "\\runtime\\pythonw.exe", "120000"],
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
        self.addCleanup(holder.kill)
        deadline = time.monotonic() + bench.TIME_LIMIT
        while "holding" not in holder_output.read_text() and time.monotonic() < deadline:
            time.sleep(0.05)
        started = setup(f"/S /D={folder}")
        self.assertNotEqual(started.wait(), 0)
        self.assertIsNone(uninstall_values())
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            self.assertFalse(unix_path(link).exists(), link)
        holder.kill()
        holder.wait()
        bench.remove_tree(folder)

    def test_signed_installer_checks_itself_and_installs(self):
        import test_release

        folder = tempfile.mkdtemp(dir=bench.RUNS_DIR)
        self.addCleanup(shutil.rmtree, folder)
        bundle, certificate = test_release.make_certificate(bench.Path(folder), test_release.PASSWORD)
        signed = bench.Path(folder) / "Vembrio Studio Setup.exe"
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
