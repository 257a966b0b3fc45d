"""Makes a payload of a real application's size from what this machine has,
the same way every time: what the installer is measured and tested with.

Usage: make_payload.py PYTHONW_STANDIN FOLDER

FOLDER gets (made anew):
  runtime\\pythonw.exe            the recording stand-in
  runtime\\Lib\\                   this machine's Python standard library,
                                  without compiled files or installed packages
  runtime\\Qt\\bin\\, plugins\\      Wine's own Windows DLLs standing in for
                                  Qt's, the largest first, until the payload
                                  reaches its size
  runtime\\Lib\\site-packages\\tzdata\\zoneinfo\\   the time-zone files
  vembrio\\                        300 small modules of the application
It prints the payload's size and file count. Nothing of it is committed.
"""

import shutil
import sys
import sysconfig
from pathlib import Path

TARGET_BYTES = 190 * 1000 * 1000
MODULES = 300
WINE_DLLS = Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows")
ZONEINFO = Path("/usr/share/zoneinfo")
SKIPPED_LIBRARY_PARTS = {"__pycache__", "site-packages", "dist-packages", "test", "tests", "idlelib"}


def copy_tree(source, target, skipped=()):
    """Regular files below source, sorted, links followed."""
    for path in sorted(source.rglob("*")):
        relative = path.relative_to(source)
        if any(part in skipped for part in relative.parts) or not path.is_file():
            continue
        destination = target / relative
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(path, destination)


def module_text(number):
    """One small module of the application, different for each number."""
    lines = [f'"""Part {number} of the album tools."""', "", "", f"class Step{number}:"]
    lines += [f'    """Step {number}: one stage of laying out an album page."""', ""]
    for method in range(12):
        lines += [f"    def stage_{method}(self, page, margin={method + 2}):",
                  f"        width = page.width - 2 * margin - {number % 17}",
                  f"        return [(x * {method + 1}) % max(width, 1) for x in range({number % 50 + 5})]", ""]
    return "\n".join(lines) + "\n"


def main(pythonw_standin, folder):
    folder = Path(folder)
    shutil.rmtree(folder, ignore_errors=True)
    runtime = folder / "runtime"
    runtime.mkdir(parents=True)
    shutil.copyfile(pythonw_standin, runtime / "pythonw.exe")
    copy_tree(Path(sysconfig.get_paths()["stdlib"]), runtime / "Lib", SKIPPED_LIBRARY_PARTS)
    copy_tree(ZONEINFO, runtime / "Lib" / "site-packages" / "tzdata" / "zoneinfo")
    application = folder / "vembrio"
    application.mkdir()
    (application / "__init__.py").write_text('"""Vembrio Studio."""\n')
    (application / "__main__.py").write_text("print('Vembrio Studio')\n")
    for number in range(MODULES):
        (application / f"part_{number:03}.py").write_text(module_text(number))

    size = sum(path.stat().st_size for path in folder.rglob("*") if path.is_file())
    dlls = sorted(WINE_DLLS.glob("*.dll"), key=lambda path: (-path.stat().st_size, path.name))
    for number, dll in enumerate(dlls):
        if size >= TARGET_BYTES:
            break
        # A third of them as plugins, in folders of their own, as Qt has them.
        place = runtime / "Qt" / ("bin" if number % 3 else f"plugins/group{number % 7}")
        place.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(dll, place / dll.name)
        size += dll.stat().st_size

    files = sum(1 for path in folder.rglob("*") if path.is_file())
    print(f"{folder}: {size / 1e6:.1f} MB in {files} files")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
