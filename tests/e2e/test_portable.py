"""The portable archive as a user gets it: what it holds, and the launcher
started from a copy unpacked wherever the user likes, under Wine."""

import shutil
import subprocess
import unittest
import zipfile

import bench
from bench import Started, answer_box, unix_path, wait_for_box, wait_for_record
from bench.state import snapshot, tree

ARCHIVE = bench.DIST_DIR / f"Vembrio Studio-{bench.VERSION}-portable.zip"
PAYLOAD = bench.STANDIN_PAYLOAD


def expected_entries():
    """{name in the archive: the file it must equal, or None for a folder}."""
    entries = {"Vembrio Studio/": None, "Vembrio Studio/Vembrio Studio.exe": bench.LAUNCHER}
    for path in sorted(PAYLOAD.rglob("*")):
        name = "Vembrio Studio/" + path.relative_to(PAYLOAD).as_posix()
        entries[name + "/" if path.is_dir() else name] = None if path.is_dir() else path
    return entries


def unpack(folder):
    """The archive unpacked by Debian's unzip into the Unix folder."""
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run(["unzip", "-q", str(ARCHIVE), "-d", str(folder)], check=True, timeout=60)


class Portable(bench.BenchCase):
    def test_archive_holds_the_launcher_and_the_payload_in_one_folder(self):
        with zipfile.ZipFile(ARCHIVE) as archive:
            self.assertEqual(sorted(archive.namelist()), sorted(expected_entries()))
            for name, source in expected_entries().items():
                if source is not None:
                    self.assertEqual(archive.read(name), source.read_bytes(), name)

    def test_unpacked_copy_starts_the_application_and_writes_nothing_elsewhere(self):
        second_disk = bench.BENCH_DIR / "portable-disk"
        bench.map_drive("p", second_disk)
        self.addCleanup(shutil.rmtree, second_disk, ignore_errors=True)
        for parent in ("C:\\Users Portable\\Zo\u00eb's Apps", "P:\\Tragbare Programme \u00fc"):
            with self.subTest(parent=parent):
                folder = parent + "\\Vembrio Studio"
                unpack(unix_path(parent))
                self.addCleanup(shutil.rmtree, unix_path(parent), ignore_errors=True)
                before = snapshot(), tree(second_disk)

                launcher = folder + "\\Vembrio Studio.exe"
                started = Started(launcher, f'"{launcher}" --open "summer album.vembrio"')
                self.assertEqual(started.wait(), 0)
                record = wait_for_record(started)
                self.assertEqual(record.command_line,
                                 f'"{folder}\\runtime\\pythonw.exe" -I -m vembrio --open "summer album.vembrio"')
                self.assertEqual(record.current_folder, folder)
                self.assertEqual((snapshot(), tree(second_disk)), before)

    def test_uninstaller_put_into_an_unpacked_copy_keeps_the_users_files(self):
        # A portable copy has no setup's record: its launcher, runtime\ and
        # vembrio\ are the product's, and the uninstaller put in beside them.
        parent = "C:\\Users Portable\\Unpacked"
        folder = parent + "\\Vembrio Studio"
        unpack(unix_path(parent))
        self.addCleanup(shutil.rmtree, unix_path(parent), ignore_errors=True)
        root = unix_path(folder)
        shutil.copy(bench.UNINSTALLER, root)
        (root / "my album.vembrio").write_bytes(b"an album saved into the portable copy")

        uninstaller = folder + "\\Uninstall Vembrio Studio.exe"
        started = Started(uninstaller, f'"{uninstaller}"')
        answer_box(wait_for_box("Uninstall Vembrio Studio", started), "y")
        answer_box(wait_for_box("Uninstall Vembrio Studio", started), "Return")
        self.assertEqual(started.wait(), 0)
        bench.wait_for_own_commands()
        # The record the setup's removal leaves once it has ended: a later
        # install into the folder takes the album in.
        self.assertEqual(sorted(path.name for path in root.iterdir()),
                         ["Installed by Vembrio Studio Setup.txt", "my album.vembrio"])
        self.assertEqual((root / "Installed by Vembrio Studio Setup.txt").read_bytes(),
                         b"Vembrio Studio Setup removed Vembrio Studio from this folder. Everything else here is yours.\r\n")
        self.assertEqual((root / "my album.vembrio").read_bytes(), b"an album saved into the portable copy")


if __name__ == "__main__":
    unittest.main()
