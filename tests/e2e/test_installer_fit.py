"""Every text of the setup's pages fits, in each of its languages, at 96 and
at 144 DPI: the pages a user walks through, a first install's, a repair's
(the same version again), the finish page of an update that renamed a file
of the user's and an agreed downgrade's, and the aborted page of a drive
that fills while the files are written, each measured by the probe with its
controls' own fonts inside the running setup. Its boxes are message boxes,
which size themselves to their text, and the progress page passes by
itself; neither is measured. Each DPI has a bench of its own, so the two
run side by side."""

import re
import sys
import time
import unittest

import bench
from bench import installer, unix_path
from bench.disks import fill_disk, small_disk
from bench.installer import EXIT_INSTALLED, INSTALLED_FILES, RECORD_NAME, InstallerTest, setup
from bench.installer_pages import next_page
from bench.programs import end_own_processes
from test_installer_languages import caption_pattern, language, page_texts

# The welcome and finish pages' text, the folder page's, and a page's
# header's second line.
PAGE_TEXT = "1202"
FOLDER_TEXT = "1006"
HEADER_SUBTITLE = "1038"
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
    in height where this Wine, in the page's font, breaks its lines only at
    a blank; [] when all fit."""
    result = bench.wine(bench.STANDIN_DIR / "probe.exe", "fit", caption)
    if result.returncode not in (0, 1) or "texts measured" not in result.stderr:
        raise bench.StepFailed(f"probe fit {caption}: exit code {result.returncode}\n{result.stderr}")
    lines = result.stdout.splitlines()
    if (result.returncode == 0) != (lines == []):
        raise AssertionError(f"probe fit: exit code {result.returncode} with {lines}")
    breaks = line_breaks(result.stderr)
    if name in UNSPACED_LANGUAGES and "not measured" not in breaks.values():
        LINE_BREAKS_SEEN.setdefault(name, set()).add(tuple(sorted(breaks.items())))
    # Either line: Wine 10 breaks the Chinese line only at a blank and the
    # Japanese one between characters, yet measures a wrapped Japanese text
    # a few pixels wider than its room in lines that fit (tests/WINE.md).
    at_blanks_only = name in UNSPACED_LANGUAGES and "at blanks only" in breaks.values()
    return [line for line in lines if not within_edges(line, name, dpi, at_blanks_only)]


# Languages written without blanks between words, by the probe's name for
# each. Windows breaks their lines between any two characters; some Wine
# releases break some of their lines only at a blank, so a wrapped text
# there is measured wider than its room though its lines fit in height (see
# tests/WINE.md).
UNSPACED_LANGUAGES = {"Japanese": "Japanese", "SimpChinese": "Chinese"}
# {language: how its lines were broken on the pages measured}, for the log.
LINE_BREAKS_SEEN = {}


def line_breaks(probe_errors):
    """{language: how this Wine breaks its lines in the page's font}, as
    `probe fit` reports it: "between characters", "at blanks only" or "not
    measured" (a page without a wrapped text)."""
    found = re.search(r"^line breaks\tJapanese\t([a-z ]+)\tChinese\t([a-z ]+)\r?$", probe_errors, re.M)
    if found is None:
        raise bench.StepFailed(f"probe fit: no line breaks in\n{probe_errors}")
    return dict(zip(("Japanese", "Chinese"), found.groups()))


def within_edges(line, name, dpi, at_blanks_only):
    fields = line.split("\t")
    if fields[0] != "does not fit":
        return False
    needed, room = (tuple(map(int, re.fullmatch(r"\w+ (\d+)x(\d+)", field).groups())) for field in fields[4:6])
    if (name, bench.probe_unescape(fields[3])) not in WINE_FONT_LABELS:
        return at_blanks_only and fields[2] == "Static" and needed[1] <= room[1]
    return needed[0] <= room[0] + EDGES * dpi // 96 and needed[1] <= room[1]


class FitPages:
    """Walks the pages of each language at the class's DPI, which Wine
    reads from the user's LogPixels when a program starts."""
    DPI = None

    def setUp(self):
        super().setUp()
        bench.import_registry(f"{self.DPI} DPI", {DESKTOP_KEY: {"LogPixels": self.DPI}})
        self.addCleanup(bench.wine, "reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f")

    def check_page(self, page, name, caption, text_id, shown):
        """The page's own text is there, with `shown` in it (whatever font
        Wine draws it with), and every text of it fits."""
        with self.subTest(page=page):
            texts = page_texts(caption)
            self.assertNotEqual(texts.get(text_id, ""), "", texts)
            self.assertIn(shown, texts[text_id], texts)
            self.assertEqual(faults(caption, name, self.DPI), [])

    def walk(self, name, lang, caption, kind, measured=("welcome", "folder", "finish"), finish_shows=PRODUCT):
        """A setup from its welcome page to its finish, the pages named in
        `measured` measured; a downgrade's question answered Yes first."""
        started = setup("", environment=language(lang))
        try:
            if kind == "downgrade":
                self.agree_to_downgrade(started, caption)
            window = bench.wait_for_box(None, started, caption_pattern=caption_pattern(caption))
            for page, side_picture, text_id, shown in (("welcome", True, PAGE_TEXT, PRODUCT),
                                                       ("folder", False, FOLDER_TEXT, PRODUCT),
                                                       ("finish", True, PAGE_TEXT, finish_shows)):
                next_page(window, started, side_picture=side_picture)
                if page in measured:
                    self.check_page(f"{kind} {page}", name, caption, text_id, shown)
                if page == "finish":
                    bench.press(window, "space")   # not starting the application
                bench.press(window, "Return")
            self.assertEqual(started.wait(), EXIT_INSTALLED)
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

    def test_every_text_fits(self):
        begun = time.monotonic()
        root = unix_path(DEFAULT_FOLDER)
        for name, lang, caption in LANGUAGES:
            with self.subTest(language=name, dpi=self.DPI):
                self.remove_installation(DEFAULT_FOLDER)
                self.walk(name, lang, caption, "first install")
                # The same version again: a repair.
                self.walk(name, lang, caption, "update")
                # The user's own vembrio\ in an installation whose record
                # does not name it: the update renames it, and its finish
                # page says so, the longest of its texts. The welcome and
                # folder pages are the update's above.
                record = (root / RECORD_NAME).read_text(encoding="utf-8")
                (root / RECORD_NAME).write_text(record.replace("vembrio\n", ""), encoding="utf-8", newline="")
                (root / "vembrio" / "mine.txt").write_bytes(b"the user's")
                self.walk(name, lang, caption, "update that renamed a file", measured=("finish",),
                          finish_shows='"vembrio (yours)"')
                # The installed launcher known by the key's version only,
                # a newer one: an agreed downgrade, whose finish page names
                # both versions.
                bench.unix_path(DEFAULT_FOLDER + "\\Vembrio Studio.exe").write_bytes(b"not a program")
                bench.import_registry("a newer version installed",
                                      {installer.UNINSTALL_KEY: {"DisplayVersion": "99.0.0"}})
                self.walk(name, lang, caption, "downgrade")
        self.remove_installation(DEFAULT_FOLDER)
        print(f"\n{self.DPI} DPI: {len(LANGUAGES)} languages in {time.monotonic() - begun:.0f} s; lines broken "
              f"{ {name: sorted(seen) for name, seen in LINE_BREAKS_SEEN.items()} }", file=sys.stderr)

    def test_aborted_page_fits(self):
        """A drive that fills while the files are written: the progress
        page, aborted, with its one button to close the setup."""
        begun = time.monotonic()
        disk = small_disk(self)
        self.assertEqual(setup("/S /D=S:\\Apps").wait(), EXIT_INSTALLED)
        self.addCleanup(self.remove_installation_entries)
        # Room for what the page asks for, not for the whole pages of a
        # tmpfs that the files take (as in the pages' test of a full drive).
        asked_kib = sum(-(-path.stat().st_size // 1024) for path in INSTALLED_FILES.values())
        fill_disk(disk, room_left=(asked_kib + 4) * 1024)
        for name, lang, caption in LANGUAGES:
            with self.subTest(language=name, dpi=self.DPI):
                started = setup("/D=S:\\Apps", environment=language(lang))
                try:
                    pattern = caption_pattern(caption)
                    window = bench.open_folder_page(started, pattern)
                    bench.press(window, "Return")
                    bench.answer_box(bench.new_box(window, started, pattern), "Return")  # the file not written
                    bench.wait_until_drawn(window)
                    # Its header says so, in Modern UI's words.
                    self.check_page("aborted", name, caption, HEADER_SUBTITLE, "")
                    # Measured, the setup is ended here: its Close and the box
                    # after it are the pages test's, and under Wine 10 the
                    # setup now and then showed no box after Close (see
                    # tests/WINE.md). The next setup finishes what it left.
                finally:
                    end_own_processes(grace=0)
        print(f"\n{self.DPI} DPI: the aborted page in {len(LANGUAGES)} languages in {time.monotonic() - begun:.0f} s",
              file=sys.stderr)


class Fit96(FitPages, InstallerTest):
    DPI = 96


class Fit144(FitPages, InstallerTest):
    DPI = 144

if __name__ == "__main__":
    unittest.main()
