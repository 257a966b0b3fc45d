"""Where things are: the build, the bench and its prefix, the programs under
test, the product's version, the time limit of every wait, and the mapping
between Windows paths and the prefix's Unix paths."""

import itertools
import os
from pathlib import Path

BUILD_DIR = Path(os.environ["VEMBRIO_BUILD_DIR"]).resolve()
SOURCE_DIR = Path(__file__).resolve().parents[3]
# The bench that tests/bench/up made; a group that needs a prefix of its own
# names another one.
BENCH_DIR = Path(os.environ.get("VEMBRIO_BENCH_DIR") or BUILD_DIR / "bench")
PREFIX = BENCH_DIR / "prefix"
DIST_DIR = BUILD_DIR / "dist"
STANDIN_DIR = BUILD_DIR / "standins"
# The payload assembled from the stand-in inputs, which the setup and the
# portable archive take when no other is given.
STANDIN_PAYLOAD = BUILD_DIR / "standin" / "payload"
WINE = SOURCE_DIR / "tests" / "bench" / "wine"
# Each test process keeps its own runs, so no record of another is mistaken for its own.
RUNS_DIR = BENCH_DIR / "runs" / str(os.getpid())
# Given to every Windows program this test process starts, and inherited by
# what those start: a case ends exactly the programs of its own process.
STARTED_BY = f"VEMBRIO_STARTED_BY={os.getpid()}"

LAUNCHER = DIST_DIR / "Vembrio Studio.exe"
SETUP = DIST_DIR / "Vembrio Studio Setup.exe"
UNINSTALLER = DIST_DIR / "Uninstall Vembrio Studio.exe"
PYTHONW_STANDIN = STANDIN_DIR / "pythonw.exe"


def _project_version():
    """The one version of the product, as the build has it."""
    for line in (BUILD_DIR / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("VEMBRIO_VERSION:"):
            return line.split("=", 1)[1]
    raise AssertionError("no project version in the build's cache")


VERSION = _project_version()
# The version as Windows holds it, four numbers of 16 bits.
VERSION_NUMBERS = tuple(int(part) for part in (VERSION.split(".") + ["0"] * 3)[:4])

_run_numbers = itertools.count(1)

# How long an awaited event may take before a test fails: long enough for
# the whole suite run in parallel on two loaded cores, never waited for when
# the event comes.
TIME_LIMIT = 60


def new_run():
    """The number of a new run of this process, its folder made: the files of
    one run are named after it."""
    RUNS_DIR.mkdir(parents=True, exist_ok=True)
    return next(_run_numbers)


def display():
    return (BENCH_DIR / "display").read_text().strip()


# Paths. Windows paths in tests are real Windows paths (C:\Apps\...); the
# prefix maps C: to drive_c and Z: to the Unix root.

def unix_path(windows_path):
    drive, rest = windows_path[0].lower(), windows_path[3:]
    root = (PREFIX / "dosdevices" / f"{drive}:").resolve()
    return root.joinpath(*[part for part in rest.split("\\") if part])


def windows_path(path):
    path = Path(path).resolve()
    drive_c = (PREFIX / "drive_c").resolve()
    if path.is_relative_to(drive_c):
        return "C:\\" + "\\".join(path.relative_to(drive_c).parts)
    return "Z:" + str(path).replace("/", "\\")


def map_drive(letter, unix_folder):
    """Makes a drive letter that shows unix_folder as its root."""
    unix_folder.mkdir(parents=True, exist_ok=True)
    link = PREFIX / "dosdevices" / f"{letter.lower()}:"
    if link.is_symlink() or link.exists():
        link.unlink()
    link.symlink_to(unix_folder)
