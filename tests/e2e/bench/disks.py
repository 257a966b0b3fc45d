"""A small disk that fills up: a tmpfs (which needs root) shown as drive S:."""

import os
import subprocess

from .places import BENCH_DIR, map_drive


def small_disk(test, read_only=False):
    """Drive S:, a disk of 1 MiB (a tmpfs, which needs root); read-only, one
    that nobody can write to, root included."""
    if os.geteuid() != 0:
        test.skipTest("a small disk is a tmpfs mount, which needs root")
    disk = BENCH_DIR / "small-disk"
    disk.mkdir(exist_ok=True)
    options = "size=1m,ro" if read_only else "size=1m"
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(disk)], check=True)
    test.addCleanup(subprocess.run, ["umount", "-l", str(disk)])
    map_drive("s", disk)
    return disk


def fill_disk(disk, room_left=40 * 1024):
    """Leaves less room than a new version needs."""
    room = os.statvfs(disk)
    (disk / "filler").write_bytes(bytes(room.f_bavail * room.f_frsize - room_left))
