"""What the bench holds now, to compare before and after a program ran: a
tree of files with their bytes and times, and a snapshot of the whole prefix
(files and registry)."""

import hashlib
import os

from .places import BENCH_DIR, PREFIX, RUNS_DIR, new_run, windows_path
from .programs import wine_step


def tree(root):
    """{path: (digest of its bytes or None for a folder, modification time)}
    of everything below root."""
    return {str(path.relative_to(root)): (hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else None,
                                          path.stat().st_mtime_ns)
            for path in root.rglob("*")}


def snapshot():
    """Every file and folder of drive C: and the home folder, and every key
    and value of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE\\Software. (Wine
    rewrites its display adapters and service counters under
    HKEY_LOCAL_MACHINE\\System whenever a program brings up the display, and
    keeps its own settings, volatile ones among them, under
    HKEY_CURRENT_USER\\Software\\Wine.)"""
    files = set()
    for top in (PREFIX / "drive_c", BENCH_DIR / "home"):
        for folder, folders, names in os.walk(top):
            files |= {os.path.relpath(os.path.join(folder, name), BENCH_DIR) for name in folders + names}
    entries = set()
    for root in ("HKCU", r"HKLM\Software"):
        exported = RUNS_DIR / f"{new_run()}.snapshot.reg"
        wine_step(f"reg export {root}", "reg", "export", root, windows_path(exported), "/y")
        key = None
        for line in exported.read_bytes().decode("utf-16").splitlines():
            if line.startswith("[HKEY_CURRENT_USER\\Software\\Wine"):
                key = None
            elif line.startswith("["):
                key = line
                entries.add(key)
            elif line.strip() and key is not None:
                entries.add(f"{key} {line}")
    return files, entries
