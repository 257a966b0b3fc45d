"""The reference installer under Wine, in a prefix of its own: installed,
started from its shell link, found in the list of installed programs and
uninstalled from there, as a user would; updated, refused and failed over an
installation's whole life without breaking it."""

import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import bench
from bench import Started, unix_path, wait_for_box

UNINSTALL_ROOT = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_KEY = UNINSTALL_ROOT + r"\VembrioStudio"


def installed_files(payload):
    """{path in the install folder: the file it must equal}."""
    return {"Vembrio Studio.exe": bench.LAUNCHER, "Uninstall Vembrio Studio.exe": bench.UNINSTALLER,
            **{str(path.relative_to(payload)): path for path in payload.rglob("*") if path.is_file()}}


INSTALLED_FILES = installed_files(bench.BUILD_DIR / "standin-payload")
# The installer with a payload of real size, and that payload.
REAL_SIZE_SETUP = bench.BUILD_DIR / "real-size" / "Vembrio Studio Setup.exe"
REAL_SIZE_PAYLOAD = bench.BUILD_DIR / "real-size-payload"
LEFT_BEHIND_KEYS = {"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall]"}
EXIT_INSTALLED, EXIT_CANCELLED, EXIT_FAILED = 0, 1, 2
OTHER_FILES_TEXT = "The folder \"{}\" already holds other files. Please choose another folder."
RUNNING_TEXT = "Vembrio Studio is running. Please close it, then choose Retry."
FAILED_TEXT = "Vembrio Studio could not be installed. Nothing was changed."
ALREADY_RUNNING_TEXT = "Vembrio Studio Setup is already running."

# Where the bench's Windows keeps the user's folders (Wine versions differ),
# read once the bench is up.
DEFAULT_FOLDER = START_MENU_SHORTCUT = DESKTOP_SHORTCUT = None
# What a whole install and uninstall leave behind in a new prefix: the folder
# the installer made to hold its own, which no uninstaller removes.
LEFT_BEHIND_FILES = None


def setUpModule():
    global DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT, LEFT_BEHIND_FILES
    subprocess.run([str(bench.SOURCE_DIR / "tests" / "bench" / "up"), str(bench.BENCH_DIR)], check=True,
                   stdout=subprocess.DEVNULL, timeout=300)
    programs = bench.user_folder("local app data") + "\\Programs"
    DEFAULT_FOLDER = programs + "\\Vembrio Studio"
    START_MENU_SHORTCUT = bench.user_folder("programs") + "\\Vembrio Studio.lnk"
    DESKTOP_SHORTCUT = bench.user_folder("desktop") + "\\Vembrio Studio.lnk"
    LEFT_BEHIND_FILES = {os.path.relpath(unix_path(programs), bench.BENCH_DIR)}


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


def expected_values(folder, files):
    # makensis counts each file in whole KiB.
    size = sum(-(-path.stat().st_size // 1024) for path in files.values())
    return {"DisplayName": "Vembrio Studio", "DisplayVersion": bench.VERSION, "Publisher": "Vembrio Studio",
            "DisplayIcon": f"{folder}\\Vembrio Studio.exe,0", "InstallLocation": folder,
            "UninstallString": f'"{folder}\\Uninstall Vembrio Studio.exe"', "NoModify": 1, "NoRepair": 1,
            "EstimatedSize": size}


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

    def assert_installed(self, folder, files=INSTALLED_FILES):
        root = unix_path(folder)
        self.assertEqual({str(path.relative_to(root)) for path in root.rglob("*") if path.is_file()}, set(files))
        for name, source in files.items():
            self.assertEqual((root / name).read_bytes(), source.read_bytes(), name)
        self.assertEqual(uninstall_values(), expected_values(folder, files))
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            self.assertEqual(shortcut(link), expected_shortcut(folder), link)

    def remove_installation_entries(self):
        """The shortcuts and the key, removed by hand."""
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            unix_path(link).unlink(missing_ok=True)
        bench.import_registry("remove the uninstall key", {UNINSTALL_KEY: None})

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

    def test_update_lands_in_place_and_leaves_nothing_of_the_old_version(self):
        folder = "C:\\Apps\\Vembrio Studio"
        self.assertEqual(setup(f"/S /D={folder}").wait(), 0)
        root = unix_path(folder)
        (root / "Vembrio Studio.exe").write_bytes(b"an older launcher")
        # What an older version shipped and this one does not.
        for stale in ("vembrio/plugins/old_plugin.py", "runtime/Lib/site-packages/old.pth", "docs/old.txt"):
            (root / stale).parent.mkdir(parents=True, exist_ok=True)
            (root / stale).write_text("old\n")
        self.assertEqual(setup("/S").wait(), 0)
        self.assert_installed(folder)
        self.assertEqual(sorted(path.name for path in root.parent.iterdir()), ["Vembrio Studio"])
        self.assertFalse(unix_path(DEFAULT_FOLDER).exists(), "the update went to the default folder")
        self.assertEqual({key for key in bench.registry_keys(UNINSTALL_ROOT) if "Vembrio" in key},
                         {bench.long_key(UNINSTALL_KEY)})
        for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT):
            self.assertEqual(sorted(path.name for path in unix_path(link).parent.glob("*.lnk")), ["Vembrio Studio.lnk"])
        self.remove_installation(folder)

    def test_update_waits_until_the_application_has_ended(self):
        folder = "C:\\Running\\Vembrio Studio"
        self.assertEqual(setup(f"/S /D={folder}").wait(), 0)
        application = start_lingering_application(self, folder, 8000)
        before = installed_state(folder)
        self.assertEqual(setup("/S").wait(), EXIT_FAILED)
        self.assertEqual(installed_state(folder), before)
        self.assertTrue(bench.wait_for_file(bench.Path(str(application.record) + ".end")), "the stand-in never ended")
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.assert_installed(folder)
        self.remove_installation(folder)

    def test_only_a_new_an_empty_or_an_installed_folder_is_taken(self):
        # (chosen, what the folder below it holds: None for no folder, a
        # dict of files, or a text for a file in its place, exit code)
        cases = [("C:\\Albums", {"summer.vembrio": "album"}, EXIT_FAILED),
                 ("C:\\Albums 2", {"Projects\\summer.vembrio": "album"}, EXIT_FAILED),
                 ("C:\\Files", "a file named like the product", EXIT_FAILED),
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
                    self.assert_installed(folder)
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

        self.assertEqual(setup("/S /D=S:\\Apps").wait(), EXIT_FAILED)
        self.assertEqual(installed_state(folder), before)
        started = bench.Started(folder + "\\Vembrio Studio.exe", f'"{folder}\\Vembrio Studio.exe"')
        self.assertEqual(started.wait(), 0)
        self.assertEqual(bench.wait_for_record(started).command_line,
                         f'"{folder}\\runtime\\pythonw.exe" -I -m vembrio ')

        # A first install that fails leaves nothing, the folders above it included.
        self.assertEqual(setup("/S /D=S:\\New\\Deep").wait(), EXIT_FAILED)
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


class Pages(InstallerTest):
    """The pages and boxes as a person meets them, answered with keys."""

    def test_pages_walked_with_return_start_the_application(self):
        started = setup("")
        window = bench.open_folder_page(started)
        bench.press(window, "Return")
        bench.next_page(window, started, side_picture=True)   # finish, once installed
        bench.press(window, "Return")
        self.assertEqual(started.wait(), EXIT_INSTALLED)
        self.assert_installed(DEFAULT_FOLDER)
        received = bench.wait_for_record(started)
        self.assertEqual(received.command_line, f'"{DEFAULT_FOLDER}\\runtime\\pythonw.exe" -I -m vembrio ')
        self.assertEqual(received.current_folder, DEFAULT_FOLDER)
        self.remove_installation(DEFAULT_FOLDER)

    def test_typed_folder_gets_the_product_name(self):
        started = setup("")
        window = bench.open_folder_page(started)
        # The folder field has the focus: clear it and type.
        bench.xdotool("key", "--window", window, "End")
        bench.xdotool("key", "--window", window, "--repeat", str(len(DEFAULT_FOLDER) + 5), "BackSpace")
        bench.xdotool("type", "--window", window, "C:\\Typed")
        bench.press(window, "Return")
        bench.next_page(window, started, side_picture=True)
        # Not started this time: the box is unchecked with the space bar.
        bench.press(window, "space")
        bench.press(window, "Return")
        self.assertEqual(started.wait(), EXIT_INSTALLED)
        self.assert_installed("C:\\Typed\\Vembrio Studio")
        self.assertFalse(started.record.exists(), "the application was started though unchecked")
        self.remove_installation("C:\\Typed\\Vembrio Studio")

    def test_folder_of_other_files_keeps_the_page_and_cancel_asks(self):
        root = unix_path("C:\\Albums\\Vembrio Studio")
        root.mkdir(parents=True, exist_ok=True)
        (root / "summer.vembrio").write_text("album")
        self.addCleanup(shutil.rmtree, root.parent, ignore_errors=True)
        before = tree(root.parent)
        started = setup("/D=C:\\Albums", message_boxes=True)
        window = bench.open_folder_page(started)
        bench.press(window, "Return")
        bench.answer_box(bench.new_box(window, started), "Return")
        # Still the folder page.
        self.assertFalse(started.ended())
        bench.next_page(window, started, side_picture=False)
        bench.press(window, "Escape")
        bench.answer_box(bench.new_box(window, started), "y")
        self.assertEqual(started.wait(), EXIT_CANCELLED)
        self.assertEqual(started.box_texts(), [OTHER_FILES_TEXT.format("C:\\Albums\\Vembrio Studio"),
                                               "Are you sure you want to quit Vembrio Studio Setup?"])
        self.assertEqual(tree(root.parent), before)
        self.assertIsNone(uninstall_values())

    def test_second_setup_while_one_runs_is_refused(self):
        first = setup("")
        window = bench.open_folder_page(first)
        self.assertEqual(setup("/S").wait(), EXIT_FAILED)
        self.assertFalse(unix_path(DEFAULT_FOLDER).exists())
        self.assertIsNone(uninstall_values())
        second = setup("", message_boxes=True)
        bench.answer_box(bench.new_box(window, second), "Return")
        self.assertEqual(second.wait(), EXIT_FAILED)
        self.assertEqual(second.box_texts(), [ALREADY_RUNNING_TEXT])
        bench.press(window, "Escape")
        bench.answer_box(bench.new_box(window, first), "y")
        self.assertEqual(first.wait(), EXIT_CANCELLED)

    def test_disk_filled_while_writing_says_so_and_keeps_the_installation(self):
        disk = small_disk(self)
        folder = "S:\\Apps\\Vembrio Studio"
        self.assertEqual(setup("/S /D=S:\\Apps").wait(), EXIT_INSTALLED)
        self.addCleanup(self.remove_installation_entries)
        # Room for the 76 KiB that the page asks for, but each file takes
        # whole 4 KiB pages of a tmpfs: 88 KiB in all.
        fill_disk(disk, room_left=80 * 1024)
        before = installed_state(folder)
        started = setup("/D=S:\\Apps", message_boxes=True)
        window = bench.open_folder_page(started)
        bench.press(window, "Return")
        bench.answer_box(bench.new_box(window, started), "Return")  # NSIS's own, naming the file
        # The progress page says the install was aborted; it is closed with
        # Cancel, and then the previous installation is back as it was.
        bench.wait_until_drawn(window)
        bench.press(window, "Escape")
        bench.answer_box(bench.new_box(window, started), "Return")
        self.assertEqual(started.wait(), EXIT_FAILED)
        texts = started.box_texts()
        self.assertEqual(len(texts), 2, texts)
        self.assertTrue(texts[0].startswith("Extract: error writing to file "), texts)
        self.assertEqual(texts[1], FAILED_TEXT)
        self.assertEqual(installed_state(folder), before)

    def test_running_application_is_waited_for(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        application = start_lingering_application(self, DEFAULT_FOLDER, 20000)
        before = installed_state(DEFAULT_FOLDER)
        # Cancel ends the setup with nothing changed; Retry, once the
        # application has ended, installs.
        for answer, exit_code in (("Escape", EXIT_CANCELLED), ("Return", EXIT_INSTALLED)):
            with self.subTest(answer=answer):
                started = setup("", message_boxes=True)
                window = bench.open_folder_page(started)
                bench.press(window, "Return")
                box = bench.new_box(window, started)
                if answer == "Return":
                    self.assertTrue(bench.wait_for_file(bench.Path(str(application.record) + ".end")),
                                    "the stand-in never ended")
                bench.answer_box(box, answer)
                if exit_code == EXIT_INSTALLED:
                    bench.next_page(window, started, side_picture=True)
                    bench.press(window, "space")
                    bench.press(window, "Return")
                self.assertEqual(started.wait(), exit_code)
                self.assertEqual(started.box_texts(), [RUNNING_TEXT])
                if exit_code == EXIT_CANCELLED:
                    self.assertEqual(installed_state(DEFAULT_FOLDER), before)
        self.assert_installed(DEFAULT_FOLDER)
        self.remove_installation(DEFAULT_FOLDER)


class RealSize(InstallerTest):
    def test_application_of_real_size_installed_and_uninstalled(self):
        program = bench.windows_path(REAL_SIZE_SETUP)
        self.assertEqual(Started(program, f'"{program}" /S').wait(timeout=10 * bench.TIME_LIMIT), EXIT_INSTALLED)
        self.assert_installed(DEFAULT_FOLDER, installed_files(REAL_SIZE_PAYLOAD))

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


def small_disk(test):
    """Drive S:, a disk of 1 MiB (a tmpfs, which needs root)."""
    if os.geteuid() != 0:
        test.skipTest("a small disk is a tmpfs mount, which needs root")
    disk = bench.BENCH_DIR / "small-disk"
    disk.mkdir(exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(disk)], check=True)
    test.addCleanup(subprocess.run, ["umount", "-l", str(disk)])
    bench.map_drive("s", disk)
    return disk


def fill_disk(disk, room_left=40 * 1024):
    """Leaves less room than a new version needs."""
    room = os.statvfs(disk)
    (disk / "filler").write_bytes(bytes(room.f_bavail * room.f_frsize - room_left))


def tree(root):
    """{path: (digest of its bytes or None for a folder, modification time)}
    of everything below root."""
    return {str(path.relative_to(root)): (hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else None,
                                          path.stat().st_mtime_ns)
            for path in root.rglob("*")}


def installed_state(folder):
    """The installed folder, the names beside it, the shortcuts and the key,
    as they are now."""
    root = unix_path(folder)
    links = {link: unix_path(link).read_bytes() for link in (START_MENU_SHORTCUT, DESKTOP_SHORTCUT)
             if unix_path(link).exists()}
    return tree(root), sorted(path.name for path in root.parent.iterdir()), links, uninstall_values()


def start_lingering_application(test, folder, milliseconds):
    """The installed launcher started with a stand-in that stays alive."""
    launcher = folder + "\\Vembrio Studio.exe"
    started = Started(launcher, f'"{launcher}"', environment={"STANDIN_LINGER_MS": str(milliseconds)})
    test.addCleanup(started.process.wait, timeout=bench.TIME_LIMIT)
    bench.wait_for_record(started)
    return started


if __name__ == "__main__":
    unittest.main()
