"""Brings up every message box of both programs under Wine and saves a
picture of each, then answers it.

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


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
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
