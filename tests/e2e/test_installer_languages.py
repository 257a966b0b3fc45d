"""The setup in the user's language: Windows' display language, set for the
bench through LANG, picks the pages' and boxes' language; a language the
setup lacks gets English; the log, the names, the key and the shortcuts
stay as they are."""

import re
import shutil
import time
import unittest

import bench
from bench import installer, unix_path
from bench.installer import (EXIT_CANCELLED, EXIT_FOLDER_UNUSABLE, EXIT_INSTALLED, InstallerTest, read_log, setup)
from bench.installer_pages import new_box, next_page, open_folder_page
from bench.setup_texts import character_text

# The welcome and finish pages' text; the folder page's text above the
# field, its header's title and subtitle and the box around the field.
PAGE_TEXT = "1202"
FOLDER_TEXT = "1006"
HEADER_TITLE = "1037"
HEADER_SUBTITLE = "1038"
FOLDER_BOX = "1020"
FOLDER_FIELD = "1019"

DEFAULT_FOLDER = START_MENU_SHORTCUT = DESKTOP_SHORTCUT = None


def setUpModule():
    global DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT
    DEFAULT_FOLDER, START_MENU_SHORTCUT, DESKTOP_SHORTCUT = installer.bring_up_bench()


tearDownModule = installer.end_bench


def language(lang):
    """The environment that gives the bench's Windows this display
    language: Wine takes it from LC_ALL when the machine lacks the locale
    (LANG alone then gives English)."""
    return {"LANG": lang, "LC_ALL": lang}


def caption_pattern(caption):
    """xdotool's pattern for the setup's caption, which NSIS ends with a
    blank. xdotool matches ASCII only: a caption beyond it is found by its
    ASCII start."""
    start = re.match(r"[ -~]*", caption).group(0)
    return "^" + re.escape(caption) + " ?$" if start == caption else "^" + re.escape(start) + ".+$"


def page_texts(caption):
    """{control id: text} of what the setup's window shows now."""
    texts = {}
    for line in bench.probe("texts", caption):
        number, _, text = line.split("\t", 2)
        texts[number] = bench.probe_unescape(text)
    return texts


# (the window's caption, the welcome page's text, the folder page's
# header title, subtitle and box, the refusal of "C:\Ap|ps", the finish
# page's text for C:\Sprachen) in the words a user of that language reads,
# each naming the folder one way.
GERMAN = (
    "Installation von Vembrio Studio",
    "Dieses Setup installiert Vembrio Studio {version} nur für Ihr Benutzerkonto. Dafür brauchen Sie keine "
    "Administratorrechte, und ein Neustart ist nicht nötig.\r\n\r\nKlicken Sie auf Weiter, um fortzufahren.",
    ("Installationsordner wählen", "Wählen Sie den Ordner, in den Vembrio Studio installiert werden soll.",
     "Installationsordner"),
    "Der Ordner „C:\\Ap|ps“ kann nicht verwendet werden, weil Ordnernamen das Zeichen | nicht enthalten dürfen."
    "\n\nBitte wählen Sie einen anderen Ordner, zum Beispiel „{default}“.",
    "Vembrio Studio {version} wurde in „{folder}“ installiert.\r\n\r\n"
    "Klicken Sie auf Fertigstellen, um das Setup zu beenden.")
JAPANESE = (
    "Vembrio Studio セットアップ",
    "Vembrio Studio {version} を、お使いのユーザー アカウント専用にインストールします。管理者の権限も、"
    "コンピューターの再起動も必要ありません。\r\n\r\n続けるには [次へ] をクリックしてください。",
    ("インストール先フォルダーの選択", "Vembrio Studio をインストールするフォルダーを選んでください。",
     "インストール先フォルダー"),
    "フォルダー「C:\\Ap|ps」は使用できません。フォルダー名に | の文字は使えません。\n\n"
    "「{default}」など、別のフォルダーを選んでください。",
    "Vembrio Studio {version} を「{folder}」にインストールしました。\r\n\r\n"
    "[完了] をクリックすると、セットアップを終了します。")
ENGLISH = (
    "Vembrio Studio Setup",
    "Setup will install Vembrio Studio {version} for your user account only. It needs no administrator rights "
    "and no restart.\r\n\r\nClick Next to continue.",
    ("Choose the Install Folder", "Choose the folder in which to install Vembrio Studio.", "Install folder"),
    character_text("C:\\Ap|ps", "|", "{default}"),
    "Vembrio Studio {version} has been installed in \"{folder}\".\r\n\r\nClick Finish to close Setup.")
# LANG, and what its user reads: a country of a language the setup has
# gets it where it is written alike; any other language gets English.
PAGES_CASES = [
    ("de_DE.UTF-8", GERMAN),
    ("de_AT.UTF-8", GERMAN),
    ("ja_JP.UTF-8", JAPANESE),
    ("sv_SE.UTF-8", ENGLISH),
    # Written otherwise than the Simplified Chinese and the Brazilian
    # Portuguese the setup has.
    ("zh_TW.UTF-8", ENGLISH),
    ("pt_PT.UTF-8", ENGLISH),
]

# (LANG, the window's caption, the folder page's text for a first install
# and for an update of the same version, the finish page's after that
# repair)
FOLDER_FOLLOWS_CASES = [
    ("en_US.UTF-8", "Vembrio Studio Setup",
     "Setup will install Vembrio Studio in the folder below. To install it in another folder, click Browse or type "
     "the folder. Click Install to start.",
     "Vembrio Studio {version} is installed in the folder below and will be replaced by version {version}. Your own "
     "files in it are kept. To install in another folder instead, click Browse or type the folder.",
     'Vembrio Studio {version} has been repaired: Setup installed it again in "{folder}".\r\n\r\n'
     "Click Finish to close Setup."),
    ("de_DE.UTF-8", "Installation von Vembrio Studio",
     "Das Setup installiert Vembrio Studio in den unten angegebenen Ordner. Wenn Sie einen anderen Ordner möchten, "
     "klicken Sie auf Durchsuchen oder geben Sie ihn ein. Klicken Sie dann auf Installieren.",
     "Vembrio Studio {version} ist im unten angegebenen Ordner installiert und wird durch Version {version} ersetzt. "
     "Ihre eigenen Dateien darin bleiben erhalten. Wenn Sie stattdessen in einen anderen Ordner installieren "
     "möchten, klicken Sie auf Durchsuchen oder geben Sie ihn ein.",
     "Vembrio Studio {version} wurde repariert: Das Setup hat es erneut in „{folder}“ installiert.\r\n\r\n"
     "Klicken Sie auf Fertigstellen, um das Setup zu beenden."),
]
# (LANG, caption, the key's version, the key of Yes to the downgrade
# question or None, the finish text, whether the launcher keeps its version
# resource: the key's version still decides, as it did the question; what
# the key's folder ends in, as another tool may write it)
DOWNGRADED_TEXT = ('Vembrio Studio 99.0.0 in "{folder}" has been replaced by the older version {version}.\r\n\r\n'
                   "Click Finish to close Setup.")
REPLACED_CASES = [
    ("en_US.UTF-8", "Vembrio Studio Setup", "99.0.0", "y", DOWNGRADED_TEXT, False, ""),
    ("de_DE.UTF-8", "Installation von Vembrio Studio", "99.0.0", "j",
     "Vembrio Studio 99.0.0 in „{folder}“ wurde durch die ältere Version {version} ersetzt.\r\n\r\n"
     "Klicken Sie auf Fertigstellen, um das Setup zu beenden.", False, ""),
    ("en_US.UTF-8", "Vembrio Studio Setup", "0.1.0", None,
     'Vembrio Studio has been updated to version {version} in "{folder}".\r\n\r\nClick Finish to close Setup.',
     False, ""),
    ("en_US.UTF-8", "Vembrio Studio Setup", "99.0.0", "y", DOWNGRADED_TEXT, True, ""),
    ("en_US.UTF-8", "Vembrio Studio Setup", "99.0.0", "y", DOWNGRADED_TEXT, True, "\\"),
    ("en_US.UTF-8", "Vembrio Studio Setup", "99.0.0", "y", DOWNGRADED_TEXT, False, "/"),
    ("en_US.UTF-8", "Vembrio Studio Setup", "99.0.0", "y", DOWNGRADED_TEXT, False, " "),
]

class Languages(InstallerTest):
    def type_folder(self, window, text):
        bench.xdotool("key", "--window", window, "End")
        bench.xdotool("key", "--window", window, "--repeat", "300", "BackSpace")
        bench.xdotool("type", "--window", window, text)

    def test_pages_boxes_and_finish_speak_the_users_language(self):
        folder = "C:\\Sprachen\\Vembrio Studio"
        for lang, (caption, welcome, folder_page, refusal, finish) in PAGES_CASES:
            with self.subTest(lang=lang):
                # Each a first install, whatever the one before left.
                self.remove_installation(folder)
                shutil.rmtree(unix_path("C:\\Sprachen"), ignore_errors=True)
                started = setup("", environment=language(lang), message_boxes=True)
                pattern = caption_pattern(caption)
                window = bench.wait_for_box(None, started, caption_pattern=pattern)
                next_page(window, started, side_picture=True)
                texts = page_texts(caption)
                self.assertEqual(texts.get(PAGE_TEXT), welcome.format(version=bench.VERSION), texts)
                bench.press(window, "Return")
                next_page(window, started, side_picture=False)
                texts = page_texts(caption)
                self.assertEqual((texts.get(HEADER_TITLE), texts.get(HEADER_SUBTITLE), texts.get(FOLDER_BOX)),
                                 folder_page, texts)
                self.type_folder(window, "C:\\Ap|ps")
                bench.press(window, "Return")
                bench.answer_box(new_box(window, started, pattern), "Return")
                self.type_folder(window, "C:\\Sprachen")
                bench.press(window, "Return")   # shows the whole folder
                bench.wait_until_drawn(window)
                bench.press(window, "Return")
                next_page(window, started, side_picture=True)
                texts = page_texts(caption)
                self.assertEqual(texts.get(PAGE_TEXT), finish.format(version=bench.VERSION, folder=folder), texts)
                bench.press(window, "space")
                bench.press(window, "Return")
                self.assertEqual(started.wait(), EXIT_INSTALLED)
                # Wine's trace cuts a long text: what it shows of the box.
                shown = started.box_texts()
                self.assertEqual(len(shown), 1, shown)
                self.assertGreater(len(shown[0]), 40, shown)
                self.assertTrue(refusal.format(default=DEFAULT_FOLDER).startswith(shown[0]), shown)
                # The names, the key and the shortcuts are the same in every
                # language.
                self.assert_installed(folder)
        self.remove_installation(folder)
        shutil.rmtree(unix_path("C:\\Sprachen"), ignore_errors=True)

    def test_boxes_before_the_pages_speak_the_setups_language(self):
        # NSIS's own pick, which its texts before the pages are in, would
        # take Simplified Chinese and Brazilian Portuguese.
        for lang in ("zh_TW.UTF-8", "pt_PT.UTF-8"):
            with self.subTest(lang=lang):
                started = setup("/D=C:\\Ap|ps", environment=language(lang), message_boxes=True)
                bench.answer_box(bench.wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION), "Return")
                self.assertEqual(started.wait(), EXIT_FOLDER_UNUSABLE)
                self.assertEqual(started.box_texts(), [character_text("C:\\Ap|ps", "|", DEFAULT_FOLDER)])
        # The downgrade question too, with No the default.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        bench.import_registry("a newer version installed", {installer.UNINSTALL_KEY: {"DisplayVersion": "99.0.0"}})
        question = (f"Vembrio Studio 99.0.0 is installed, which is newer than this setup's {bench.VERSION}.\n\n"
                    f"Replace it with the older version {bench.VERSION}? Your album projects and settings are kept, "
                    "but the older version may not read what the newer one saved.")
        for lang in ("zh_TW.UTF-8", "pt_PT.UTF-8"):
            with self.subTest(lang=lang, box="downgrade"):
                started = setup("", environment=language(lang), message_boxes=True)
                bench.answer_box(bench.wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION), "Return")
                self.assertEqual(started.wait(), EXIT_CANCELLED)
                self.assertEqual(started.box_texts(), [question])

    def test_update_of_a_launcher_without_its_version_names_the_keys_version_else_an_earlier_one(self):
        # The key's version where it reads as one; "an earlier version" only
        # where nothing gives it.
        cases = [
            ("en_US.UTF-8", "Vembrio Studio Setup", bench.VERSION,
             'Vembrio Studio {version} is installed in "{folder}". Setup will replace it with version '
             "{version}.\r\n\r\nYour album projects, exported files and settings are kept, and so are your own "
             "files in that folder.\r\n\r\nClick Next to continue.",
             "Vembrio Studio {version} is installed in the folder below and will be replaced by version "
             "{version}. Your own files in it are kept. To install in another folder instead, click Browse or type "
             "the folder."),
            ("de_DE.UTF-8", "Installation von Vembrio Studio", "1.0-beta",
             "Eine frühere Version von Vembrio Studio ist in „{folder}“ installiert. Das Setup ersetzt sie durch "
             "Version {version}.\r\n\r\nIhre Albumprojekte, exportierten Dateien und Einstellungen bleiben "
             "erhalten, ebenso Ihre eigenen Dateien in diesem Ordner.\r\n\r\nKlicken Sie auf Weiter, um "
             "fortzufahren.",
             "Eine frühere Version von Vembrio Studio ist im unten angegebenen Ordner installiert und wird durch "
             "Version {version} ersetzt. Ihre eigenen Dateien darin bleiben erhalten. Wenn Sie stattdessen in einen "
             "anderen Ordner installieren möchten, klicken Sie auf Durchsuchen oder geben Sie ihn ein."),
        ]
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        for lang, caption, key_version, welcome, folder_text in cases:
            with self.subTest(lang=lang, key_version=key_version):
                self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
                # A launcher without its version resource, as one damaged.
                unix_path(DEFAULT_FOLDER + "\\Vembrio Studio.exe").write_bytes(b"not a program")
                bench.import_registry("the key's version", {installer.UNINSTALL_KEY: {"DisplayVersion": key_version}})
                started = setup("", environment=language(lang))
                window = bench.wait_for_box(None, started, caption_pattern=caption_pattern(caption))
                next_page(window, started, side_picture=True)
                self.assertEqual(page_texts(caption).get(PAGE_TEXT),
                                 welcome.format(folder=DEFAULT_FOLDER, version=bench.VERSION))
                bench.press(window, "Return")
                next_page(window, started, side_picture=False)
                self.assertEqual(page_texts(caption).get(FOLDER_TEXT), folder_text.format(version=bench.VERSION))
                bench.press(window, "Return")
                next_page(window, started, side_picture=True)
                bench.press(window, "space")
                bench.press(window, "Return")
                self.assertEqual(started.wait(), EXIT_INSTALLED)
                self.assert_installed(DEFAULT_FOLDER)

    def wait_for_folder_page(self, caption, folder, text):
        """(the field's folder, the page's text) once the page shows this
        folder and this text, or as they are when the time is up."""
        deadline = time.monotonic() + bench.TIME_LIMIT
        while True:
            texts = page_texts(caption)
            shown = texts.get(FOLDER_FIELD), texts.get(FOLDER_TEXT)
            if shown == (folder, text) or time.monotonic() > deadline:
                return shown
            time.sleep(0.1)

    def test_folder_page_text_follows_the_folder_in_the_field_and_a_repair_says_so(self):
        # An update started on its installed folder. A new folder typed is
        # shown whole and the page stays, saying what a first install
        # does; the installed folder's parent typed reads as that folder,
        # and the page says again what is installed there. The same version
        # installed again says it repaired it.
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        self.addCleanup(shutil.rmtree, unix_path("C:\\Neu"), ignore_errors=True)
        for lang, caption, first_install, update, repaired in FOLDER_FOLLOWS_CASES:
            with self.subTest(lang=lang):
                update = update.format(version=bench.VERSION)
                started = setup("", environment=language(lang))
                window = open_folder_page(started, caption_pattern(caption))
                self.assertEqual(self.wait_for_folder_page(caption, DEFAULT_FOLDER, update), (DEFAULT_FOLDER, update))
                self.type_folder(window, "C:\\Neu")
                bench.press(window, "Return")
                new_folder = "C:\\Neu\\Vembrio Studio"
                self.assertEqual(self.wait_for_folder_page(caption, new_folder, first_install),
                                 (new_folder, first_install))
                self.type_folder(window, DEFAULT_FOLDER.rsplit("\\", 1)[0])
                bench.press(window, "Return")
                self.assertEqual(self.wait_for_folder_page(caption, DEFAULT_FOLDER, update), (DEFAULT_FOLDER, update))
                self.assertFalse(started.ended())
                bench.press(window, "Return")
                next_page(window, started, side_picture=True)
                self.assertEqual(page_texts(caption).get(PAGE_TEXT),
                                 repaired.format(version=bench.VERSION, folder=DEFAULT_FOLDER))
                bench.press(window, "space")
                bench.press(window, "Return")
                self.assertEqual(started.wait(), EXIT_INSTALLED)
                self.assert_installed(DEFAULT_FOLDER)
                self.assertFalse(unix_path("C:\\Neu").exists())

    def test_finish_page_says_what_replaced_the_installed_version(self):
        # A launcher without its version resource is known by the key's
        # version: a newer one is asked about, and Yes goes on.
        self.addCleanup(self.remove_installation, DEFAULT_FOLDER)
        for lang, caption, key_version, yes, finish, launcher_version, folder_end in REPLACED_CASES:
            with self.subTest(lang=lang, installed=key_version, launcher_version=launcher_version,
                              folder_end=folder_end):
                self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
                if not launcher_version:
                    unix_path(DEFAULT_FOLDER + "\\Vembrio Studio.exe").write_bytes(b"not a program")
                bench.import_registry("the key's version", {installer.UNINSTALL_KEY: {
                    "DisplayVersion": key_version, "InstallLocation": DEFAULT_FOLDER + folder_end}})
                started = setup("", environment=language(lang))
                pattern = caption_pattern(caption)
                if yes:
                    bench.answer_box(bench.wait_for_box(None, started, caption_pattern=pattern), yes)
                window = open_folder_page(started, pattern)
                bench.press(window, "Return")
                next_page(window, started, side_picture=True)
                self.assertEqual(page_texts(caption).get(PAGE_TEXT),
                                 finish.format(version=bench.VERSION, folder=DEFAULT_FOLDER))
                bench.press(window, "space")
                bench.press(window, "Return")
                self.assertEqual(started.wait(), EXIT_INSTALLED)
                self.assert_installed(DEFAULT_FOLDER)

    def test_silent_german_install_writes_the_english_log(self):
        logs = {}
        for lang in ("C.UTF-8", "de_DE.UTF-8"):
            log = bench.RUNS_DIR / f"{lang}.log"
            self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)}", environment=language(lang)).wait(),
                             EXIT_INSTALLED)
            self.assert_installed(DEFAULT_FOLDER)
            self.assertTrue(unix_path(START_MENU_SHORTCUT).exists())
            logs[lang] = [line for line in read_log(log) if not line.startswith("Command line: ")]
            self.remove_installation(DEFAULT_FOLDER)
        self.assertEqual(logs["de_DE.UTF-8"], logs["C.UTF-8"])
        self.assertIn("Wrote the Start-menu shortcut \"" + START_MENU_SHORTCUT + "\"", logs["de_DE.UTF-8"])


if __name__ == "__main__":
    unittest.main()
