"""The setup in the user's language: Windows' display language, set for the
bench through LANG, picks the pages' and boxes' language; a language the
setup lacks gets English; the log, the names, the key and the shortcuts
stay as they are."""

import re
import shutil
import unittest

import bench
from bench import installer, unix_path
from bench.installer import (EXIT_INSTALLED, InstallerTest, read_log, setup, shortcut)
from bench.installer_pages import new_box, next_page, open_folder_page
from bench.setup_texts import character_text

# The welcome and finish pages' text.
PAGE_TEXT = "1202"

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


# (LANG, the window's caption, the welcome page's text, the refusal of
# "C:\Ap|ps", the finish page's text for C:\Sprachen) in the words a user
# of that language reads.
PAGES_CASES = [
    ("de_DE.UTF-8", "Installation von Vembrio Studio",
     "Dieses Setup installiert Vembrio Studio {version} nur für Ihr Benutzerkonto. Dafür brauchen Sie keine "
     "Administratorrechte, und ein Neustart ist nicht nötig.\r\n\r\nKlicken Sie auf Weiter, um fortzufahren.",
     "Der Ordner „C:\\Ap|ps“ kann nicht verwendet werden, weil Ordnernamen das Zeichen | nicht enthalten dürfen."
     "\n\nBitte wählen Sie einen anderen Ordner, zum Beispiel „{default}“.",
     "Vembrio Studio {version} wurde in „{folder}“ installiert.\r\n\r\n"
     "Klicken Sie auf Fertigstellen, um das Setup zu beenden."),
    ("ja_JP.UTF-8", "Vembrio Studio セットアップ",
     "Vembrio Studio {version} を、お使いのユーザー アカウント専用にインストールします。管理者の権限も、"
     "コンピューターの再起動も必要ありません。\r\n\r\n続けるには [次へ] をクリックしてください。",
     "フォルダー「C:\\Ap|ps」は使用できません。フォルダー名に | の文字は使えません。\n\n"
     "「{default}」など、別のフォルダーを選んでください。",
     "Vembrio Studio {version} を「{folder}」にインストールしました。\r\n\r\n"
     "[完了] をクリックすると、セットアップを終了します。"),
    # Swedish, which the setup lacks: English.
    ("sv_SE.UTF-8", "Vembrio Studio Setup",
     "Setup will install Vembrio Studio {version} for your user account only. It needs no administrator rights "
     "and no restart.\r\n\r\nClick Next to continue.",
     character_text("C:\\Ap|ps", "|", "{default}"),
     "Vembrio Studio {version} has been installed in \"{folder}\".\r\n\r\nClick Finish to close Setup."),
]


class Languages(InstallerTest):
    def type_folder(self, window, text):
        bench.xdotool("key", "--window", window, "End")
        bench.xdotool("key", "--window", window, "--repeat", "300", "BackSpace")
        bench.xdotool("type", "--window", window, text)

    def test_pages_boxes_and_finish_speak_the_users_language(self):
        folder = "C:\\Sprachen\\Vembrio Studio"
        for lang, caption, welcome, refusal, finish in PAGES_CASES:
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
