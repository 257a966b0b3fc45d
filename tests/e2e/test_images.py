"""What a packager checks on the two executables, read off the built files."""

import re
import shutil
import xml.etree.ElementTree as ElementTree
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

    def test_version_icon_and_manifest_as_windows_reads_them(self):
        descriptions = {bench.LAUNCHER: "Vembrio Studio", bench.UNINSTALLER: "Uninstall Vembrio Studio"}
        for program, description in descriptions.items():
            with self.subTest(program=program.name):
                lines, _, manifest = "\n".join(bench.probe("resources", bench.windows_path(program))).partition(
                    "\nmanifest:\n")
                lines = lines.splitlines()
                self.assertEqual(lines[:8], [
                    "fixed=00000019 00000000 00000019 00000000 0 0 40004 1 0 0 0",
                    "translation=0409 04b0 (4 bytes)",
                    "CompanyName=Vembrio Studio",
                    f"FileDescription={description}",
                    "FileVersion=0.25.0",
                    "ProductName=Vembrio Studio",
                    "ProductVersion=0.25.0",
                    f"OriginalFilename={program.name}",
                ])
                # id, group width and height, planes, bits, PNG width, bytes
                icons = [line.split("=")[1].split() for line in lines[8:]]
                self.assertEqual([icon[:6] for icon in icons],
                                 [[str(i + 1), str(side % 256), str(side % 256), "1", "32", str(side)]
                                  for i, side in enumerate((16, 24, 32, 48, 64, 128, 256))])
                self.check_manifest(manifest)

    def check_manifest(self, text):
        v1, v3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
        root = ElementTree.fromstring(text.encode())
        self.assertEqual((root.tag, root.get("manifestVersion")), (v1 + "assembly", "1.0"))
        identity = root.find(v1 + "assemblyIdentity")
        self.assertEqual((identity.get("type"), identity.get("name"), identity.get("version")),
                         ("win32", "Vembrio.Studio", "0.25.0.0"))
        level = root.find(f"{v3}trustInfo/{v3}security/{v3}requestedPrivileges/{v3}requestedExecutionLevel")
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        self.assertEqual([os.get("Id") for os in root.iter(compatibility + "supportedOS")],
                         ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"])
        controls = root.find(f"{v1}dependency/{v1}dependentAssembly/{v1}assemblyIdentity")
        self.assertEqual(controls.attrib, {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                                           "version": "6.0.0.0", "processorArchitecture": "*",
                                           "publicKeyToken": "6595b64144ccf1df", "language": "*"})
        settings = root.find(f"{v3}application/{v3}windowsSettings")
        self.assertEqual(settings.find("{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware").text,
                         "true/pm")
        self.assertEqual(settings.find("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness").text,
                         "PerMonitorV2")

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
