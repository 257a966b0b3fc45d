"""Brings up every message box of both programs and every page and box of
the installer under Wine and saves a picture of each, then answers it.

Usage: screenshots.py FOLDER
"""

import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import bench  # noqa: E402

FOLDER = r"C:\Apps\Vembrio Studio"
LAUNCHER = FOLDER + r"\Vembrio Studio.exe"
UNINSTALLER = FOLDER + r"\Uninstall Vembrio Studio.exe"
NOT_AN_INSTALLATION = r"C:\Tools\Vembrio Studio (old)"

# (install folder, runtime, program, [(caption, picture, answer) of each box in turn])
BOXES = [
    (FOLDER, "missing", LAUNCHER,
     [("Vembrio Studio", "launcher-runtime-missing.png", "Return")]),
    (FOLDER, "text", LAUNCHER,
     [("Vembrio Studio", "launcher-start-failed.png", "Return")]),
    (NOT_AN_INSTALLATION, "standin", NOT_AN_INSTALLATION +
     r"\Uninstall Vembrio Studio.exe", [("Vembrio Studio", "uninstaller-not-an-installation.png", "Return")]),
    (FOLDER, "standin", UNINSTALLER,
     [("Uninstall Vembrio Studio", "uninstaller-confirmation.png", "y"),
      ("Uninstall Vembrio Studio", "uninstaller-removed.png", "Return")]),
]


def picture(window, path):
    bench.wait_until_drawn(window)
    subprocess.run(["import", "-display", bench.display(), "-window", window, "-strip", f"png:{path}"],
                   check=True)


def installer_pictures(folder):
    """The installer's pages, walked as a person would, and its boxes: a
    folder of other files, the application running, Cancel, a folder that
    is not a full path, the wait for an uninstall."""
    setup = bench.windows_path(bench.SETUP)
    default_folder = bench.user_folder("local app data") + "\\Programs\\Vembrio Studio"
    albums = bench.unix_path(r"C:\Albums\Vembrio Studio")
    albums.mkdir(parents=True, exist_ok=True)
    (albums / "summer.vembrio").write_text("album")
    bench.remove_tree(default_folder)

    def save(window, name):
        picture(window, folder / name)
        print(folder / name)

    # A folder of someone else's files, then Cancel.
    started = bench.Started(setup, f'"{setup}" /D=C:\\Albums')
    window = bench.wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION)
    bench.next_page(window, started, side_picture=True)
    save(window, "installer-welcome.png")
    bench.press(window, "Return")
    bench.next_page(window, started, side_picture=False)
    bench.press(window, "Return")
    box = bench.new_box(window, started)
    save(box, "installer-folder-taken.png")
    bench.answer_box(box, "Return")
    bench.press(window, "Escape")
    box = bench.new_box(window, started)
    save(box, "installer-cancel.png")
    bench.answer_box(box, "y")
    started.wait()
    bench.remove_tree(r"C:\Albums")

    # The pages of an install, the progress page caught on its way.
    started = bench.Started(setup, f'"{setup}"')
    window = bench.open_folder_page(started)
    save(window, "installer-folder.png")
    folder_page = bench.window_picture(window).tobytes()
    bench.press(window, "Return")
    caught = False
    deadline = time.monotonic() + bench.TIME_LIMIT
    while not bench.shows_side_picture(window) and time.monotonic() < deadline:
        progress = bench.window_picture(window)
        if progress is not None and progress.tobytes() != folder_page and not caught:
            progress.save(folder / "installer-progress.png")
            caught = True
    print(folder / "installer-progress.png" if caught else "the progress page went by too fast to be caught")
    bench.next_page(window, started, side_picture=True)
    save(window, "installer-finish.png")
    bench.press(window, "space")
    bench.press(window, "Return")
    started.wait()

    # An update while the application runs.
    launcher = default_folder + "\\Vembrio Studio.exe"
    application = bench.Started(launcher, f'"{launcher}"', linger=True)
    bench.wait_for_record(application)
    started = bench.Started(setup, f'"{setup}"')
    window = bench.open_folder_page(started)
    bench.press(window, "Return")
    box = bench.new_box(window, started)
    save(box, "installer-running.png")
    bench.answer_box(box, "Escape")
    started.wait()
    application.release_application()

    # A folder given with /D= that is not a full path.
    started = bench.Started(setup, f'"{setup}" /D=C:Albums')
    box = bench.wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION)
    save(box, "installer-not-a-full-path.png")
    bench.answer_box(box, "Return")
    started.wait()

    # A setup right after an uninstall waits for the folder's deletion.
    bench.wait_for_file(Path(str(application.record) + ".end"))
    uninstaller = default_folder + "\\Uninstall Vembrio Studio.exe"
    removal = bench.Started(uninstaller, f'"{uninstaller}"')
    bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", removal), "y")
    bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", removal), "Return")
    removal.wait()
    started = bench.Started(setup, f'"{setup}"')
    note = bench.wait_for_box("Vembrio Studio Setup is waiting", started)
    save(note, "installer-waiting.png")
    window = bench.wait_for_box(None, started, caption_pattern=bench.SETUP_CAPTION)
    bench.next_page(window, started, side_picture=True)
    bench.press(window, "Escape")
    bench.answer_box(bench.new_box(window, started), "y")
    started.wait()


# The setup's languages, each with the Windows display language that picks it.
LANGUAGES = [("English", "en_US"), ("German", "de_DE"), ("French", "fr_FR"), ("Spanish", "es_ES"),
             ("Italian", "it_IT"), ("PortugueseBR", "pt_BR"), ("Dutch", "nl_NL"), ("Polish", "pl_PL"),
             ("Japanese", "ja_JP"), ("SimpChinese", "zh_CN")]


def language_pictures(folder):
    """The welcome, folder and finish pages and a refused folder's box in
    each language, a first install into C:\Languages."""
    folder.mkdir(parents=True, exist_ok=True)
    setup = bench.windows_path(bench.SETUP)
    target = r"C:\Languages\Vembrio Studio"
    for name, locale in LANGUAGES:
        bench.remove_tree(target)
        # Wine takes the display language from LC_ALL where the machine lacks the locale.
        started = bench.Started(setup, f'"{setup}" /D=C:\\Languages',
                                environment={"LANG": f"{locale}.UTF-8", "LC_ALL": f"{locale}.UTF-8"})
        window = bench.wait_for_box(None, started, caption_pattern="Vembrio")
        bench.next_page(window, started, side_picture=True)
        picture(window, folder / f"{name}-welcome.png")
        bench.press(window, "Return")
        bench.next_page(window, started, side_picture=False)
        picture(window, folder / f"{name}-folder.png")
        bench.xdotool("key", "--window", window, "End")
        bench.xdotool("type", "--window", window, "|")
        bench.press(window, "Return")
        box = bench.new_box(window, started, caption="Vembrio")
        picture(box, folder / f"{name}-refused.png")
        bench.answer_box(box, "Return")
        bench.xdotool("key", "--window", window, "BackSpace")
        bench.press(window, "Return")
        bench.next_page(window, started, side_picture=True)
        picture(window, folder / f"{name}-finish.png")
        bench.press(window, "space")
        bench.press(window, "Return")
        started.wait()
        print(folder / f"{name}-*.png")
    bench.remove_tree(target)


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    installer_pictures(folder)
    language_pictures(folder / "languages")
    for install_folder, runtime, program, boxes in BOXES:
        bench.remove_tree(install_folder)
        bench.make_install(install_folder, runtime=runtime)
        started = bench.Started(program, f'"{program}"')
        for caption, name, answer in boxes:
            window = bench.wait_for_box(caption, started)
            picture(window, folder / name)
            print(f"{folder / name}")
            bench.answer_box(window, answer)
        started.wait()
        # The uninstaller's cleanup command, when it got that far.
        root = bench.unix_path(install_folder)
        deadline = time.monotonic() + 10
        while root.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        bench.remove_tree(install_folder)


if __name__ == "__main__":
    main()
