"""The payload made from CPython's embeddable package, the application and
its wheels: what it holds, every refusal, the same bytes from the same
inputs, and a proof with this machine's CPython that its ._pth starts the
package and nothing else."""

import hashlib
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

import bench

ASSEMBLE = bench.SOURCE_DIR / "payload" / "assemble_payload.py"
MAKE_EMBEDDABLE = bench.SOURCE_DIR / "tests" / "standins" / "make_embeddable.py"
INPUTS = bench.BUILD_DIR / "standin-inputs"
EMBEDDABLE = INPUTS / "python-3.13.0-embed-amd64.zip"
WHEELS = INPUTS / "wheels"
APPLICATION = bench.SOURCE_DIR / "tests" / "standins" / "payload" / "vembrio"
PAYLOAD = bench.STANDIN_PAYLOAD
PTH = ("python313.zip\r\n.\r\n\r\n# Uncomment to run site.main() automatically\r\n"
       "..\r\nLib\\site-packages\r\nimport site\r\n")
# Debian's own Python, which has Debian's installer and packaging.
PYTHON = "/usr/bin/python3"


def assemble(*arguments):
    return subprocess.run([PYTHON, str(ASSEMBLE), *[str(argument) for argument in arguments]],
                          capture_output=True, text=True, timeout=120)


def digests(root):
    return {str(path.relative_to(root)): hashlib.sha256(path.read_bytes()).hexdigest()
            for path in sorted(root.rglob("*")) if path.is_file()}


def rewrite_zip(source, target, replace=None, leave_out=()):
    """A copy of a zip with some entries replaced or left out."""
    replace = replace or {}
    with zipfile.ZipFile(source) as original, zipfile.ZipFile(target, "w") as copy:
        for info in original.infolist():
            if info.filename not in leave_out:
                copy.writestr(info, replace.get(info.filename, original.read(info.filename)))
        for name, data in replace.items():
            if name not in original.namelist():
                copy.writestr(name, data)


def pe_with(image, machine=None, subsystem=None):
    """The image with another machine or subsystem in its headers."""
    image = bytearray(image)
    header = int.from_bytes(image[0x3C:0x40], "little")
    if machine is not None:
        image[header + 4:header + 6] = machine.to_bytes(2, "little")
    if subsystem is not None:
        image[header + 24 + 68:header + 24 + 70] = subsystem.to_bytes(2, "little")
    return bytes(image)


def wheel(folder, file_name, files):
    """A wheel of that file name with those files, its metadata and RECORD."""
    name, version = file_name.split("-")[:2]
    dist_info = f"{name}-{version}.dist-info"
    files = {**files, f"{dist_info}/METADATA": f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\n",
             f"{dist_info}/WHEEL": "Wheel-Version: 1.0\nRoot-Is-Purelib: true\nTag: py3-none-any\n"}
    record = "".join(f"{path},,\n" for path in [*files, f"{dist_info}/RECORD"])
    with zipfile.ZipFile(folder / file_name, "w") as archive:
        for path, data in {**files, f"{dist_info}/RECORD": record}.items():
            archive.writestr(path, data)
    return folder / file_name


class Payload(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)

    def test_assembled_payload_holds_the_runtime_the_wheels_and_the_application(self):
        with zipfile.ZipFile(EMBEDDABLE) as archive:
            runtime = {name: hashlib.sha256(archive.read(name)).hexdigest() for name in archive.namelist()}
        found = digests(PAYLOAD / "runtime")
        runtime.pop("python313._pth")
        self.assertEqual({name: digest for name, digest in found.items() if name in runtime}, runtime)
        self.assertEqual((PAYLOAD / "runtime" / "python313._pth").read_bytes().decode(), PTH)
        site_packages = PAYLOAD / "runtime" / "Lib" / "site-packages"
        self.assertEqual(sorted(path.name for path in site_packages.iterdir()), [
            "albumkit", "albumkit-1.0.dist-info", "albumkit.pth", "albumkit_plugins", "pixelcore",
            "pixelcore-2.0.dist-info"])
        for dist_info in ("albumkit-1.0.dist-info", "pixelcore-2.0.dist-info"):
            record = (site_packages / dist_info / "RECORD").read_text()
            self.assertIn(f"{dist_info}/RECORD,,", record)
            self.assertEqual((site_packages / dist_info / "INSTALLER").read_text(), "Vembrio Studio payload\n")
        self.assertIn("albumkit/__init__.py,sha256=", (site_packages / "albumkit-1.0.dist-info" / "RECORD").read_text())
        # Entry points get no launchers; nothing compiled.
        self.assertFalse((PAYLOAD / "runtime" / "Scripts").exists())
        compiled = [path for path in PAYLOAD.rglob("*") if path.suffix == ".pyc" or path.name == "__pycache__"]
        self.assertEqual(compiled, [])
        self.assertEqual(digests(PAYLOAD / "vembrio"), digests(APPLICATION))
        self.assertEqual(sorted(path.name for path in PAYLOAD.iterdir()), ["runtime", "vembrio"])

    def test_application_folder_without_what_python_and_version_control_write(self):
        application = self.folder / "app"
        for name in ("__init__.py", "__main__.py", "ui/window.py", "ui/icons/album.png",
                     "__pycache__/x.cpython-313.pyc",
                     "ui/__pycache__/window.cpython-313.pyc", "old.pyc", ".git/HEAD", ".gitignore", "ui/.svn/entries"):
            (application / name).parent.mkdir(parents=True, exist_ok=True)
            (application / name).write_text(name)
        result = assemble(EMBEDDABLE, application, self.folder / "payload")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(digests(self.folder / "payload" / "vembrio")),
                         ["__init__.py", "__main__.py", "ui/icons/album.png", "ui/window.py"])
        # Without wheels, no site-packages line.
        self.assertNotIn("site-packages", (self.folder / "payload" / "runtime" / "python313._pth").read_text())

    def test_same_inputs_give_the_same_bytes_in_another_folder(self):
        copies = self.folder / "inputs"
        shutil.copytree(INPUTS, copies)
        shutil.copytree(APPLICATION, copies / "vembrio")
        result = assemble(copies / EMBEDDABLE.name, copies / "vembrio", copies / "wheels", self.folder / "elsewhere")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(digests(self.folder / "elsewhere"), digests(PAYLOAD))

    def test_what_cannot_start_is_refused_in_one_line_and_nothing_is_written(self):
        with zipfile.ZipFile(EMBEDDABLE) as archive:
            pythonw = archive.read("pythonw.exe")
        application = self.folder / "app"
        (application).mkdir()
        (application / "__init__.py").write_text("")
        (application / "__main__.py").write_text("")
        no_main = self.folder / "no-main"
        no_main.mkdir()
        (no_main / "__init__.py").write_text("")

        def embeddable(name, **changes):
            path = self.folder / f"{name}.zip"
            rewrite_zip(EMBEDDABLE, path, **changes)
            return path

        def wheels(name, *files):
            folder = self.folder / name
            folder.mkdir()
            for file_name, contents in files:
                wheel(folder, file_name, contents)
            return folder

        module = {"tool/__init__.py": ""}
        # (the case, the inputs, the file named, the reason)
        cases = [
            ("no pythonw.exe", (embeddable("no-pythonw", leave_out=["pythonw.exe"]), application), "no-pythonw.zip",
             "no pythonw.exe at its top"),
            ("no DLL", (embeddable("no-dll", leave_out=["python313.dll"]), application), "no-dll.zip",
             "no python3XY.dll at its top: not CPython's embeddable package"),
            ("no ._pth", (embeddable("no-pth", leave_out=["python313._pth"]), application), "no-pth.zip",
             "no python313._pth at its top"),
            ("32-bit", (embeddable("x86", replace={"pythonw.exe": pe_with(pythonw, machine=0x14C)}), application),
             "x86.zip", "its pythonw.exe is not a 64-bit (AMD64) program (machine 0x014c)"),
            ("console", (embeddable("console", replace={"pythonw.exe": pe_with(pythonw, subsystem=3)}), application),
             "console.zip", "its pythonw.exe is not a Windows GUI program (subsystem 3)"),
            ("not a program", (embeddable("text", replace={"pythonw.exe": b"text"}), application), "text.zip",
             "its pythonw.exe is not a Windows program"),
            ("no __main__.py", (EMBEDDABLE, no_main), "no-main",
             "no __main__.py: not a package that runs with -m vembrio"),
        ]
        for tag in ("cp311-cp311-win_amd64", "cp313-cp313-win32", "py3-none-manylinux_2_17_x86_64",
                    "py3-none-macosx_11_0_arm64", "cp314-abi3-win_amd64"):
            name = f"tool-1.0-{tag}.whl"
            cases.append((tag, (EMBEDDABLE, application, wheels(tag, (name, module))), name,
                          f"its tags ({', '.join(sorted(tag_ for tag_ in expand(tag)))}) do not load in this runtime"))
        cases += [
            ("two of one project", (EMBEDDABLE, application, wheels("two", ("Tool-1.0-py3-none-any.whl", module),
                                                                      ("tool-2.0-py3-none-any.whl", module))),
             "tool-2.0-py3-none-any.whl", "a second wheel of tool, beside Tool-1.0-py3-none-any.whl"),
            ("a top-level vembrio", (EMBEDDABLE, application, wheels("vembrio", ("rival-1.0-py3-none-any.whl",
                                                                                 {"vembrio/__init__.py": ""}))),
             "rival-1.0-py3-none-any.whl", "it brings a top-level vembrio, which is the application's"),
            ("another wheel's file", (EMBEDDABLE, application, wheels("over", ("a-1.0-py3-none-any.whl", module),
                                                                       ("b-1.0-py3-none-any.whl", module))),
             "b-1.0-py3-none-any.whl", "it would write over runtime/Lib/site-packages/tool/__init__.py"),
            ("the runtime's file", (EMBEDDABLE, application, wheels("runtime", ("c-1.0-py3-none-any.whl", {
                "c-1.0.data/data/python313.dll": "not the runtime's"}))),
             "c-1.0-py3-none-any.whl", "it would write over runtime/python313.dll"),
        ]
        for case, inputs, named, reason in cases:
            with self.subTest(case=case):
                payload = self.folder / "payload"
                result = assemble(*inputs, payload)
                self.assertEqual(result.returncode, 1, result.stderr)
                [line] = result.stderr.splitlines()
                self.assertRegex(line, r"^The payload cannot be made: \S")
                self.assertTrue(line.endswith(f"{named}: {reason}"), line)
                self.assertFalse(payload.exists())
                self.assertEqual(sorted(path.name for path in self.folder.glob("payload*")), [])

    def test_wheels_the_runtime_loads(self):
        module = {"tool/__init__.py": ""}
        for tag in ("py3-none-any", "py313-none-any", "cp313-cp313-win_amd64", "cp38-abi3-win_amd64",
                    "cp313-abi3-win_amd64", "cp313-none-win_amd64", "py3-none-win_amd64"):
            with self.subTest(tag=tag):
                folder = self.folder / tag
                folder.mkdir()
                wheel(folder, f"tool-1.0-{tag}.whl", module)
                result = assemble("--check", EMBEDDABLE, APPLICATION, folder)
                self.assertEqual(result.returncode, 0, result.stderr)


def expand(tag):
    from packaging.tags import parse_tag  # Debian's python3-packaging
    return {str(parsed) for parsed in parse_tag(tag)}


class StartsThePackage(unittest.TestCase):
    """The ._pth as the assembly wrote it, read by this machine's CPython,
    whose path reading (Modules/getpath.py) is the same on Windows since
    3.11: it stands in for the embeddable package's interpreter under the
    name the ._pth goes with (python313 for python313._pth), with a zip of
    this machine's standard library as python313.zip. Two things are
    translated, no more: the ._pth's path separator (Lib\\site-packages
    becomes Lib/site-packages here, as Windows reads a backslash), and the
    folder whose .pth files site reads (see below)."""

    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp())
        minor = debian_minor()
        cls.python = Path(f"/usr/bin/python3.{minor}")
        application = cls.folder / "app"
        application.mkdir()
        (application / "__init__.py").write_text("")
        (application / "__main__.py").write_text(
            "import os.path, albumkit, tools, vembrio\n"
            "for module in (vembrio, albumkit, tools):\n"
            "    print(module.__name__, os.path.realpath(module.__file__))\n")
        cls.payload = cls.folder / "Vembrio Studio"
        result = assemble(EMBEDDABLE, application, WHEELS, cls.payload)
        assert result.returncode == 0, result.stderr
        runtime = cls.payload / "runtime"
        # This machine's interpreter and standard library in the runtime's place.
        (runtime / "python313").write_bytes(cls.python.read_bytes())
        (runtime / "python313").chmod(0o755)
        library = Path(f"/usr/lib/python3.{minor}")
        with zipfile.ZipFile(runtime / "python313.zip", "w") as archive:
            for path in sorted(library.rglob("*.py")):
                relative = path.relative_to(library)
                if relative.parts[0] in ("test", "site-packages", "dist-packages", "idlelib", "tkinter", "lib2to3"):
                    continue
                archive.write(path, str(relative))
        pth = runtime / "python313._pth"
        pth.write_bytes(pth.read_bytes().replace(b"\\", b"/"))
        # Windows' site reads the .pth files of <prefix>\Lib\site-packages;
        # Debian's those of <prefix>/lib/python3/dist-packages: a link there
        # gives it the same folder.
        (runtime / "lib" / "python3").mkdir(parents=True)
        (runtime / "lib" / "python3" / "dist-packages").symlink_to(runtime / "Lib" / "site-packages")
        # False packages where the user's environment and user site point.
        cls.home = cls.folder / "home"
        for false in (cls.folder / "python-path" / "vembrio",
                      cls.home / ".local" / "lib" / f"python3.{minor}" / "site-packages" / "vembrio"):
            false.mkdir(parents=True)
            (false / "__init__.py").write_text("")
            (false / "__main__.py").write_text("print('the false vembrio')\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def start(self):
        environment = {"PATH": "/usr/bin:/bin", "HOME": str(self.home),
                       "PYTHONPATH": str(self.folder / "python-path"), "PYTHONUSERBASE": str(self.home / ".local")}
        return subprocess.run([str(self.payload / "runtime" / "python313"), "-I", "-m", "vembrio"], cwd=self.payload,
                              env=environment, capture_output=True, text=True, timeout=60)

    def test_the_package_and_the_wheels_load_from_the_payload(self):
        result = self.start()
        self.assertEqual(result.returncode, 0, result.stderr)
        site_packages = self.payload / "runtime" / "Lib" / "site-packages"
        self.assertEqual(result.stdout.splitlines(), [
            f"vembrio {self.payload / 'vembrio' / '__init__.py'}",
            f"albumkit {site_packages / 'albumkit' / '__init__.py'}",
            f"tools {site_packages / 'albumkit_plugins' / 'tools.py'}"])

    def test_without_the_install_folder_line_the_package_is_not_found(self):
        pth = self.payload / "runtime" / "python313._pth"
        kept = pth.read_bytes()
        self.addCleanup(pth.write_bytes, kept)
        pth.write_bytes(kept.replace(b"..\r\n", b""))
        result = self.start()
        self.assertEqual(result.returncode, 1)
        self.assertIn("No module named vembrio", result.stderr)
        self.assertNotIn("the false vembrio", result.stdout)


def debian_minor():
    """The minor version of Debian's own python3."""
    return int(subprocess.run([PYTHON, "-c", "import sys; print(sys.version_info.minor)"], capture_output=True,
                              text=True, check=True).stdout)


if __name__ == "__main__":
    unittest.main()
