"""Every text of the setup's pages fits, in each of its languages, at 96 and
at 144 DPI: the pages a user walks through, a first install's, a repair's
(the same version again) and an agreed downgrade's, each measured by the
probe with its controls' own fonts inside the running setup. Its boxes are
message boxes, which size themselves to their text, and the progress page
passes by itself; neither is measured. Each DPI has a bench of its own, so
the two run side by side."""

import re
import sys
import time
import unittest

import bench
from bench import installer
from bench.installer import EXIT_INSTALLED, InstallerTest, setup
from bench.installer_pages import next_page
from bench.programs import end_own_processes
from test_installer_languages import caption_pattern, language, page_texts

# The welcome and finish pages' text, and the folder page's.
PAGE_TEXT = "1202"
FOLDER_TEXT = "1006"
PRODUCT = "Vembrio Studio"

# (the setup's language, LANG that picks it, the window's caption in it)
LANGUAGES = [
    ("English", "en_US.UTF-8", "Vembrio Studio Setup"),
    ("German", "de_DE.UTF-8", "Installation von Vembrio Studio"),
    ("French", "fr_FR.UTF-8", "Installation de Vembrio Studio"),
    ("Spanish", "es_ES.UTF-8", "Instalación de Vembrio Studio"),
    ("Italian", "it_IT.UTF-8", "Installazione di Vembrio Studio"),
    ("PortugueseBR", "pt_BR.UTF-8", "Instalação do Vembrio Studio"),
    ("Dutch", "nl_NL.UTF-8", "Vembrio Studio-installatie"),
    ("Polish", "pl_PL.UTF-8", "Instalator Vembrio Studio"),
    ("Japanese", "ja_JP.UTF-8", "Vembrio Studio セットアップ"),
    ("SimpChinese", "zh_CN.UTF-8", "Vembrio Studio 安装"),
]

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"

# Labels of NSIS's own translations that Wine draws in another font than
# Windows would, for want of Windows' own (see tests/WINE.md): each may run
# into its button's edges, two pixels a side at 96 DPI, and no further.
WINE_FONT_LABELS = {("Japanese", "インストール(&I)")}
EDGES = 4

DEFAULT_FOLDER = None


def setUpModule():
    global DEFAULT_FOLDER
    DEFAULT_FOLDER = installer.bring_up_bench()[0]


tearDownModule = installer.end_bench


def faults(caption, name, dpi):
    """The probe's line for each text of the window that does not fit and
    each control over a button, but a label of WINE_FONT_LABELS within its
    button's edges and a wrapped text of UNSPACED_LANGUAGES whose lines fit
    in height; [] when all fit."""
    result = bench.wine(bench.STANDIN_DIR / "probe.exe", "fit", caption)
    if result.returncode not in (0, 1) or "texts measured" not in result.stderr:
        raise bench.StepFailed(f"probe fit {caption}: exit code {result.returncode}\n{result.stderr}")
    lines = result.stdout.splitlines()
    if (result.returncode == 0) != (lines == []):
        raise AssertionError(f"probe fit: exit code {result.returncode} with {lines}")
    return [line for line in lines if not within_edges(line, name, dpi)]


# Languages written without blanks between words. Windows breaks their
# lines between any two characters; some Wine releases break them only at a
# blank, so a wrapped text there is measured wider than its room though its
# lines fit in height (see tests/WINE.md).
UNSPACED_LANGUAGES = {"Japanese", "SimpChinese"}


def within_edges(line, name, dpi):
    fields = line.split("\t")
    if fields[0] != "does not fit":
        return False
    needed, room = (tuple(map(int, re.fullmatch(r"\w+ (\d+)x(\d+)", field).groups())) for field in fields[4:6])
    if (name, bench.probe_unescape(fields[3])) not in WINE_FONT_LABELS:
        return name in UNSPACED_LANGUAGES and fields[2] == "Static" and needed[1] <= room[1]
    return needed[0] <= room[0] + EDGES * dpi // 96 and needed[1] <= room[1]


class FitPages:
    """Walks the pages of each language at the class's DPI, which Wine
    reads from the user's LogPixels when a program starts."""
    DPI = None

    def setUp(self):
        super().setUp()
        bench.import_registry(f"{self.DPI} DPI", {DESKTOP_KEY: {"LogPixels": self.DPI}})
        self.addCleanup(bench.wine, "reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f")

    def check_page(self, page, name, caption, text_id):
        """The page's own text is there (whatever font Wine draws it with),
        and every text of it fits."""
        with self.subTest(page=page):
            texts = page_texts(caption)
            self.assertIn(PRODUCT, texts.get(text_id, ""), texts)
            self.assertEqual(faults(caption, name, self.DPI), [])

    def walk(self, name, lang, caption, kind):
        """A setup from its welcome page to its finish, each page measured;
        a downgrade's question answered Yes first."""
        started = setup("", environment=language(lang))
        try:
            if kind == "downgrade":
                self.agree_to_downgrade(started, caption)
            self.walk_pages(started, name, caption, kind)
        finally:
            # A page that never came leaves the setup waiting: it would
            # hold the one-setup lock against the next language.
            end_own_processes(grace=0)

    def agree_to_downgrade(self, started, caption):
        """Yes, in any language: Tab from No, the default, to Yes, and the
        space bar presses it."""
        box = bench.wait_for_box(None, started, caption_pattern=caption_pattern(caption))
        bench.wait_until_drawn(box)
        bench.press(box, "Tab")
        bench.answer_box(box, "space")

    def walk_pages(self, started, name, caption, kind):
        window = bench.wait_for_box(None, started, caption_pattern=caption_pattern(caption))
        next_page(window, started, side_picture=True)
        self.check_page(f"{kind} welcome", name, caption, PAGE_TEXT)
        bench.press(window, "Return")
        next_page(window, started, side_picture=False)
        self.check_page(f"{kind} folder", name, caption, FOLDER_TEXT)
        bench.press(window, "Return")
        next_page(window, started, side_picture=True)
        self.check_page(f"{kind} finish", name, caption, PAGE_TEXT)
        bench.press(window, "space")   # not starting the application
        bench.press(window, "Return")
        self.assertEqual(started.wait(), EXIT_INSTALLED)

    def test_every_text_fits(self):
        begun = time.monotonic()
        for name, lang, caption in LANGUAGES:
            with self.subTest(language=name, dpi=self.DPI):
                self.remove_installation(DEFAULT_FOLDER)
                self.walk(name, lang, caption, "first install")
                # The same version again: a repair.
                self.walk(name, lang, caption, "update")
                # The installed launcher known by the key's version only,
                # a newer one: an agreed downgrade, whose finish page names
                # both versions.
                bench.unix_path(DEFAULT_FOLDER + "\\Vembrio Studio.exe").write_bytes(b"not a program")
                bench.import_registry("a newer version installed",
                                      {installer.UNINSTALL_KEY: {"DisplayVersion": "99.0.0"}})
                self.walk(name, lang, caption, "downgrade")
        self.remove_installation(DEFAULT_FOLDER)
        print(f"\n{self.DPI} DPI: {len(LANGUAGES)} languages in {time.monotonic() - begun:.0f} s", file=sys.stderr)


class Fit96(FitPages, InstallerTest):
    DPI = 96


class Fit144(FitPages, InstallerTest):
    DPI = 144

if __name__ == "__main__":
    unittest.main()
