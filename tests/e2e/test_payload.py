"""The payload made from CPython's embeddable package, the application and
its wheels: what it holds, every refusal, the same bytes from the same
inputs, and a proof with this machine's CPython that its ._pth starts the
package and nothing else."""

import base64
import hashlib
import os
import re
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
       "Lib\\site-packages\r\n..\r\nimport site\r\n")
# Real wheels, as Debian's python3-pip-whl and python3-setuptools-whl ship them.
DEBIAN_WHEELS = sorted(Path("/usr/share/python-wheels").glob("pip-*.whl")) + \
    sorted(Path("/usr/share/python-wheels").glob("setuptools-*.whl"))
# Debian's own Python, which has Debian's installer and packaging.
PYTHON = "/usr/bin/python3"


def assemble(*inputs, output=None, check=False):
    arguments = (["--check"] if check else []) + [str(given) for given in inputs] + \
        (["--output", str(output)] if output else [])
    return subprocess.run([PYTHON, str(ASSEMBLE), *arguments], capture_output=True, text=True, timeout=120)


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


def record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def wheel(folder, file_name, files, metadata="", record=None, dist_info=True, named=None, project=None):
    """A wheel of that file name with those files, its metadata (with the
    lines given) and a RECORD of their hashes; `record` changes the RECORD's
    lines; without `dist_info`, the files alone; `named` is the file name
    its .dist-info and METADATA go with, if another; `project` the Name
    METADATA gives, if another."""
    name, version = (named or file_name).split("-")[:2]
    info = f"{name}-{version}.dist-info"
    files = {path: data.encode() if isinstance(data, str) else data for path, data in files.items()}
    if dist_info:
        files[f"{info}/METADATA"] = f"Metadata-Version: 2.1\nName: {project or name}\nVersion: {version}\n{metadata}".encode()
        files[f"{info}/WHEEL"] = b"Wheel-Version: 1.0\nRoot-Is-Purelib: true\nTag: py3-none-any\n"
        lines = [record_line(path, data) for path, data in files.items()] + [f"{info}/RECORD,,"]
        files[f"{info}/RECORD"] = "".join(line + "\n" for line in (record or list)(lines)).encode()
    with zipfile.ZipFile(folder / file_name, "w") as archive:
        for path, data in files.items():
            archive.writestr(path, data)
    return folder / file_name


def application(folder, *files):
    """An application folder: the package's two files and those given
    (a name ending in / is a folder)."""
    folder.mkdir(parents=True)
    for name in ("__init__.py", "__main__.py", *files):
        path = folder / name
        if name.endswith("/"):
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(name)
    return folder


class Payload(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)

    def wheels(self, name, *specs):
        """A wheels folder of (file name, files[, options]) specs."""
        folder = self.folder / name
        folder.mkdir()
        for spec in specs:
            wheel(folder, *spec[:2], **(spec[2] if len(spec) > 2 else {}))
        return folder

    def assertRefused(self, result, named, reason):
        self.assertEqual(result.returncode, 1, result.stderr)
        [line] = result.stderr.splitlines()
        self.assertRegex(line, r"^The payload cannot be made: \S")
        self.assertTrue(line.endswith(f"{named}: {reason}"), line)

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
        # The payload alone: no build tool's files beside it.
        self.assertEqual(sorted(path.name for path in PAYLOAD.iterdir()), ["runtime", "vembrio"])

    def test_application_folder_without_what_python_version_control_editors_and_tools_write(self):
        left_out = ["__pycache__/x.cpython-313.pyc", "ui/__pycache__/window.cpython-313.pyc", "old.pyc",
                    ".git/HEAD", ".gitignore", "ui/.svn/entries", "x.py~", ".x.py.swp", "#x.py#", ".DS_Store",
                    "ui/Thumbs.db", ".pytest_cache/README.md", ".mypy_cache/3.13/x.json", ".ruff_cache/CACHEDIR.TAG",
                    "empty/", "desktop.ini", ".vscode/settings.json", ".idea/workspace.xml", "m.py.orig", "m.py.rej",
                    ".coverage", "ui/.ipynb_checkpoints/x.ipynb"]
        app = application(self.folder / "app", "ui/window.py", "ui/icons/album.png", *left_out)
        result = assemble(EMBEDDABLE, app, output=self.folder / "payload")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(digests(self.folder / "payload" / "vembrio")),
                         ["__init__.py", "__main__.py", "ui/icons/album.png", "ui/window.py"])
        listed = [line for line in result.stdout.splitlines() if line.startswith("Left out of the application")]
        self.assertEqual(listed, [f"Left out of the application folder: {path} ({why})" for path, why in sorted([
            ("#x.py#", "an editor's autosave"), (".DS_Store", "a file manager's"), (".git/", "version control"),
            (".gitignore", "version control"), (".mypy_cache/", "a tool's cache"), (".pytest_cache/", "a tool's cache"),
            (".ruff_cache/", "a tool's cache"), (".x.py.swp", "an editor's swap file"),
            ("__pycache__/", "Python's bytecode"), ("empty/", "an empty folder"), ("old.pyc", "Python's bytecode"),
            ("ui/.svn/", "version control"), ("ui/Thumbs.db", "a file manager's"),
            ("ui/__pycache__/", "Python's bytecode"), ("x.py~", "an editor's backup"),
            ("desktop.ini", "a file manager's"), (".vscode/", "an editor's settings"), (".idea/", "an editor's settings"),
            ("m.py.orig", "a patch's leftover"), ("m.py.rej", "a patch's leftover"), (".coverage", "a tool's data"),
            ("ui/.ipynb_checkpoints/", "a tool's cache")])])
        # Without wheels, no site-packages line.
        self.assertNotIn("site-packages", (self.folder / "payload" / "runtime" / "python313._pth").read_text())

    def test_site_packages_comes_before_the_install_folder_whatever_lines_the_zip_has(self):
        for case, lines in [("the install folder", b"python313.zip\r\n.\r\n..\r\n"),
                            ("both", b"python313.zip\r\n..\r\nLib\\site-packages\r\n.\r\n")]:
            with self.subTest(case=case):
                zip_path = self.folder / case / EMBEDDABLE.name
                zip_path.parent.mkdir()
                rewrite_zip(EMBEDDABLE, zip_path, replace={"python313._pth": lines})
                payload = self.folder / case / "payload"
                result = assemble(zip_path, APPLICATION, WHEELS, output=payload)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual((payload / "runtime" / "python313._pth").read_bytes().split(b"\r\n")[-4:],
                                 [b"Lib\\site-packages", b"..", b"import site", b""])

    def test_an_input_that_cannot_be_read_is_refused_at_check(self):
        # As a user other than root, whom a file's mode does not stop. The
        # tool and the embeddable are copied here: the checkout may lie in a
        # folder only root can enter (/root on a bare machine).
        tool = Path(shutil.copy(ASSEMBLE, self.folder))
        embeddable = Path(shutil.copy(EMBEDDABLE, self.folder))
        for case, name, mode in [("a folder", "secret", 0o000), ("a file", "secret.py", 0o000)]:
            with self.subTest(case=case):
                app = application(self.folder / case / "vembrio", "secret/mod.py", "secret.py")
                self.folder.chmod(0o755)
                for path in [tool, embeddable, self.folder / case, *(self.folder / case).rglob("*")]:
                    path.chmod(0o755 if path.is_dir() else 0o644)
                (app / name).chmod(mode)
                result = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", PYTHON,
                                         str(tool), "--check", str(embeddable), str(app)],
                                        capture_output=True, text=True, cwd=self.folder)
                self.assertRefused(result, app / name,
                                   "it cannot be read (Permission denied)" if name == "secret" else "it cannot be read")
                (app / name).chmod(0o755)

    def test_same_inputs_give_the_same_bytes_in_another_folder(self):
        copies = self.folder / "inputs"
        shutil.copytree(INPUTS, copies)
        shutil.copytree(APPLICATION, copies / "vembrio")
        result = assemble(copies / EMBEDDABLE.name, copies / "vembrio", copies / "wheels",
                          output=self.folder / "elsewhere")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(digests(self.folder / "elsewhere"), digests(PAYLOAD))

    def test_what_cannot_install_or_start_is_refused_in_one_line_and_nothing_is_written(self):
        with zipfile.ZipFile(EMBEDDABLE) as archive:
            pythonw = archive.read("pythonw.exe")
        app = application(self.folder / "app")
        no_main = self.folder / "no-main"
        no_main.mkdir()
        (no_main / "__init__.py").write_text("")

        def embeddable(name, **changes):
            path = self.folder / f"{name}.zip"
            rewrite_zip(EMBEDDABLE, path, **changes)
            return path

        def wheels(name, *specs):
            return (EMBEDDABLE, app, self.wheels(name, *specs))

        def application_with(name, *files):
            folder = application(self.folder / name, *files)
            return (EMBEDDABLE, folder), folder

        module = {"tool/__init__.py": ""}
        site = "runtime/Lib/site-packages"
        # (the case, the inputs, the file named, the reason)
        cases = [
            ("no pythonw.exe", (embeddable("no-pythonw", leave_out=["pythonw.exe"]), app), "no-pythonw.zip",
             "no pythonw.exe at its top"),
            ("no DLL", (embeddable("no-dll", leave_out=["python313.dll"]), app), "no-dll.zip",
             "no python3XY.dll at its top: not CPython's embeddable package"),
            ("no ._pth", (embeddable("no-pth", leave_out=["python313._pth"]), app), "no-pth.zip",
             "no python313._pth at its top"),
            ("32-bit", (embeddable("x86", replace={"pythonw.exe": pe_with(pythonw, machine=0x14C)}), app),
             "x86.zip", "its pythonw.exe is not a 64-bit (AMD64) program (machine 0x014c)"),
            ("console", (embeddable("console", replace={"pythonw.exe": pe_with(pythonw, subsystem=3)}), app),
             "console.zip", "its pythonw.exe is not a Windows GUI program (subsystem 3)"),
            ("not a program", (embeddable("text", replace={"pythonw.exe": b"text"}), app), "text.zip",
             "its pythonw.exe is not a Windows program"),
            ("no __main__.py", (EMBEDDABLE, no_main), "no-main",
             "no __main__.py: not a package that runs with -m vembrio"),
        ]
        for tag in ("cp311-cp311-win_amd64", "cp313-cp313-win32", "py3-none-manylinux_2_17_x86_64",
                    "py3-none-macosx_11_0_arm64", "cp314-abi3-win_amd64"):
            name = f"tool-1.0-{tag}.whl"
            cases.append((tag, wheels(tag, (name, module)), name,
                          f"its tags ({', '.join(sorted(tag_ for tag_ in expand(tag)))}) do not load in this runtime"))
        cases += [
            ("two of one project", wheels("two", ("Tool-1.0-py3-none-any.whl", module),
                                          ("tool-2.0-py3-none-any.whl", module)),
             "tool-2.0-py3-none-any.whl", "a second wheel of tool, beside Tool-1.0-py3-none-any.whl"),
            ("a top-level vembrio", wheels("vembrio", ("rival-1.0-py3-none-any.whl", {"vembrio/__init__.py": ""})),
             "rival-1.0-py3-none-any.whl", "it brings a top-level vembrio, which is the application's"),
            ("another wheel's file", wheels("over", ("a-1.0-py3-none-any.whl", module),
                                            ("b-1.0-py3-none-any.whl", module)),
             "b-1.0-py3-none-any.whl", f"it would write over {site}/tool/__init__.py, from a-1.0-py3-none-any.whl"),
            ("the runtime's file", wheels("runtime", ("c-1.0-py3-none-any.whl",
                                                      {"c-1.0.data/data/python313.dll": "not the runtime's"})),
             "c-1.0-py3-none-any.whl", "it would write over runtime/python313.dll, from python-3.13.0-embed-amd64.zip"),
        ]
        # Paths that lead out of the payload, refused before anything is written.
        for case, path in [("..", "../outside.txt"), ("data ..", "d-1.0.data/data/../../Vembrio Studio.exe"),
                           ("absolute", "/etc/outside"), ("drive", "C:/outside.txt"),
                           ("backslash", "tool\\..\\..\\outside.txt"), ("empty part", "tool//x.py")]:
            reason = {"..": "leads outside its folder (an empty, . or .. part)", "absolute": "is absolute",
                      "drive": "names a drive", "backslash": "holds a backslash"}
            cases.append((f"a path: {case}", wheels(f"path {case}", ("d-1.0-py3-none-any.whl", {path: "x"})),
                          "d-1.0-py3-none-any.whl",
                          f"its path {path} {reason.get(case, reason['..'])}"))
        # The RECORD, entry for entry.
        cases += [
            ("a file's hash", wheels("hash", ("e-1.0-py3-none-any.whl", module, {"record": lambda lines: [
                line.replace("tool/__init__.py,sha256=", "tool/__init__.py,sha256=A") for line in lines]})),
             "e-1.0-py3-none-any.whl", "its tool/__init__.py does not have the sha256 hash its RECORD gives"),
            ("a file's size", wheels("size", ("e-1.0-py3-none-any.whl", {"tool/__init__.py": "x"}, {
                "record": lambda lines: [re.sub(r"^(tool/__init__.py,.*),1$", r"\1,2", line) for line in lines]})),
             "e-1.0-py3-none-any.whl", "its tool/__init__.py has 1 bytes, its RECORD says 2"),
            ("an entry without its file", wheels("missing", ("e-1.0-py3-none-any.whl", module, {
                "record": lambda lines: lines + ["tool/gone.py,sha256=AAAA,4"]})),
             "e-1.0-py3-none-any.whl", "its RECORD lists tool/gone.py, which it does not hold"),
            ("a file without its entry", wheels("unlisted", ("e-1.0-py3-none-any.whl", module, {
                "record": lambda lines: [line for line in lines if not line.startswith("tool/")]})),
             "e-1.0-py3-none-any.whl", "its tool/__init__.py is not in its RECORD"),
            ("an entry without a hash", wheels("no hash", ("e-1.0-py3-none-any.whl", module, {
                "record": lambda lines: [re.sub(r"^tool/__init__.py,.*", "tool/__init__.py,,", line)
                                         for line in lines]})),
             "e-1.0-py3-none-any.whl", "its RECORD gives no hash or no size for tool/__init__.py"),
            ("no .dist-info", wheels("no dist-info", ("e-1.0-py3-none-any.whl", module, {"dist_info": False})),
             "e-1.0-py3-none-any.whl", "it has no .dist-info folder: not a whole wheel"),
            ("a RECORD row twice", wheels("twice", ("e-1.0-py3-none-any.whl", module, {"record": lambda lines: [
                "tool/__init__.py,sha256=AAAA,0"] + lines})), "e-1.0-py3-none-any.whl",
             "its RECORD lists tool/__init__.py twice"),
            ("a .data look-alike", wheels("dataX", ("e-1.0-py3-none-any.whl", {"e-1.0.dataX/x.py": "", **module})),
             "e-1.0-py3-none-any.whl", "its e-1.0.dataX is named like its e-1.0.data folder but is not it"),
            ("a vembrio in the runtime's folder", wheels("data vembrio", ("e-1.0-py3-none-any.whl", {
                "e-1.0.data/data/vembrio/__main__.py": ""})),
             "e-1.0-py3-none-any.whl", "it brings a top-level vembrio, which is the application's"),
            ("another version inside", wheels("version", ("e-2.0-py3-none-any.whl", module,
                                                          {"named": "e-1.0-py3-none-any.whl"})),
             "e-2.0-py3-none-any.whl", "its e-1.0.dist-info is not of version 2.0, as its file name says"),
            ("another project in METADATA", wheels("metadata name", ("e-1.0-py3-none-any.whl", {
                "e-1.0.data/headers/x.h": "", **module}, {"project": "/tmp/x"})),
             "e-1.0-py3-none-any.whl", "its METADATA names the project /tmp/x, not e, as its file name says"),
        ]
        # Names Windows takes for one.
        cases += [
            ("letter case in one wheel", wheels("case one", ("f-1.0-py3-none-any.whl",
                                                             {"tool/Foo.py": "", "tool/foo.py": ""})),
             "f-1.0-py3-none-any.whl",
             f"its {site}/tool/foo.py and {site}/tool/Foo.py are one name on Windows, which ignores letter case"),
            ("letter case in two wheels", wheels("case two", ("f-1.0-py3-none-any.whl", {"Shared/a.py": ""}),
                                                 ("g-1.0-py3-none-any.whl", {"shared/b.py": ""})),
             "g-1.0-py3-none-any.whl", f"its {site}/shared and {site}/Shared, from f-1.0-py3-none-any.whl, are one "
                                       "name on Windows, which ignores letter case"),
            ("letter case beside the runtime", wheels("case runtime", ("h-1.0-py3-none-any.whl", {
                "h-1.0.data/data/PYTHON313.DLL": ""})),
             "h-1.0-py3-none-any.whl", "its runtime/PYTHON313.DLL and runtime/python313.dll, from "
                                       "python-3.13.0-embed-amd64.zip, are one name on Windows, which ignores letter case"),
            ("non-ASCII letter case", wheels("case accents", ("f-1.0-py3-none-any.whl",
                                                              {"tool/\u00c9t\u00e9.py": "", "tool/\u00e9t\u00e9.py": ""})),
             "f-1.0-py3-none-any.whl", f"its {site}/tool/\u00e9t\u00e9.py and {site}/tool/\u00c9t\u00e9.py are one "
                                       "name on Windows, which ignores letter case"),
        ]
        app_case, app_folder = application_with("case app", "Data.txt", "data.txt")
        cases.append(("letter case in the application", app_case, app_folder,
                      "its vembrio/data.txt and vembrio/Data.txt are one name on Windows, which ignores letter case"))
        # Names Windows cannot hold, in the application and in a wheel.
        for index, (name, reason) in enumerate([
                ("CON.py", "CON.py is a device's name on Windows"), ("aux/x.py", "aux is a device's name on Windows"),
                ("nul.txt", "nul.txt is a device's name on Windows"),
                ("com1.json", "com1.json is a device's name on Windows"),
                ("lpt\u00b9.py", "lpt\u00b9.py is a device's name on Windows"),
                ("COM0.py", "COM0.py is a device's name on Windows"), ("lpt0", "lpt0 is a device's name on Windows"),
                ("CONIN$", "CONIN$ is a device's name on Windows"),
                ("conout$.txt", "conout$.txt is a device's name on Windows"),
                ("x.", "Windows holds no name that ends in a dot or a blank"),
                ("x ", "Windows holds no name that ends in a dot or a blank"),
                ("a*b.py", "Windows holds no name with *"), ("a?b.py", "Windows holds no name with ?"),
                ("a:b.py", "Windows holds no name with :"), ("a\x01b.py", "Windows holds no name with '\\x01'")]):
            app_case, app_folder = application_with(f"name {index}", name)
            cases.append((f"application name {name!r}", app_case, app_folder, f"its vembrio/{name}: {reason}"))
            cases.append((f"wheel name {name!r}", wheels(f"wheel name {index}", ("i-1.0-py3-none-any.whl",
                                                                                {f"tool/{name}": ""})),
                          "i-1.0-py3-none-any.whl", f"its {site}/tool/{name}: {reason}"))
        # The room the setup keeps for the longest path: 224 characters below
        # the install folder, as Windows counts them (UTF-16), a folder 12
        # longer.
        deep = "x" * 100
        for case, name, length, as_folder in [("a file", f"{deep}/{'y' * 116}", 225, False),
                                               ("a file beyond the BMP", f"{deep}/{'y' * 114}\U0001d11e", 225, False),
                                               ("a folder", f"{deep}/{'y' * 104}/z.py", 225, True)]:
            app_case, app_folder = application_with(f"room {case}", name)
            path = f"vembrio/{name}" if not as_folder else f"vembrio/{deep}/{'y' * 104}"
            cases.append((f"room: {case}", app_case, app_folder,
                          f"its {path} is {length} characters long below the install folder"
                          f"{' as a folder' if as_folder else ''}; the setup keeps room for 224"))
        # What the wheels folder holds besides wheels.
        for case, name, reason in [
                ("a list", "requirements.txt", "not a wheel: the wheels folder holds .whl files alone "
                                               "(no source distributions or lists)"),
                ("a source distribution", "tool-1.0.tar.gz", "not a wheel: the wheels folder holds .whl files alone "
                                                             "(no source distributions or lists)"),
                ("upper case", "TOOL-1.0-py3-none-any.WHL", "a wheel's name ends in .whl, in small letters"),
                ("a subfolder", "more/", "a folder: the wheels are taken from the top of the wheels folder alone")]:
            folder = self.wheels(f"beside {case}", ("tool-1.0-py3-none-any.whl", module))
            (folder / name).mkdir() if name.endswith("/") else (folder / name).write_text("")
            cases.append((f"wheels folder: {case}", (EMBEDDABLE, app, folder), folder / name.rstrip("/"), reason))
        not_utf8 = application(self.folder / "not utf-8")
        (Path(os.fsdecode(os.fsencode(not_utf8) + b"/\xff.py"))).write_text("")
        cases.append(("a name not UTF-8", (EMBEDDABLE, not_utf8), f"{not_utf8}/\\udcff.py",
                      "its name is not UTF-8, so Windows cannot be given it"))
        # Links in the application folder.
        for name, target in [("file", "/etc/hostname"), ("folder", "/etc"), ("broken", "/nowhere")]:
            linked = application(self.folder / f"link {name}")
            (linked / f"{name}.link").symlink_to(target)
            cases.append((f"a {name} link", (EMBEDDABLE, linked), linked / f"{name}.link",
                          "a link: the application folder must hold its files themselves"))
        for case, inputs, named, reason in cases:
            with self.subTest(case=case):
                payload = self.folder / "payload"
                before = sorted(self.folder.iterdir())
                for check in (False, True):
                    self.assertRefused(assemble(*inputs, output=payload, check=check), named, reason)
                self.assertEqual(sorted(self.folder.iterdir()), before)
                self.assertFalse((self.folder / "outside.txt").exists())

    def test_wheels_the_runtime_loads(self):
        module = {"tool/__init__.py": ""}
        for tag in ("py3-none-any", "py313-none-any", "cp313-cp313-win_amd64", "cp38-abi3-win_amd64",
                    "cp313-abi3-win_amd64", "cp313-none-win_amd64", "py3-none-win_amd64"):
            with self.subTest(tag=tag):
                folder = self.folder / tag
                folder.mkdir()
                wheel(folder, f"tool-1.0-{tag}.whl", module)
                result = assemble(EMBEDDABLE, APPLICATION, folder, check=True)
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_requirements_are_met_by_the_given_wheels_as_on_64_bit_windows(self):
        def tool(*requirements, python=None):
            lines = ([f"Requires-Python: {python}"] if python else []) + [
                f"Requires-Dist: {requirement}" for requirement in requirements]
            return ("tool-1.0-py3-none-any.whl", {"tool/__init__.py": ""},
                    {"metadata": "".join(line + "\n" for line in lines)})

        helper = ("helper-1.2-py3-none-any.whl", {"helper/__init__.py": ""}, {"metadata": (
            "Provides-Extra: fast\nRequires-Dist: speedup ; extra == 'fast'\nRequires-Dist: docs-tool ; "
            "extra == 'docs'\n")})
        speedup = ("speedup-3.0-py3-none-any.whl", {"speedup/__init__.py": ""})
        met = [("a version met", [tool("helper>=1.0,<2"), helper]),
               ("markers for other systems and versions left out", [tool(
                   "PySide6 ; sys_platform == 'linux'", "pyobjc ; platform_system == 'Darwin'",
                   "uvloop ; os_name != 'nt'", "old-backport ; python_version < '3.8'",
                   "arm-only ; platform_machine == 'ARM64'", "helper ; os_name == 'nt' and python_version >= '3.13'"),
                   helper]),
               ("extras not asked for left out", [tool("helper"), helper]),
               ("an extra asked for, met", [tool("helper[fast]"), helper, speedup]),
               ("the runtime's Python", [tool(python=">=3.13")]),
               ("Debian's pip and setuptools", [])]
        for case, specs in met:
            with self.subTest(case=case):
                folder = self.wheels(case, *specs)
                if not specs:
                    for real in DEBIAN_WHEELS:
                        shutil.copy(real, folder)
                result = assemble(EMBEDDABLE, APPLICATION, folder, check=True)
                self.assertEqual(result.returncode, 0, result.stderr)
        refused = [("missing", [tool("PySide6>=6.5")], "tool-1.0-py3-none-any.whl",
                    "it needs PySide6>=6.5, and no given wheel is of pyside6"),
                   ("Windows' own", [tool("pywin32 ; sys_platform == 'win32' and platform_machine == 'AMD64'")],
                    "tool-1.0-py3-none-any.whl", "it needs pywin32 ; sys_platform == 'win32' and "
                                                 "platform_machine == 'AMD64', and no given wheel is of pywin32"),
                   ("a version not met", [tool("helper>=2"), helper], "tool-1.0-py3-none-any.whl",
                    "it needs helper>=2, and the given wheel is helper-1.2-py3-none-any.whl"),
                   ("an extra asked for, not met", [tool("helper[fast]"), helper], "helper-1.2-py3-none-any.whl",
                    "it needs speedup ; extra == 'fast', and no given wheel is of speedup"),
                   ("a newer Python", [tool(python=">=3.14")], "tool-1.0-py3-none-any.whl",
                    "it needs Python >=3.14; the runtime is 3.13.0")]
        for case, specs, named, reason in refused:
            with self.subTest(case=case):
                self.assertRefused(assemble(EMBEDDABLE, APPLICATION, self.wheels(case, *specs), check=True),
                                   named, reason)

    def test_output_is_given_by_name_and_only_this_tools_payload_is_replaced(self):
        wheels = self.folder / "wheels"
        shutil.copytree(WHEELS, wheels)
        before = digests(wheels)
        # The inputs without --output: nothing is taken for the output.
        result = assemble(EMBEDDABLE, APPLICATION, wheels)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--output PAYLOAD", result.stderr)
        self.assertEqual(digests(wheels), before)
        # A folder of someone else's, a file, a folder inside an input: refused, left as they were.
        theirs = self.folder / "theirs"
        theirs.mkdir()
        (theirs / "notes.txt").write_text("mine")
        (self.folder / "a file").write_text("mine")
        for output, reason in [(theirs, "it holds what this tool did not make: give a new or empty folder, or one "
                                         "of its earlier payloads"),
                               (self.folder / "a file", "not a folder: the payload's folder must be new, empty or "
                                                        "one this tool made"),
                               (wheels / "payload", f"it lies in the input {wheels}")]:
            with self.subTest(output=output.name):
                self.assertRefused(assemble(EMBEDDABLE, APPLICATION, wheels, output=output), output, reason)
                self.assertRefused(assemble(EMBEDDABLE, APPLICATION, wheels, output=output, check=True), output,
                                   reason)
        self.assertEqual(digests(theirs), {"notes.txt": hashlib.sha256(b"mine").hexdigest()})
        self.assertEqual((self.folder / "a file").read_text(), "mine")
        self.assertEqual(digests(wheels), before)
        # An empty folder (a build tool may have made its subfolders) counts as none.
        payload = self.folder / "payload"
        (payload / "runtime").mkdir(parents=True)
        self.assertEqual(assemble(EMBEDDABLE, APPLICATION, wheels, output=payload).returncode, 0)
        self.assertEqual(digests(payload), digests(PAYLOAD))
        # A refused input leaves the earlier payload as it was; a good one replaces it whole.
        earlier = digests(payload)
        shutil.copy(self.wheels("bad", ("tool-1.0-py3-none-any.whl", {"tool/CON.py": ""})) /
                    "tool-1.0-py3-none-any.whl", wheels)
        self.assertEqual(assemble(EMBEDDABLE, APPLICATION, wheels, output=payload).returncode, 1)
        self.assertEqual(digests(payload), earlier)
        (wheels / "tool-1.0-py3-none-any.whl").unlink()
        (wheels / "pixelcore-2.0-cp313-cp313-win_amd64.whl").unlink()
        self.assertEqual(assemble(EMBEDDABLE, APPLICATION, wheels, output=payload).returncode, 0)
        self.assertEqual(digests(payload), {path: digest for path, digest in digests(PAYLOAD).items()
                                            if "pixelcore" not in path})
        # Once the packager adds a file of their own, it is no longer this tool's to replace.
        (payload / "vembrio" / "notes.txt").write_text("mine")
        self.assertRefused(assemble(EMBEDDABLE, APPLICATION, wheels, output=payload), payload,
                           "it holds what this tool did not make: give a new or empty folder, or one of its earlier "
                           "payloads")
        self.assertEqual((payload / "vembrio" / "notes.txt").read_text(), "mine")
        self.assertEqual(sorted(path.name for path in self.folder.iterdir()),
                         [".payload.assembly", "a file", "bad", "payload", "theirs", "wheels"])

    def test_the_tools_own_folder_beside_the_output_is_its_alone_and_no_link_there_is_followed(self):
        heading = "What assemble_payload.py made in the payload beside this folder, one entry a line:"
        elsewhere = self.folder / "elsewhere"
        elsewhere.mkdir()
        (elsewhere / "made.txt").write_text("mine")

        def mine(name, *files):
            for file in files:
                (self.folder / name / file).parent.mkdir(parents=True, exist_ok=True)
                (self.folder / name / file).write_text("mine")

        def made_before(name, change):
            payload = self.folder / name
            self.assertEqual(assemble(EMBEDDABLE, APPLICATION, output=payload).returncode, 0)
            change(payload, self.folder / f".{name}.assembly")

        def edit(payload, _):
            (payload / "vembrio" / "__init__.py").write_text("mine")

        def lie(payload, own):
            (payload / "thesis.txt").write_text("mine")
            made = own / "made.txt"
            made.write_text(made.read_text() + "- - thesis.txt\n")

        # (the case, how the output and its folder came to be, the file named, the reason)
        own_folder = ("it holds what this tool did not make, or a link: this tool's own folder for {} is made by "
                      "it alone")
        not_made = ("it holds what this tool did not make: give a new or empty folder, or one of its earlier "
                    "payloads")
        cases = [
            ("a user's folder of that name", lambda: mine(".a.assembly", "building/thesis.txt", "replaced/keep.txt"),
             ".a.assembly", own_folder.format("a")),
            ("a link to a user's folder", lambda: (self.folder / ".b.assembly").symlink_to(elsewhere),
             ".b.assembly", own_folder.format("b")),
            ("a link inside it", lambda: ((self.folder / ".c.assembly").mkdir(),
                                          (self.folder / ".c.assembly" / "building").symlink_to(elsewhere)),
             ".c.assembly", own_folder.format("c")),
            ("a list not UTF-8", lambda: (mine(".d.assembly"), (self.folder / ".d.assembly").mkdir(),
                                          (self.folder / ".d.assembly" / "made.txt").write_bytes(
                                              heading.encode() + b"\n\xff\n")),
             ".d.assembly", own_folder.format("d")),
            ("an edited file of an earlier payload", lambda: made_before("e", edit), "e", not_made),
            ("a list that names a user's file", lambda: made_before("f", lie), "f", not_made),
        ]
        for case, prepare, named, reason in cases:
            with self.subTest(case=case):
                prepare()
                before = {path: path.read_bytes() for path in self.folder.rglob("*") if path.is_file()}
                for check in (True, False):
                    self.assertRefused(assemble(EMBEDDABLE, APPLICATION, output=self.folder / named.split(".")[-2]
                                                if named.startswith(".") else self.folder / named, check=check),
                                       self.folder / named, reason)
                self.assertEqual({path: path.read_bytes() for path in self.folder.rglob("*") if path.is_file()},
                                 before)
        # "." is a folder like any other: its own folder lies beside it.
        here = self.folder / "here"
        here.mkdir()
        result = subprocess.run([PYTHON, str(ASSEMBLE), str(EMBEDDABLE), str(APPLICATION), "--output", "."],
                                cwd=here, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(path.name for path in here.iterdir()), ["runtime", "vembrio"])
        self.assertTrue((self.folder / ".here.assembly" / "made.txt").is_file())

    def test_a_kill_at_any_step_of_a_replacement_leaves_a_payload_the_next_run_replaces(self):
        # The tool killed before its Nth rename, removal or write of its list,
        # for every N until a run ends by itself.
        killed_at = """if True:
            import os, shutil, sys
            sys.path.insert(0, sys.argv.pop(1))
            import assemble_payload
            kill_at, steps = int(sys.argv.pop(1)), [0]
            def step(call):
                def counted(*arguments, **options):
                    steps[0] += 1
                    if steps[0] == kill_at:
                        os._exit(137)
                    return call(*arguments, **options)
                return counted
            for module, name in [(os, "rename"), (os, "replace"), (os, "rmdir"), (shutil, "rmtree")]:
                setattr(module, name, step(getattr(module, name)))
            from pathlib import Path
            Path.rename = lambda self, target: os.rename(self, target)
            sys.exit(assemble_payload.main(sys.argv[1:]))"""
        payload = self.folder / "payload"
        changed = self.folder / "app"
        shutil.copytree(APPLICATION, changed)
        (changed / "new.py").write_text("new")
        for kill_at in range(1, 40):
            with self.subTest(kill_at=kill_at):
                shutil.rmtree(payload, ignore_errors=True)
                shutil.rmtree(self.folder / ".payload.assembly", ignore_errors=True)
                self.assertEqual(assemble(EMBEDDABLE, APPLICATION, output=payload).returncode, 0)
                run = subprocess.run([PYTHON, "-c", killed_at, str(ASSEMBLE.parent), str(kill_at), str(EMBEDDABLE),
                                      str(changed), "--output", str(payload)], capture_output=True, text=True)
                self.assertIn(run.returncode, (0, 137), run.stderr)
                again = assemble(EMBEDDABLE, changed, output=payload)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertEqual(digests(payload / "vembrio"), digests(changed))
                self.assertEqual(sorted(path.name for path in (self.folder / ".payload.assembly").iterdir()),
                                 ["made.txt"])
                if run.returncode == 0:
                    break
        self.assertEqual(run.returncode, 0)
        self.assertGreater(kill_at, 5)

    def test_a_ready_payload_beyond_the_setups_room_is_refused_when_the_setup_is_described(self):
        describe = bench.SOURCE_DIR / "installer" / "describe_payload.py"
        for length, refused in [(224, False), (225, True)]:
            with self.subTest(length=length):
                payload = self.folder / f"ready {length}"
                name = f"vembrio/{'x' * 100}/{'y' * (length - 109)}"
                (payload / name).parent.mkdir(parents=True)
                (payload / name).write_text("")
                result = subprocess.run([PYTHON, str(describe), str(payload), str(self.folder / f"described {length}")],
                                        capture_output=True, text=True)
                if refused:
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr, f"The setup cannot be made: {payload}: its {name} is 225 "
                                                    "characters long below the install folder; the setup keeps room "
                                                    "for 224\n")
                    self.assertFalse((self.folder / f"described {length}").exists())
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn("!define PAYLOAD_ROOM 224\n",
                                  (self.folder / f"described {length}" / "payload.nsh").read_text())

    def test_report_says_what_was_made(self):
        wheels = self.wheels("wheels", ("tool-1.0-py3-none-any.whl", {
            "tool/__init__.py": "x" * 3000, "tool/data.bin": "y" * 2000,
            "tool-1.0.dist-info/LICENSE.txt": "MIT", "tool-1.0.dist-info/licenses/NOTICE": "notice"}),
            ("bare-1.0-py3-none-any.whl", {"bare.py": ""}))
        result = assemble(EMBEDDABLE, APPLICATION, wheels, output=self.folder / "payload")
        self.assertEqual(result.returncode, 0, result.stderr)
        payload = self.folder / "payload"
        made = digests(payload)
        site = "runtime/Lib/site-packages"
        largest = ["runtime/pythonw.exe", f"{site}/tool/__init__.py", f"{site}/tool/data.bin",
                   f"{site}/tool-1.0.dist-info/RECORD", f"{site}/bare-1.0.dist-info/RECORD"]
        self.assertEqual(result.stdout.splitlines(), [
            f"The payload in {payload}: {len(made)} files, "
            f"{sum((payload / path).stat().st_size for path in made):,} bytes.",
            "Largest:", *[f"  {(payload / path).stat().st_size:>13,} bytes  {path}" for path in largest],
            f"Longest path: {site}/tool-1.0.dist-info/licenses/ (65 characters as a folder) of the 224 the setup "
            "keeps; install folders up to 176 characters take it.",
            "Licence files of bare-1.0-py3-none-any.whl: none",
            f"Licence files of tool-1.0-py3-none-any.whl: {site}/tool-1.0.dist-info/LICENSE.txt, "
            f"{site}/tool-1.0.dist-info/licenses/NOTICE"])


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
        result = assemble(EMBEDDABLE, application, WHEELS, output=cls.payload)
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
        # A file of the user's beside the programs, of a wheel module's name;
        # the ._pth puts site-packages first, so the wheel's is imported.
        (cls.payload / "albumkit.py").write_text("print('the user\\'s albumkit')\n")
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

    def start_with_pth_changed(self, old, new):
        """A start with the ._pth changed for this test alone."""
        pth = self.payload / "runtime" / "python313._pth"
        kept = pth.read_bytes()
        self.addCleanup(pth.write_bytes, kept)
        pth.write_bytes(kept.replace(old, new))
        return self.start()

    def test_the_package_and_the_wheels_load_from_the_payload(self):
        result = self.start()
        self.assertEqual(result.returncode, 0, result.stderr)
        site_packages = self.payload / "runtime" / "Lib" / "site-packages"
        self.assertEqual(result.stdout.splitlines(), [
            f"vembrio {self.payload / 'vembrio' / '__init__.py'}",
            f"albumkit {site_packages / 'albumkit' / '__init__.py'}",
            f"tools {site_packages / 'albumkit_plugins' / 'tools.py'}"])

    def test_with_the_install_folder_before_site_packages_a_users_file_shadows_a_wheel(self):
        result = self.start_with_pth_changed(b"Lib/site-packages\r\n..\r\n", b"..\r\nLib/site-packages\r\n")
        self.assertEqual(result.stdout.splitlines()[:2], [
            "the user's albumkit", f"vembrio {self.payload / 'vembrio' / '__init__.py'}"])

    def test_without_the_install_folder_line_the_package_is_not_found(self):
        result = self.start_with_pth_changed(b"..\r\n", b"")
        self.assertEqual(result.returncode, 1)
        self.assertIn("No module named vembrio", result.stderr)
        self.assertNotIn("the false vembrio", result.stdout)


def debian_minor():
    """The minor version of Debian's own python3."""
    return int(subprocess.run([PYTHON, "-c", "import sys; print(sys.version_info.minor)"], capture_output=True,
                              text=True, check=True).stdout)


if __name__ == "__main__":
    unittest.main()
