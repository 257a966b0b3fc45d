"""What a packager checks on the two executables, read off the built files."""

import io
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pefile
from PIL import Image

import bench

ICON_DIR = bench.SOURCE_DIR / "resources" / "icon"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# Both bind user32, and the uninstaller shell32 and advapi32, from the system
# folder when they need them: nothing else is loaded before their own code.
PROGRAMS = {
    bench.LAUNCHER: {"description": "Vembrio Studio"},
    bench.UNINSTALLER: {"description": "Uninstall Vembrio Studio"},
}
IMPORTS = {"KERNEL32.dll", "msvcrt.dll"}
US_ENGLISH = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
XML_DECLARATION = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
# The fixed part's version, as two 32-bit halves.
VERSION_MS = bench.VERSION_NUMBERS[0] << 16 | bench.VERSION_NUMBERS[1]
VERSION_LS = bench.VERSION_NUMBERS[2] << 16 | bench.VERSION_NUMBERS[3]


def read_image(program):
    return pefile.PE(str(program))


def resources(image):
    """{(type, id): (language, bytes)} of every resource in the image."""
    found = {}
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = image.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                found[(kind.id, entry.id)] = (language.id, data)
    return found


def imported_dlls(image):
    return {entry.dll.decode() for entry in getattr(image, "DIRECTORY_ENTRY_IMPORT", [])}


def delay_loaded(image):
    """{DLL: [function]} of the delay-load descriptors in the image's data.

    GNU ld leaves the delay-import directory entry empty, so the descriptors
    are found where they are: 32 bytes whose first field is 1 (addresses are
    RVAs) and whose name, module handle, address table and name table all lie
    in the image.
    """
    found = {}
    for section in image.sections:
        data = section.get_data()
        for at in range(0, len(data) - 31, 4):
            attributes, name, module, iat, names = struct.unpack_from("<5I", data, at)
            if attributes != 1 or not all(image.get_section_by_rva(rva) for rva in (name, module, iat, names)):
                continue
            rva = section.VirtualAddress + at
            for entry in image.parse_delay_import_directory(rva, 32) or []:
                found[entry.dll.decode()] = [function.name.decode() for function in entry.imports]
    return found


def png_header(stream):
    """(width, height, bit depth, colour type) from a PNG stream's IHDR chunk."""
    if stream[:8] != b"\x89PNG\r\n\x1a\n" or stream[12:16] != b"IHDR":
        return None
    return struct.unpack(">IIBB", stream[16:26])


class ImageHeaders(bench.BenchCase):
    def test_64_bit_gui_programs_with_the_shipped_image_settings(self):
        for program in PROGRAMS:
            with self.subTest(program=program.name):
                image = read_image(program)
                header, optional = image.FILE_HEADER, image.OPTIONAL_HEADER
                self.assertEqual(header.Machine, 0x8664)
                self.assertEqual(optional.Magic, 0x20B)  # PE32+
                self.assertEqual(optional.Subsystem, 2)  # Windows GUI
                self.assertEqual((optional.MajorSubsystemVersion, optional.MinorSubsystemVersion), (6, 0))
                self.assertEqual((optional.MajorOperatingSystemVersion, optional.MinorOperatingSystemVersion), (6, 0))
                # High-entropy ASLR 0x20, dynamic base 0x40, NX 0x100, terminal-server aware 0x8000.
                self.assertEqual(optional.DllCharacteristics, 0x8160)
                self.assertEqual(header.Characteristics & 0x0001, 0, "relocations stripped")
                relocations = optional.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
                self.assertGreater(relocations.Size, 0)
                exports = optional.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]]
                self.assertEqual((exports.VirtualAddress, exports.Size), (0, 0))
                self.assertEqual((optional.SizeOfStackReserve, optional.SizeOfStackCommit), (0x1000000, 0x1000))

    def test_only_system_dlls_are_imported(self):
        for program in PROGRAMS:
            with self.subTest(program=program.name):
                image = read_image(program)
                self.assertEqual(imported_dlls(image), IMPORTS)
                self.assertEqual(delay_loaded(image), {})


    def test_each_program_with_its_icon_fits_in_64_kib(self):
        for program in PROGRAMS:
            with self.subTest(program=program.name):
                self.assertLessEqual(program.stat().st_size, 64 * 1024)


class Resources(bench.BenchCase):
    def test_exactly_the_icon_group_manifest_and_version_in_us_english(self):
        expected = {(RT_ICON, i) for i in range(1, 8)} | {(RT_GROUP_ICON, 1), (RT_MANIFEST, 1), (RT_VERSION, 1)}
        for program in PROGRAMS:
            with self.subTest(program=program.name):
                found = resources(read_image(program))
                self.assertEqual(set(found), expected)
                self.assertEqual({language for language, _ in found.values()}, {US_ENGLISH})

    def test_icon_group_of_seven_png_images(self):
        for program in PROGRAMS:
            with self.subTest(program=program.name):
                found = resources(read_image(program))
                group = found[(RT_GROUP_ICON, 1)][1]
                self.assertEqual(struct.unpack("<HHH", group[:6]), (0, 1, 7))
                self.assertEqual(len(group), 6 + 14 * 7)
                for i, size in enumerate(ICON_SIZES):
                    icon_id = i + 1
                    image = found[(RT_ICON, icon_id)][1]
                    # width, height (256 as 0), colours, reserved, planes, bits, bytes, id
                    self.assertEqual(struct.unpack("<BBBBHHIH", group[6 + 14 * i:20 + 14 * i]),
                                     (size % 256, size % 256, 0, 0, 1, 32, len(image), icon_id))
                    self.assertEqual(png_header(image), (size, size, 8, 6), f"icon {icon_id}")  # 8-bit RGBA
                    # The whole stream decodes, not just its header.
                    with Image.open(io.BytesIO(image)) as decoded:
                        decoded.load()
                        self.assertEqual((decoded.format, decoded.size, decoded.mode), ("PNG", (size, size), "RGBA"))
                    self.assertEqual(image, (ICON_DIR / f"vembrio-studio-{size}.png").read_bytes())

    def test_manifest(self):
        manifests = [resources(read_image(program))[(RT_MANIFEST, 1)][1] for program in PROGRAMS]
        self.assertEqual(manifests[0], manifests[1])
        text = manifests[0]
        self.assertTrue(text.startswith(XML_DECLARATION + b"\n"), text[:80])
        v1, v3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
        root = ElementTree.fromstring(text)
        self.assertEqual((root.tag, root.attrib), (v1 + "assembly", {"manifestVersion": "1.0"}))
        self.assertEqual([child.tag for child in root], [v1 + "assemblyIdentity", v3 + "trustInfo",
                                                          "{urn:schemas-microsoft-com:compatibility.v1}compatibility",
                                                          v1 + "dependency", v3 + "application"])
        self.assertEqual(root.find(v1 + "assemblyIdentity").attrib,
                         {"type": "win32", "name": "Vembrio.Studio", "version": ".".join(map(str, bench.VERSION_NUMBERS))})
        level = root.find(f"{v3}trustInfo/{v3}security/{v3}requestedPrivileges/{v3}requestedExecutionLevel")
        self.assertEqual(level.attrib, {"level": "asInvoker", "uiAccess": "false"})
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        supported = root.findall(f"{compatibility}compatibility/{compatibility}application/{compatibility}supportedOS")
        self.assertEqual([os.attrib for os in supported], [{"Id": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}])
        controls = root.findall(f"{v1}dependency/{v1}dependentAssembly/{v1}assemblyIdentity")
        self.assertEqual([c.attrib for c in controls],
                         [{"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
                           "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"}])
        settings = root.find(f"{v3}application/{v3}windowsSettings")
        self.assertEqual([(setting.tag, setting.text) for setting in settings],
                         [("{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware", "true/pm"),
                          ("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness", "PerMonitorV2")])

    def test_version_resource(self):
        for program, expected in PROGRAMS.items():
            with self.subTest(program=program.name):
                image = read_image(program)
                fixed = image.VS_FIXEDFILEINFO[0]
                self.assertEqual(
                    (fixed.Signature, fixed.FileVersionMS, fixed.FileVersionLS, fixed.ProductVersionMS,
                     fixed.ProductVersionLS, fixed.FileFlagsMask, fixed.FileFlags, fixed.FileOS, fixed.FileType,
                     fixed.FileSubtype, fixed.FileDateMS, fixed.FileDateLS),
                    (0xFEEF04BD, VERSION_MS, VERSION_LS, VERSION_MS, VERSION_LS, 0, 0, 0x40004, 1, 0, 0, 0))
                blocks = {block.Key: block for block in image.FileInfo[0]}
                self.assertEqual(list(blocks), [b"StringFileInfo", b"VarFileInfo"])
                tables = blocks[b"StringFileInfo"].StringTable
                self.assertEqual([table.LangID for table in tables], [b"040904B0"])
                self.assertEqual(list(tables[0].entries.items()), [
                    (b"CompanyName", b"Vembrio Studio"),
                    (b"FileDescription", expected["description"].encode()),
                    (b"FileVersion", bench.VERSION.encode()),
                    (b"ProductName", b"Vembrio Studio"),
                    (b"ProductVersion", bench.VERSION.encode()),
                    (b"OriginalFilename", program.name.encode()),
                ])
                self.assertEqual([var.entry for var in blocks[b"VarFileInfo"].Var], [{b"Translation": "0x0409 0x04b0"}])

    def test_as_windows_reads_them(self):
        for program, expected in PROGRAMS.items():
            with self.subTest(program=program.name):
                lines, _, manifest = "\n".join(bench.probe("resources", bench.windows_path(program))).partition(
                    "\nmanifest:\n")
                lines = lines.splitlines()
                self.assertEqual(lines[:8], [
                    f"fixed={VERSION_MS:08x} {VERSION_LS:08x} {VERSION_MS:08x} {VERSION_LS:08x} 0 0 40004 1 0 0 0",
                    "translation=0409 04b0 (4 bytes)",
                    "CompanyName=Vembrio Studio",
                    f"FileDescription={expected['description']}",
                    f"FileVersion={bench.VERSION}",
                    "ProductName=Vembrio Studio",
                    f"ProductVersion={bench.VERSION}",
                    f"OriginalFilename={program.name}",
                ])
                # id, group width and height, planes, bits, PNG width, bytes
                icons = [line.split("=")[1].split() for line in lines[8:]]
                self.assertEqual([icon[:6] for icon in icons],
                                 [[str(i + 1), str(side % 256), str(side % 256), "1", "32", str(side)]
                                  for i, side in enumerate(ICON_SIZES)])
                self.assertEqual(manifest.encode().rstrip(),
                                 resources(read_image(program))[(RT_MANIFEST, 1)][1].rstrip())


class Installer(bench.BenchCase):
    def test_64_bit_per_user_installer_with_icon_and_version(self):
        image = read_image(bench.SETUP)
        self.assertEqual(image.FILE_HEADER.Machine, 0x8664)
        self.assertEqual(image.OPTIONAL_HEADER.Magic, 0x20B)  # PE32+
        found = resources(image)
        manifest = ElementTree.fromstring(found[(RT_MANIFEST, 1)][1])
        v1 = "{urn:schemas-microsoft-com:asm.v1}"
        v3, compatibility = "{urn:schemas-microsoft-com:asm.v3}", "{urn:schemas-microsoft-com:compatibility.v1}"
        level = manifest.find(f"{v3}trustInfo/{v3}security/{v3}requestedPrivileges/{v3}requestedExecutionLevel")
        self.assertEqual(level.attrib["level"], "asInvoker")
        supported = manifest.findall(f"{compatibility}compatibility/{compatibility}application/{compatibility}supportedOS")
        self.assertEqual([os.attrib for os in supported], [{"Id": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}])
        strings = dict(image.FileInfo[0][0].StringTable[0].entries.items())
        self.assertEqual((strings[b"ProductName"], strings[b"ProductVersion"]), (b"Vembrio Studio", bench.VERSION.encode()))
        # The publisher's, as the build sets it.
        self.assertEqual((strings[b"CompanyName"], strings[b"LegalCopyright"]),
                         (b"Vembrio Studio", b"Copyright Vembrio Studio"))
        # Common controls 6 from the side-by-side store, never a comctl32.dll
        # found beside the installer; sharp on high-DPI screens.
        controls = manifest.findall(f"{v1}dependency/{v1}dependentAssembly/{v1}assemblyIdentity")
        self.assertEqual([(c.attrib["name"], c.attrib["version"], c.attrib["publicKeyToken"]) for c in controls],
                         [("Microsoft.Windows.Common-Controls", "6.0.0.0", "6595b64144ccf1df")])
        awareness = manifest.find(f"{v3}application/{v3}windowsSettings/"
                                  "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")
        self.assertEqual(awareness.text, "PerMonitorV2,System")
        # The product's description, as the version resource gives it; the
        # blanks that keep makensis's length lie between the elements.
        self.assertEqual((manifest.find(f"{v1}description").text, manifest.find(f"{v1}description").tail.strip()),
                         ("Vembrio Studio Setup", ""))
        self.assertEqual(strings[b"FileDescription"], b"Vembrio Studio Setup")
        # The product's icon: the largest image NSIS keeps is one of ours.
        icons = [data for (kind, _), (_, data) in found.items() if kind == RT_ICON]
        ours = [(ICON_DIR / f"vembrio-studio-{size}.png").read_bytes() for size in ICON_SIZES]
        self.assertTrue(icons and all(icon in ours for icon in icons), "the installer's icon is not the product's")


    def test_a_header_without_the_manifest_makensis_writes_is_refused_unchanged(self):
        # The launcher's manifest has no description to set.
        with tempfile.TemporaryDirectory() as folder:
            header = Path(folder) / "header"
            header.write_bytes(bench.LAUNCHER.read_bytes())
            refused = subprocess.run([sys.executable, str(bench.SOURCE_DIR / "installer" / "set_manifest_description.py"),
                                      str(header), "Vembrio Studio Setup"], capture_output=True, text=True)
            self.assertEqual((refused.returncode, refused.stdout, refused.stderr),
                             (1, "", "set_manifest_description.py: the manifest has 0 descriptions, not one\n"))
            self.assertEqual(header.read_bytes(), bench.LAUNCHER.read_bytes())

    def test_a_fault_in_the_header_or_the_description_is_refused_in_one_line_and_nothing_changes(self):
        tool = str(bench.SOURCE_DIR / "installer" / "set_manifest_description.py")
        setup = bench.SETUP.read_bytes()
        with tempfile.TemporaryDirectory() as folder:
            header = Path(folder) / "header"
            header.write_bytes(setup)
            cases = [
                (Path(folder) / "missing", "Vembrio Studio Setup",
                 f"{folder}/missing cannot be read and written: No such file or directory"),
                (Path(folder), "Vembrio Studio Setup", f"{folder} is a folder, not a header"),
                (header, "", "the description is empty"),
                (header, "Vembrio\nStudio", "the description holds a control character or a line break"),
                (header, "Vembrio\x07Studio", "the description holds a control character or a line break"),
                (header, "Vembrio]]>Studio", "the description holds <, & or ]]>"),
                (header, "Vembrio & Studio", "the description holds <, & or ]]>"),
            ]
            for path, description, reason in cases:
                with self.subTest(path=path.name, description=description):
                    refused = subprocess.run([sys.executable, tool, str(path), description],
                                             capture_output=True, text=True)
                    self.assertEqual((refused.returncode, refused.stdout, refused.stderr),
                                     (1, "", f"set_manifest_description.py: {reason}\n"))
                    self.assertEqual(header.read_bytes(), setup)


class IconSource(bench.BenchCase):
    def test_committed_icon_is_what_its_script_draws(self):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([sys.executable, str(bench.SOURCE_DIR / "resources" / "make_icon.py"), folder], check=True)
            drawn = sorted(path.name for path in Path(folder).iterdir())
            self.assertEqual(drawn, sorted(path.name for path in ICON_DIR.iterdir()))
            for name in drawn:
                with self.subTest(file=name):
                    self.assertEqual((Path(folder) / name).read_bytes(), (ICON_DIR / name).read_bytes())


if __name__ == "__main__":
    unittest.main()
