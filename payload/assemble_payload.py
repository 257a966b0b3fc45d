"""Assembles the payload that the setup and the portable archive put beside
the two programs, from CPython's embeddable package for Windows, the
application package and its wheels:

    assemble_payload.py EMBEDDABLE_ZIP APP_DIR [WHEELS_DIR] PAYLOAD
    assemble_payload.py --check EMBEDDABLE_ZIP APP_DIR [WHEELS_DIR]

PAYLOAD gets (made anew, only when every input passes):
  runtime\\                    every file of the embeddable zip with its bytes,
                              but its python3XY._pth
  runtime\\python3XY._pth      the zip's own lines, then "..", the install
                              folder that holds vembrio\\, and, with wheels,
                              "Lib\\site-packages"; "import site" switched on
                              so that a wheel's .pth files count
  runtime\\Lib\\site-packages\\  each wheel, installed with PyPA's installer:
                              its files, its .dist-info and RECORD; no entry
                              point launchers (the application is started by
                              the product's own launcher), nothing compiled
  vembrio\\                    the application folder's content, without
                              bytecode and version-control files

An input that cannot make a payload that starts is refused in one line,
"<file>: <reason>", with exit code 1 and nothing written. --check only
checks. The same inputs give the same files with the same bytes.
"""

import posixpath
import re
import shutil
import sys
import zipfile
from pathlib import Path

import pefile
from installer import install
from installer.destinations import SchemeDictionaryDestination
from installer.sources import WheelFile
from installer.utils import parse_metadata_file
from packaging.tags import compatible_tags, cpython_tags
from packaging.utils import canonicalize_name, parse_wheel_filename

APPLICATION = "vembrio"
RUNTIME = "runtime"
SITE_PACKAGES = "Lib/site-packages"
# Left out of the application folder: what Python and version control write.
LEFT_OUT_FOLDERS = {"__pycache__", ".git", ".hg", ".svn", ".bzr", "CVS"}
LEFT_OUT_SUFFIXES = {".pyc", ".pyo"}
LEFT_OUT_FILES = {".gitignore", ".gitattributes", ".gitmodules", ".hgignore", ".hgtags", ".cvsignore"}
MACHINE_AMD64 = 0x8664
SUBSYSTEM_WINDOWS_GUI = 2
INSTALLER_NAME = b"Vembrio Studio payload\n"


class Refused(Exception):
    """An input that cannot make a payload that starts: its file and why."""

    def __init__(self, path, reason):
        super().__init__(f"{path}: {reason}")


def runtime_version(embeddable):
    """The runtime's minor version, from its python3XY.dll, and the names of
    the zip's files; refuses a zip without the interpreter, the DLL or its
    ._pth."""
    try:
        with zipfile.ZipFile(embeddable) as archive:
            names = [info.filename for info in archive.infolist() if not info.is_dir()]
    except (OSError, zipfile.BadZipFile) as error:
        raise Refused(embeddable, f"not a readable zip ({error})") from None
    libraries = [name for name in names if re.fullmatch(r"python3(\d+)\.dll", name, re.I)]
    if not libraries:
        raise Refused(embeddable, "no python3XY.dll at its top: not CPython's embeddable package")
    minor = int(re.fullmatch(r"python3(\d+)\.dll", libraries[0], re.I).group(1))
    for needed in ("pythonw.exe", f"python3{minor}._pth"):
        if not any(name.lower() == needed for name in names):
            raise Refused(embeddable, f"no {needed} at its top")
    return minor, names


def check_interpreter(embeddable):
    """pythonw.exe must be a 64-bit (AMD64) Windows GUI program."""
    with zipfile.ZipFile(embeddable) as archive:
        name = next(name for name in archive.namelist() if name.lower() == "pythonw.exe")
        image = archive.read(name)
    try:
        header = pefile.PE(data=image, fast_load=True)
    except pefile.PEFormatError:
        raise Refused(embeddable, "its pythonw.exe is not a Windows program") from None
    if header.FILE_HEADER.Machine != MACHINE_AMD64:
        raise Refused(embeddable, f"its pythonw.exe is not a 64-bit (AMD64) program "
                                  f"(machine 0x{header.FILE_HEADER.Machine:04x})")
    if header.OPTIONAL_HEADER.Subsystem != SUBSYSTEM_WINDOWS_GUI:
        raise Refused(embeddable, f"its pythonw.exe is not a Windows GUI program "
                                  f"(subsystem {header.OPTIONAL_HEADER.Subsystem})")


def runtime_tags(minor):
    """The wheel tags a CPython 3.<minor> for 64-bit Windows loads."""
    version = (3, minor)
    return set(cpython_tags(version, abis=[f"cp3{minor}", "abi3", "none"], platforms=["win_amd64"])) | \
        set(compatible_tags(version, interpreter=f"cp3{minor}", platforms=["win_amd64"]))


def check_application(app_dir):
    """The application folder runs with -m vembrio."""
    for needed in ("__init__.py", "__main__.py"):
        if not (app_dir / needed).is_file():
            raise Refused(app_dir, f"no {needed}: not a package that runs with -m {APPLICATION}")


def wheel_top_levels(wheel):
    """The top-level names a wheel installs into site-packages."""
    tops = set()
    with zipfile.ZipFile(wheel) as archive:
        for name in archive.namelist():
            parts = name.split("/")
            if ".data" in parts[0] and len(parts) > 2 and parts[1] in ("purelib", "platlib"):
                parts = parts[2:]
            elif ".data" in parts[0] or parts[0].endswith(".dist-info"):
                continue
            tops.add(re.sub(r"\.py[cdw]?$|\.(pyd|so)$|\..*\.(pyd|so)$", "", parts[0]).lower())
    return tops


def check_wheels(wheels, tags):
    """Each wheel loads in this runtime, one a project, none brings a
    top-level vembrio."""
    projects = {}
    for wheel in wheels:
        try:
            name, _, _, wheel_tags = parse_wheel_filename(wheel.name)
        except Exception as error:
            raise Refused(wheel, f"not a wheel's file name ({error})") from None
        if not wheel_tags & tags:
            raise Refused(wheel, f"its tags ({', '.join(sorted(str(tag) for tag in wheel_tags))}) do not load "
                                 "in this runtime")
        project = canonicalize_name(name)
        if project in projects:
            raise Refused(wheel, f"a second wheel of {project}, beside {projects[project].name}")
        projects[project] = wheel
        try:
            tops = wheel_top_levels(wheel)
        except (OSError, zipfile.BadZipFile) as error:
            raise Refused(wheel, f"not a readable wheel ({error})") from None
        if APPLICATION in tops:
            raise Refused(wheel, f"it brings a top-level {APPLICATION}, which is the application's")


def check_inputs(embeddable, app_dir, wheels_dir):
    """Every refusal, before anything is written; the runtime's version,
    its zip's names and the wheels."""
    minor, names = runtime_version(embeddable)
    check_interpreter(embeddable)
    check_application(app_dir)
    if wheels_dir and not wheels_dir.is_dir():
        raise Refused(wheels_dir, "not a folder")
    wheels = sorted(wheels_dir.glob("*.whl")) if wheels_dir else []
    check_wheels(wheels, runtime_tags(minor))
    return minor, names, wheels


def unpack_runtime(embeddable, names, pth_name, runtime):
    """Every file of the zip but its ._pth, with its bytes."""
    with zipfile.ZipFile(embeddable) as archive:
        for name in sorted(names):
            if name.lower() == pth_name.lower():
                continue
            target = runtime / name
            if not target.resolve().is_relative_to(runtime.resolve()):
                raise Refused(embeddable, f"its entry {name} lies outside the runtime folder")
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(archive.read(name))


def write_path_file(embeddable, pth_name, runtime, with_wheels):
    """The zip's own lines, the install folder and site-packages added,
    "import site" switched on; Windows line ends, as the zip has them."""
    with zipfile.ZipFile(embeddable) as archive:
        name = next(name for name in archive.namelist() if name.lower() == pth_name.lower())
        lines = archive.read(name).decode("utf-8-sig").splitlines()
    lines = [line for line in lines if line.strip().lstrip("#").strip() != "import site"]
    added = [".."] + (["Lib\\site-packages"] if with_wheels else [])
    lines += [line for line in added if line not in lines] + ["import site"]
    (runtime / name).write_bytes("".join(line + "\r\n" for line in lines).encode("utf-8"))


class WheelWithoutLaunchers(WheelFile):
    """A wheel whose entry points get no launcher scripts: Debian's installer
    carries no Windows launchers, and the application is started by ours.
    entry_points.txt itself is installed with the rest of the metadata."""

    @property
    def dist_info_filenames(self):
        return [name for name in super().dist_info_filenames if name != "entry_points.txt"]


def install_wheels(wheels, runtime):
    """Each wheel into Lib\\site-packages, with its RECORD; a file it would
    write over (another wheel's, the runtime's) is refused."""
    site_packages = str(runtime / SITE_PACKAGES)
    scheme = {"purelib": site_packages, "platlib": site_packages, "scripts": str(runtime / "Scripts"),
              "data": str(runtime), "headers": str(runtime / "Include")}
    for wheel in wheels:
        with WheelWithoutLaunchers.open(wheel) as source:
            name = parse_metadata_file(source.read_dist_info("METADATA")).get("Name", wheel.name)
            destination = SchemeDictionaryDestination(
                {**scheme, "headers": posixpath.join(scheme["headers"], name)},
                interpreter="pythonw.exe", script_kind="win-amd64")
            try:
                install(source, destination, {"INSTALLER": INSTALLER_NAME})
            except FileExistsError as error:
                # "File already exists: <path>"
                written_over = Path(str(error).split(": ", 1)[-1]).relative_to(runtime.parent)
                raise Refused(wheel, f"it would write over {written_over.as_posix()}") from None
            except Exception as error:
                raise Refused(wheel, f"not a whole wheel ({error})") from None
            if "entry_points.txt" in super(WheelWithoutLaunchers, source).dist_info_filenames:
                print(f"{wheel.name}: its entry points get no launchers in the runtime")


def copy_application(app_dir, target):
    """The application folder's content, without what Python and version
    control write."""
    for path in sorted(app_dir.rglob("*")):
        relative = path.relative_to(app_dir)
        if any(part in LEFT_OUT_FOLDERS for part in relative.parts) or path.name in LEFT_OUT_FILES or \
                path.suffix in LEFT_OUT_SUFFIXES or not path.is_file():
            continue
        destination = target / relative
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(path, destination)


def assemble(embeddable, app_dir, wheels_dir, payload):
    minor, names, wheels = check_inputs(embeddable, app_dir, wheels_dir)
    pth_name = f"python3{minor}._pth"
    # Made beside its place, and put there only whole.
    building = payload.with_name(payload.name + ".assembling")
    shutil.rmtree(building, ignore_errors=True)
    runtime = building / RUNTIME
    runtime.mkdir(parents=True)
    try:
        unpack_runtime(embeddable, names, pth_name, runtime)
        write_path_file(embeddable, pth_name, runtime, bool(wheels))
        install_wheels(wheels, runtime)
        copy_application(app_dir, building / APPLICATION)
    except BaseException:
        shutil.rmtree(building, ignore_errors=True)
        raise
    shutil.rmtree(payload, ignore_errors=True)
    building.rename(payload)


def main(arguments):
    check_only = arguments[:1] == ["--check"]
    if check_only:
        arguments = arguments[1:]
    if not (2 if check_only else 3) <= len(arguments) <= (3 if check_only else 4):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    embeddable, app_dir = Path(arguments[0]), Path(arguments[1])
    wheels_dir = Path(arguments[2]) if len(arguments) == (3 if check_only else 4) else None
    try:
        if check_only:
            check_inputs(embeddable, app_dir, wheels_dir)
        else:
            payload = Path(arguments[-1])
            shutil.rmtree(payload, ignore_errors=True)
            assemble(embeddable, app_dir, wheels_dir, payload)
    except Refused as refusal:
        print(f"The payload cannot be made: {refusal}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
