"""What a packager checks on the two executables, read off the built files."""

import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import bench

OBJDUMP = "x86_64-w64-mingw32-objdump"
PROGRAMS = {bench.LAUNCHER: {"KERNEL32.dll", "USER32.dll", "msvcrt.dll"},
            bench.UNINSTALLER: {"KERNEL32.dll", "USER32.dll", "msvcrt.dll", "SHELL32.dll", "ADVAPI32.dll"}}


def headers(program):
    return subprocess.run([OBJDUMP, "-p", str(program)], capture_output=True, text=True, check=True).stdout


class Images(unittest.TestCase):
    def test_windows_gui_programs_that_import_only_system_dlls(self):
        for program, dlls in PROGRAMS.items():
            with self.subTest(program=program.name):
                text = headers(program)
                self.assertIn("file format pei-x86-64", text)
                self.assertRegex(text, r"Subsystem\s+00000002\s+\(Windows GUI\)")
                self.assertEqual(set(re.findall(r"DLL Name: (\S+)", text)), dlls)
                for flag in ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT", "TERMINAL_SERVICE_AWARE"):
                    self.assertIn(flag, text)
                self.assertRegex(text, r"SizeOfStackReserve\s+0*1000000\n")
                self.assertRegex(text, r"SizeOfStackCommit\s+0*1000\n")

    def test_same_sources_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
            for build in (first, second):
                source = Path(build) / "source"
                shutil.copytree(bench.SOURCE_DIR, source, ignore=shutil.ignore_patterns("build", ".git", "__pycache__"))
                subprocess.run(["cmake", "-S", str(source), "-B", str(Path(build) / "out"),
                                "-DCMAKE_TOOLCHAIN_FILE=" + str(source / "cmake" / "mingw-w64-x86_64.cmake"),
                                "-DVEMBRIO_BUILD_TESTS=OFF"], check=True, capture_output=True)
                subprocess.run(["cmake", "--build", str(Path(build) / "out"), "-j4"], check=True, capture_output=True)
            for program in PROGRAMS:
                with self.subTest(program=program.name):
                    self.assertEqual((Path(first) / "out" / "dist" / program.name).read_bytes(),
                                     (Path(second) / "out" / "dist" / program.name).read_bytes())
                    self.assertEqual((Path(first) / "out" / "dist" / program.name).read_bytes(),
                                     program.read_bytes())


if __name__ == "__main__":
    unittest.main()
