"""The install folder as an installer or a portable copy leaves it, laid out
by hand for the launcher's and the uninstaller's tests."""

import shutil

from .places import LAUNCHER, PYTHONW_STANDIN, UNINSTALLER, unix_path


def make_install(folder, runtime="standin"):
    """Lays out an install folder at the Windows path `folder`.

    runtime: "standin" (the recording pythonw stand-in), "missing" (no
    runtime folder), "empty" (runtime folder without pythonw.exe), "folder"
    (a folder named pythonw.exe) or "text" (a text file named pythonw.exe).
    """
    root = unix_path(folder)
    root.mkdir(parents=True, exist_ok=True)
    shutil.copy(LAUNCHER, root / LAUNCHER.name)
    shutil.copy(UNINSTALLER, root / UNINSTALLER.name)
    runtime_dir = root / "runtime"
    if runtime != "missing":
        runtime_dir.mkdir(exist_ok=True)
    if runtime == "standin":
        shutil.copy(PYTHONW_STANDIN, runtime_dir / "pythonw.exe")
        (runtime_dir / "python313.zip").write_bytes(b"stand-in")
    elif runtime == "folder":
        (runtime_dir / "pythonw.exe").mkdir()
    elif runtime == "text":
        (runtime_dir / "pythonw.exe").write_text("not a program\n")
    (root / "vembrio").mkdir(exist_ok=True)
    (root / "vembrio" / "__main__.py").write_text("print('Vembrio Studio')\n")
    return root


def remove_tree(windows_folder):
    shutil.rmtree(unix_path(windows_folder), ignore_errors=True)
