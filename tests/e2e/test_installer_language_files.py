"""The setup's language files: each has every text of the English one, none
left in English, each showing the values the English one shows; and the
script takes each of them, English first."""

import re
import unittest

import bench

LANGUAGE_FOLDER = bench.SOURCE_DIR / "installer" / "languages"
# The languages the setup speaks, the first one for every other.
LANGUAGES = ["English", "German", "French", "Spanish", "Italian", "PortugueseBR", "Dutch", "Polish", "Japanese",
             "SimpChinese"]


# A text of a language file: `${Text} Name "..."` or `LangString Name ${TEXT_LANGUAGE} "..."`.
TEXT_LINE = re.compile(r'^(?:\$\{Text\} (\S+)|LangString (\S+) \$\{TEXT_LANGUAGE\}) "(.*)"$')
# What a text shows besides its words: variables and build values.
VALUES = re.compile(r"\$\{[A-Z_]+\}|\$(?!\\)[A-Za-z_][A-Za-z0-9_]*")


def language_texts(name):
    """{text name: text} of a language file, which sets its language first."""
    lines = (LANGUAGE_FOLDER / f"{name}.nsh").read_text(encoding="utf-8-sig").splitlines()
    language = {"English": "ENGLISH", "PortugueseBR": "PORTUGUESEBR", "SimpChinese": "SIMPCHINESE"}.get(
        name, name.upper())
    assert f"!define /redef TEXT_LANGUAGE ${{LANG_{language}}}" in lines, name
    texts = {}
    for line in lines:
        match = TEXT_LINE.match(line)
        if match:
            texts[match.group(1) or match.group(2)] = match.group(3)
        else:
            assert not line.startswith(("${Text}", "LangString")), line
    return texts


# Where the script names a text of ours: $(Name) (Modern UI's page texts
# we give our own words among them), and the macros that take a text's name.
USED_TEXT = re.compile(r"\$\((\w+)\)|\$\{(?:Say|Refuse)\} \S+ (\w+)|\$\{Box\} \S+ (\w+)$|"
                       r"!insertmacro (?:UnusableText|KeepPage) (\w+)", re.M)


class LanguageFiles(unittest.TestCase):
    def test_each_language_has_every_text_in_its_own_words(self):
        self.assertEqual(sorted(path.stem for path in LANGUAGE_FOLDER.glob("*.nsh")), sorted(LANGUAGES))
        script = (bench.SOURCE_DIR / "installer" / "vembrio-studio.nsi").read_text()
        self.assertEqual(re.findall(r"^!insertmacro Language (\S+)$", script, re.M), LANGUAGES)
        english = language_texts("English")
        for name in LANGUAGES[1:]:
            texts = language_texts(name)
            with self.subTest(language=name):
                self.assertEqual(sorted(texts), sorted(english))
                for key, text in texts.items():
                    self.assertNotEqual(text, english[key], f"{name} {key} is English")
                    self.assertEqual(set(VALUES.findall(text)), set(VALUES.findall(english[key])),
                                     f"{name} {key} shows other values than English")

    def test_the_folder_is_one_word_in_each_language_also_in_the_texts_of_nsis_we_reword(self):
        words = {"English": "folder", "German": "ordner", "French": "dossier", "Spanish": "carpeta",
                 "Italian": "cartella", "PortugueseBR": "pasta", "Dutch": "map", "Polish": "folder",
                 "Japanese": "フォルダー", "SimpChinese": "文件夹"}
        self.assertEqual(sorted(words), sorted(LANGUAGES))
        for name, word in words.items():
            texts = language_texts(name)
            for key in ("FolderBox", "^DirBrowseText", "^OutputFolder", "^CreateFolder", "^RemoveFolder"):
                with self.subTest(language=name, text=key):
                    self.assertIn(word, texts[key].lower())

    def test_every_text_the_script_shows_is_in_every_language(self):
        used = set()
        for script in ("vembrio-studio.nsi", "removal.nsh"):
            text = (bench.SOURCE_DIR / "installer" / script).read_text()
            used |= {next(filter(None, match)) for match in USED_TEXT.findall(text)}
        # Modern UI's own texts come from its translations.
        used = {name for name in used if not name.startswith("MUI_")}
        # The folder page's header and box, which Modern UI would word with
        # another word for the folder in some languages.
        self.assertLessEqual({"FolderTitle", "FolderSubtitle", "FolderBox", "Downgrade", "UninstallConfirm"}, used)
        self.assertLessEqual(used, set(language_texts("English")))


if __name__ == "__main__":
    unittest.main()
