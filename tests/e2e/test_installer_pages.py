"""The reference installer's pages and boxes under Wine, in a prefix of its
own, as a person meets them: walked with keys, a typed folder, a folder of
other files, a running application, a disk that fills up, a second setup."""

import os
import shutil
import unittest

import bench
from bench import unix_path
from bench import installer
from bench.disks import fill_disk, small_disk
from bench.installer import (INSTALLED_FILES, EXIT_CANCELLED, EXIT_DISK_FULL, EXIT_INSTALLED, EXIT_TRY_AGAIN, InstallerTest,
                             installed_state, read_log, setup, start_lingering_application, uninstall_values)
from bench.state import tree
from bench.setup_texts import (ALREADY_RUNNING_TEXT, ALREADY_UNINSTALLING_TEXT, FILE_NOT_WRITTEN_TEXT, QUIT_TEXT,
                               RUNNING_TEXT, character_text, disk_full_text, invisible_text, no_space_text, not_writable_text, other_files_text,
                               size_text)
from test_installer_languages import caption_pattern, language

# (LANG, the setup's caption, the managed uninstall's, the key of Yes, the
# second setup's box while a setup shows its folder page, and while an
# uninstall asks)
SECOND_SETUP_CASES = [
    ("en_US.UTF-8", "Vembrio Studio Setup", "Uninstall Vembrio Studio", "y", ALREADY_RUNNING_TEXT,
     ALREADY_UNINSTALLING_TEXT),
    ("de_DE.UTF-8", "Installation von Vembrio Studio", "Vembrio Studio deinstallieren", "j",
     "Das Setup von Vembrio Studio läuft bereits. Bitte schließen Sie es zuerst in seinem eigenen Fenster ab.",
     "Vembrio Studio wird bereits deinstalliert. Bitte schließen Sie die Deinstallation zuerst in ihrem eigenen "
     "Fenster ab."),
]
# What the setup asks for on the drive: its files, in whole KiB as makensis counts them.
SETUP_SIZE_KIB = sum(-(-path.stat().st_size // 1024) for path in INSTALLED_FILES.values())
# Where the bench's Windows keeps the user's folders (Wine versions differ),
# read once the bench is up.
DEFAULT_FOLDER = START_MENU_SHORTCUT = DESKTOP_SHORTCUT = None


def setUpModule():
    global DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT
    DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT = installer.bring_up_bench()


tearDownModule = installer.end_bench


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
        # The page shows where the files go, and stays for a look.
        bench.press(window, "Return")
        bench.wait_until_drawn(window)
        self.assertEqual(bench.probe("field", "Vembrio Studio Setup", "1019"), ["C:\\\\Typed\\\\Vembrio Studio"])
        self.assertFalse(started.ended())
        bench.press(window, "Return")
        bench.next_page(window, started, side_picture=True)
        # Not started this time: the box is unchecked with the space bar.
        bench.press(window, "space")
        bench.press(window, "Return")
        self.assertEqual(started.wait(), EXIT_INSTALLED)
        self.assert_installed("C:\\Typed\\Vembrio Studio")
        self.assertFalse(started.record.exists(), "the application was started though unchecked")
        self.remove_installation("C:\\Typed\\Vembrio Studio")

    def type_folder(self, window, text):
        """Clears the folder field, which has the focus, and types the text."""
        bench.xdotool("key", "--window", window, "End")
        bench.xdotool("key", "--window", window, "--repeat", "300", "BackSpace")
        bench.xdotool("type", "--window", window, text)

    def finish_without_starting(self, window, started, folder_shown=True):
        """Install, once the page shows the whole folder, and Finish."""
        if folder_shown:
            bench.press(window, "Return")
            bench.wait_until_drawn(window)
        bench.press(window, "Return")
        bench.next_page(window, started, side_picture=True)
        bench.press(window, "space")
        bench.press(window, "Return")
        self.assertEqual(started.wait(), EXIT_INSTALLED)

    def test_folder_typed_is_read_as_typed(self):
        # What the page's own reading would drop is refused with its box,
        # or read as Windows reads it; a tab can only be pasted in.
        self.addCleanup(shutil.rmtree, unix_path("C:\\Slash"), ignore_errors=True)
        self.addCleanup(self.remove_installation, "C:\\Slash\\Typed\\Vembrio Studio")
        started = setup("", message_boxes=True)
        window = bench.open_folder_page(started)
        refused = ["C:\\Ap|ps", 'C:\\"Quoted"', "C:\\Tab\tbed"]
        for text in refused:
            with self.subTest(text=text):
                if "\t" in text:
                    self.assertEqual(bench.probe("paste", "Vembrio Studio Setup", "1019", text), ["pasted"])
                else:
                    self.type_folder(window, text)
                bench.press(window, "Return")
                bench.answer_box(bench.new_box(window, started), "Return")
                bench.next_page(window, started, side_picture=False)
                self.assertFalse(started.ended())
        self.type_folder(window, "C:\\Slash/Typed")
        self.finish_without_starting(window, started)
        self.assertEqual(started.box_texts(), [character_text("C:\\Ap|ps", "|", DEFAULT_FOLDER),
                                               character_text('C:\\"Quoted"', '"', DEFAULT_FOLDER),
                                               invisible_text("C:\\Tab\tbed", DEFAULT_FOLDER)])
        self.assert_installed("C:\\Slash\\Typed\\Vembrio Studio")
        self.assertFalse(unix_path("C:\\SlashTyped").exists())

    def test_drive_root_typed_gets_the_product_name(self):
        drive = bench.BENCH_DIR / "drive-r-pages"
        bench.map_drive("r", drive)
        self.addCleanup(shutil.rmtree, drive, ignore_errors=True)
        self.addCleanup(self.remove_installation, "R:\\Vembrio Studio")
        started = setup("")
        window = bench.open_folder_page(started)
        self.type_folder(window, "R:\\")
        self.finish_without_starting(window, started)
        self.assert_installed("R:\\Vembrio Studio")
        self.assertEqual(sorted(path.name for path in drive.iterdir()), ["Vembrio Studio"])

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
        # The quit question's default is No: Return keeps the setup.
        bench.press(window, "Escape")
        bench.answer_box(bench.new_box(window, started), "Return")
        self.assertFalse(started.ended())
        bench.press(window, "Escape")
        bench.answer_box(bench.new_box(window, started), "y")
        self.assertEqual(started.wait(), EXIT_CANCELLED)
        self.assertEqual(started.box_texts()[:1] + started.box_texts()[2:], [other_files_text("C:\\Albums\\Vembrio Studio"), QUIT_TEXT])
        self.assertEqual(tree(root.parent), before)
        self.assertIsNone(uninstall_values())

    def test_second_setup_says_what_runs_and_brings_its_window_to_the_front(self):
        # The other one shows (a) its folder page, (b) the managed
        # uninstall's question. The second setup's box, in its language,
        # says which; once it is answered, the other's window is brought to
        # the front (its handle as the probe finds it), read off the relay
        # channel since the bench has no window manager.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        before = installed_state(DEFAULT_FOLDER)
        for lang, caption, uninstall_caption, yes, setup_text, uninstall_text in SECOND_SETUP_CASES:
            pattern = caption_pattern(caption)
            with self.subTest(lang=lang, other="setup"):
                first = setup("", environment=language(lang))
                window = bench.open_folder_page(first, pattern)
                handle = int(bench.probe("window", caption)[0], 16)
                if lang.startswith("en"):
                    self.assertEqual(setup("/S").wait(), EXIT_TRY_AGAIN)
                self.assert_second_setup_refused(lang, window, pattern, handle, setup_text)
                bench.press(window, "Escape")
                bench.answer_box(bench.new_box(window, first, pattern), yes)
                self.assertEqual(first.wait(), EXIT_CANCELLED)
            with self.subTest(lang=lang, other="uninstall"):
                first = setup("/UNINSTALL", environment=language(lang))
                question = bench.wait_for_box(uninstall_caption, first)
                handle = int(bench.probe("window", uninstall_caption)[0], 16)
                self.assert_second_setup_refused(lang, None, pattern, handle, uninstall_text)
                bench.answer_box(question, "n")
                self.assertEqual(first.wait(), EXIT_CANCELLED)
            self.assertEqual(installed_state(DEFAULT_FOLDER), before)
        # (c) The installed uninstaller's own question, whose caption is the
        # English one in every language: a setup then would install what Yes
        # removes.
        program = DEFAULT_FOLDER + "\\Uninstall Vembrio Studio.exe"
        uninstaller = bench.Started(program, f'"{program}"')
        question = bench.wait_for_box("Uninstall Vembrio Studio", uninstaller)
        handle = int(bench.probe("window", "Uninstall Vembrio Studio")[0], 16)
        self.assertEqual(setup("/S").wait(), EXIT_TRY_AGAIN)
        # A setup refused meanwhile, its box still open, is no setup at work.
        refused = setup("", message_boxes=True)
        refused_box = bench.new_box(None, refused)
        for lang, caption, _, _, _, uninstall_text in SECOND_SETUP_CASES:
            with self.subTest(lang=lang, other="uninstaller"):
                self.assert_second_setup_refused(lang, refused_box, caption_pattern(caption), handle, uninstall_text)
        bench.answer_box(question, "n")
        self.assertEqual(uninstaller.wait(), 0)
        self.assertEqual(installed_state(DEFAULT_FOLDER), before)
        # Nor does it hold the lock: a setup now runs.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        before = installed_state(DEFAULT_FOLDER)
        bench.answer_box(refused_box, "Return")
        self.assertEqual(refused.wait(), EXIT_TRY_AGAIN)
        self.assertEqual(refused.box_texts(), [ALREADY_UNINSTALLING_TEXT])
        self.assertEqual(installed_state(DEFAULT_FOLDER), before)

    def assert_second_setup_refused(self, lang, other_window, pattern, handle, text):
        log = bench.RUNS_DIR / "second-setup.log"
        second = setup(f"/LOG={bench.windows_path(log)}", environment=language(lang), relay=True, message_boxes=True)
        bench.answer_box(bench.new_box(other_window, second, pattern), "Return")
        self.assertEqual(second.wait(), EXIT_TRY_AGAIN)
        self.assertEqual(second.box_texts(), [text])
        self.assertEqual(read_log(log)[-1], "Exit code 1618: another setup or an uninstall is running; try again later.")
        self.assertEqual(second.call_names("user32.MessageBoxW", "user32.SetForegroundWindow"),
                         ["user32.MessageBoxW", "user32.SetForegroundWindow"])
        self.assertEqual(second.calls("user32.SetForegroundWindow"), [{"window": handle & 0xFFFFFFFF}])

    def test_disk_filled_while_writing_says_so_and_keeps_the_installation(self):
        disk = small_disk(self)
        folder = "S:\\Apps\\Vembrio Studio"
        self.assertEqual(setup("/S /D=S:\\Apps").wait(), EXIT_INSTALLED)
        self.addCleanup(self.remove_installation_entries)
        # Room for what the page asks for (each file in whole KiB, as
        # makensis counts), but each file takes whole 4 KiB pages of a tmpfs.
        tmpfs_need = sum(-(-path.stat().st_size // 4096) * 4 for path in INSTALLED_FILES.values())
        self.assertGreater(tmpfs_need, SETUP_SIZE_KIB + 8, "a payload whose files fill their pages")
        fill_disk(disk, room_left=(SETUP_SIZE_KIB + 4) * 1024)
        before = installed_state(folder)
        # The aborted page's button closes the setup, in the user's words:
        # English, then German (once the installation is back as it was).
        for environment, caption, pattern, close in (
                (None, "Vembrio Studio Setup", bench.SETUP_CAPTION, "&Close"),
                ({"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"}, "Installation von Vembrio Studio",
                 "^Installation von Vembrio Studio ?$", "&Beenden")):
            with self.subTest(close=close):
                started = setup("/D=S:\\Apps", environment=environment, message_boxes=True)
                window = bench.open_folder_page(started, pattern)
                bench.press(window, "Return")
                bench.answer_box(bench.new_box(window, started, pattern), "Return")  # the file not written
                # The progress page says the install was aborted; once it is
                # closed, the box says why and the previous installation is
                # back as it was.
                bench.wait_until_drawn(window)
                self.assertEqual(bench.probe("field", caption, "2"), [close])
                bench.press(window, "Escape")
                bench.answer_box(bench.new_box(window, started, pattern), "Return")
                self.assertEqual(started.wait(), EXIT_DISK_FULL)
                self.assertEqual(installed_state(folder), before)
                if environment is None:
                    texts = started.box_texts()
                    self.assertEqual(len(texts), 2, texts)
                    self.assertTrue(texts[0].startswith(FILE_NOT_WRITTEN_TEXT), texts)
                    # The files' sum is less than the drive takes for them:
                    # the box names it as the least needed, and no free space
                    # beside it that would look like enough.
                    self.assertEqual(texts[1], disk_full_text("S:", size_text(SETUP_SIZE_KIB, True)))

    def test_drive_without_the_space_keeps_the_page(self):
        disk = small_disk(self)
        self.addCleanup(self.remove_installation_entries)
        fill_disk(disk, room_left=40 * 1024)
        free_kib = os.statvfs(disk).f_bavail * os.statvfs(disk).f_frsize // 1024
        before = tree(disk)
        started = setup("/D=S:\\Apps", message_boxes=True)
        window = bench.open_folder_page(started)
        bench.press(window, "Return")
        bench.answer_box(bench.new_box(window, started), "Return")
        # Still the folder page; Escape and Yes end the setup.
        self.assertFalse(started.ended())
        bench.press(window, "Escape")
        bench.answer_box(bench.new_box(window, started), "y")
        self.assertEqual(started.wait(), EXIT_CANCELLED)
        self.assertEqual(started.box_texts()[0],
                         no_space_text("S:", size_text(SETUP_SIZE_KIB, True), size_text(free_kib, False)))
        self.assertEqual(tree(disk), before)

    def test_folder_that_cannot_be_written_keeps_the_page(self):
        small_disk(self, read_only=True)
        started = setup("/D=S:\\Apps", message_boxes=True)
        window = bench.open_folder_page(started)
        bench.press(window, "Return")
        bench.answer_box(bench.new_box(window, started), "Return")
        self.assertFalse(started.ended())
        bench.press(window, "Escape")
        bench.answer_box(bench.new_box(window, started), "y")
        self.assertEqual(started.wait(), EXIT_CANCELLED)
        self.assertEqual(started.box_texts()[0], not_writable_text("S:\\Apps\\Vembrio Studio", DEFAULT_FOLDER))

    def test_update_says_what_is_installed_and_what_stays(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        started = setup("")
        window = bench.wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION)
        bench.next_page(window, started, side_picture=True)
        welcome = bench.probe_unescape(bench.probe("field", "Vembrio Studio Setup", "1202")[0])
        self.assertEqual(welcome, f'Vembrio Studio {bench.VERSION} is installed in "{DEFAULT_FOLDER}". Setup will '
                                  f'replace it with version {bench.VERSION}.\r\n\r\nYour album projects, exported '
                                  'files and settings are kept, and so are your own files in that folder.\r\n\r\n'
                                  'Click Next to continue.')
        bench.press(window, "Return")
        bench.next_page(window, started, side_picture=False)
        folder_text = bench.probe_unescape(bench.probe("field", "Vembrio Studio Setup", "1006")[0])
        self.assertEqual(folder_text, f"Vembrio Studio {bench.VERSION} is installed in the folder below and will be "
                                      f"replaced by version {bench.VERSION}. Your own files in it are kept. To "
                                      "install in another folder instead, click Browse or type the folder.")
        self.finish_without_starting(window, started, folder_shown=False)
        self.assert_installed(DEFAULT_FOLDER)

    def test_running_application_is_waited_for(self):
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        application = start_lingering_application(self, DEFAULT_FOLDER)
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
                    application.release_application()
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



if __name__ == "__main__":
    unittest.main()
