"""Assembles the payload that the setup and the portable archive put beside
the two programs, from CPython's embeddable package for Windows, the
application package and its wheels:

    assemble_payload.py EMBEDDABLE_ZIP APP_DIR [WHEELS_DIR] --output PAYLOAD
    assemble_payload.py --check EMBEDDABLE_ZIP APP_DIR [WHEELS_DIR] [--output PAYLOAD]

PAYLOAD gets (made anew, only when every input passes):
  runtime\\                    every file of the embeddable zip with its bytes,
                              but its python3XY._pth
  runtime\\python3XY._pth      the zip's own lines, then, with wheels,
                              "Lib\\site-packages", then "..", the install
                              folder that holds vembrio\\; "import site"
                              switched on so that a wheel's .pth files count
  runtime\\Lib\\site-packages\\  each wheel, installed with PyPA's installer:
                              its files, its .dist-info and RECORD; no entry
                              point launchers (the application is started by
                              the product's own launcher), nothing compiled
  vembrio\\                    the application folder's content, without
                              bytecode, version-control files and the
                              leftovers of editors and tools

PAYLOAD must be new, empty, or a payload this tool made, which is then
replaced whole: the new one is made in .PAYLOAD.assembly\\ beside it, the
tool's own folder, which also keeps the list of what it made. An input that
cannot make a payload that installs and starts on Windows is refused in one
line, "<file>: <reason>", with exit code 1 and nothing written; an earlier
payload stays as it was. --check only checks. The same inputs give the same
files with the same bytes. At its end the tool says what it made.
"""

import argparse
import base64
import hashlib
import os
import re
import shutil
import stat
import sys
import zipfile
from collections import Counter
from pathlib import Path, PurePosixPath

import pefile
from installer import install
from installer.destinations import SchemeDictionaryDestination
from installer.records import InvalidRecordEntry, RecordEntry, parse_record_file
from installer.sources import WheelFile
from installer.utils import parse_metadata_file
from installer.utils import parse_wheel_filename as wheel_file_parts
from packaging.markers import InvalidMarker, UndefinedComparison, UndefinedEnvironmentName
from packaging.requirements import InvalidRequirement, Requirement
from packaging.specifiers import InvalidSpecifier, SpecifierSet
from packaging.tags import compatible_tags, cpython_tags
from packaging.utils import canonicalize_name, parse_wheel_filename
from packaging.version import InvalidVersion, Version

APPLICATION = "vembrio"
RUNTIME = "runtime"
SITE_PACKAGES = f"{RUNTIME}/Lib/site-packages"
# Left out of the application folder: what Python, version control, editors
# and tools write, by name.
LEFT_OUT_FOLDERS = {"__pycache__": "Python's bytecode", ".pytest_cache": "a tool's cache",
                    ".mypy_cache": "a tool's cache", ".ruff_cache": "a tool's cache",
                    ".ipynb_checkpoints": "a tool's cache", ".vscode": "an editor's settings",
                    ".idea": "an editor's settings",
                    ".git": "version control", ".hg": "version control", ".svn": "version control",
                    ".bzr": "version control", "CVS": "version control"}
LEFT_OUT_FILES = {".gitignore": "version control", ".gitattributes": "version control",
                  ".gitmodules": "version control", ".hgignore": "version control", ".hgtags": "version control",
                  ".cvsignore": "version control", ".DS_Store": "a file manager's", "Thumbs.db": "a file manager's",
                  "desktop.ini": "a file manager's", ".coverage": "a tool's data"}
LEFT_OUT_PATTERNS = [(re.compile(r".*\.py[co]"), "Python's bytecode"), (re.compile(r".+~"), "an editor's backup"),
                     (re.compile(r"\..+\.sw[a-p]"), "an editor's swap file"),
                     (re.compile(r"#.*#"), "an editor's autosave"), (re.compile(r"\.#.*"), "an editor's lock"),
                     (re.compile(r".+\.(orig|rej)"), "a patch's leftover")]
MACHINE_AMD64 = 0x8664
SUBSYSTEM_WINDOWS_GUI = 2
INSTALLER_NAME = b"Vembrio Studio payload\n"
# Where a wheel's .data folders go, below the payload; headers get the
# project's name below theirs.
DATA_SCHEMES = {"purelib": SITE_PACKAGES, "platlib": SITE_PACKAGES, "scripts": f"{RUNTIME}/Scripts",
                "headers": f"{RUNTIME}/Include", "data": RUNTIME}
# What Windows cannot hold in a name (Naming Files, Paths, and Namespaces):
# device names, with any extension too, and these characters.
DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", *(
    f"{device}{digit}" for device in ("COM", "LPT") for digit in "0123456789\u00b9\u00b2\u00b3")}
PROJECT_NAME = re.compile(r"[A-Z0-9]|[A-Z0-9][A-Z0-9._-]*[A-Z0-9]", re.I)
FORBIDDEN_CHARACTERS = set('<>:"/\\|?*') | {chr(code) for code in range(32)}
# The room the setup keeps for the payload's longest path: Windows' plain
# path (MAX_PATH less its terminator), less "<folder>.setup-gone-10000\",
# where the setup writes the new version first, less the shortest install
# folder, so that at least that one takes it. A folder counts 12 longer, as
# CreateDirectoryW needs (the setup's own rule, installer/plugin/target_folder.h).
LONGEST_PLAIN_PATH = 259
SIDE_FOLDER = ".setup-gone-10000\\"
SHORTEST_INSTALL_FOLDER = "C:\\Vembrio Studio"
FOLDER_EXTRA = 12
PAYLOAD_ROOM = LONGEST_PLAIN_PATH - len(SIDE_FOLDER) - len(SHORTEST_INSTALL_FOLDER)
RECORD_SIGNATURES = ("RECORD", "RECORD.jws", "RECORD.p7s")
WEAK_HASHES = {"md5", "sha1"}
LICENCE_NAME = re.compile(r"(LICEN[CS]E|COPYING|NOTICE|AUTHORS)", re.I)
LARGEST_SHOWN = 5
MADE_LIST = "made.txt"
MADE_HEADING = "What assemble_payload.py made in the payload beside this folder, one entry a line:"
MADE_NEXT = "The payload that replaces it:"
MADE_LEFTOVER = "Its own folder, while it works: "


class Refused(Exception):
    """An input that cannot make a payload that starts: its file and why."""

    def __init__(self, path, reason):
        super().__init__(f"{path}: {reason}")


def utf16_length(text):
    """The length Windows counts: UTF-16 code units."""
    return len(text.encode("utf-16-le")) // 2


def windows_key(name):
    """A name as NTFS compares it: each UTF-16 unit upper-cased by the
    volume's table, which maps one character to one (no "SS" for "ß") and
    leaves characters beyond the BMP as they are."""
    return "".join(upper if len(upper := character.upper()) == 1 and ord(character) <= 0xFFFF else character
                   for character in name)


def runtime_version(embeddable):
    """The runtime's version and the names of the zip's files; refuses a zip
    without the interpreter, the DLL or its ._pth. The minor version is the
    DLL's; the full one is the zip's name's (python-3.X.Y-embed-amd64.zip, as
    python.org names it), or 3.X.0 when the name does not say."""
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
    named = re.fullmatch(rf"python-(3\.{minor}\.\d+)-embed-amd64\.zip", Path(embeddable).name, re.I)
    return minor, Version(named.group(1) if named else f"3.{minor}.0"), names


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


def marker_environment(version):
    """What a requirement's markers see in this runtime: CPython on 64-bit
    Windows."""
    return {"os_name": "nt", "sys_platform": "win32", "platform_system": "Windows", "platform_machine": "AMD64",
            "platform_release": "10", "platform_version": "10.0", "platform_python_implementation": "CPython",
            "implementation_name": "cpython", "implementation_version": str(version),
            "python_version": f"{version.major}.{version.minor}", "python_full_version": str(version), "extra": ""}


def check_plain_path(owner, path):
    """A path inside the payload as a zip or a RECORD gives it: relative, in
    forward slashes, no part empty, "." or "..", no drive."""
    if "\\" in path:
        raise Refused(owner, f"its path {path} holds a backslash")
    if path.startswith("/"):
        raise Refused(owner, f"its path {path} is absolute")
    if re.match(r"[A-Za-z]:", path):
        raise Refused(owner, f"its path {path} names a drive")
    if any(part in ("", ".", "..") for part in path.rstrip("/").split("/")):
        raise Refused(owner, f"its path {path} leads outside its folder (an empty, . or .. part)")


def runtime_entries(embeddable, names):
    """(payload path, owner) of every file of the zip, its ._pth the
    assembly's."""
    for name in names:
        check_plain_path(embeddable, name)
    return [(f"{RUNTIME}/{name}", embeddable.name) for name in sorted(names)]


def application_entries(app_dir):
    """(payload path, source) of each file of the application, sorted, and
    (path, why) of what is left out; a link or anything but a file or a
    folder is refused."""
    for needed in ("__init__.py", "__main__.py"):
        if not (app_dir / needed).is_file():
            raise Refused(app_dir, f"no {needed}: not a package that runs with -m {APPLICATION}")
    taken, left_out = [], []

    def unreadable(error):
        raise Refused(error.filename, f"it cannot be read ({error.strerror})")

    for folder, folders, files in os.walk(app_dir, onerror=unreadable):
        folder = Path(folder)
        relative = folder.relative_to(app_dir)
        for name in folders + files:
            try:
                name.encode("utf-8")
            except UnicodeEncodeError:
                raise Refused(folder / name, "its name is not UTF-8, so Windows cannot be given it") from None
        if not folders and not files and relative.parts:
            left_out.append((relative.as_posix() + "/", "an empty folder"))
        for name in sorted(folders):
            if name in LEFT_OUT_FOLDERS:
                left_out.append(((relative / name).as_posix() + "/", LEFT_OUT_FOLDERS[name]))
            elif (folder / name).is_symlink():
                raise Refused(folder / name, "a link: the application folder must hold its files themselves")
        folders[:] = sorted(name for name in folders if name not in LEFT_OUT_FOLDERS)
        for name in sorted(files):
            path = folder / name
            reason = LEFT_OUT_FILES.get(name) or next(
                (why for pattern, why in LEFT_OUT_PATTERNS if pattern.fullmatch(name)), None)
            if reason:
                left_out.append(((relative / name).as_posix(), reason))
            elif path.is_symlink():
                raise Refused(path, "a link: the application folder must hold its files themselves")
            elif not stat.S_ISREG(path.lstat().st_mode):
                raise Refused(path, "neither a file nor a folder")
            elif not readable(path):
                raise Refused(path, "it cannot be read")
            else:
                taken.append((f"{APPLICATION}/{(relative / name).as_posix()}", path))
    return sorted(taken), sorted(left_out)


def readable(path):
    """Whether a file opens for reading (as root, access() says yes to any)."""
    try:
        with open(path, "rb"):
            return True
    except OSError:
        return False


def wheels_in(wheels_dir):
    """The wheels of the folder, sorted; anything else in it is refused."""
    if not wheels_dir:
        return []
    if not wheels_dir.is_dir():
        raise Refused(wheels_dir, "not a folder")
    wheels = []
    for path in sorted(wheels_dir.iterdir()):
        if path.is_dir():
            raise Refused(path, "a folder: the wheels are taken from the top of the wheels folder alone")
        if not path.is_file():
            raise Refused(path, "not a wheel, but neither a file nor a folder")
        if not path.name.endswith(".whl"):
            reason = "a wheel's name ends in .whl, in small letters" if path.name.lower().endswith(".whl") else \
                "not a wheel: the wheels folder holds .whl files alone (no source distributions or lists)"
            raise Refused(path, reason)
        wheels.append(path)
    return wheels


def check_wheel_names(wheels, tags):
    """Each wheel loads in this runtime, one a project; its project, version
    and the name of its .dist-info and .data folders."""
    projects = {}
    for wheel in wheels:
        try:
            name, version, _, wheel_tags = parse_wheel_filename(wheel.name)
        except Exception as error:
            raise Refused(wheel, f"not a wheel's file name ({error})") from None
        if not wheel_tags & tags:
            raise Refused(wheel, f"its tags ({', '.join(sorted(str(tag) for tag in wheel_tags))}) do not load "
                                 "in this runtime")
        project = canonicalize_name(name)
        if project in projects:
            raise Refused(wheel, f"a second wheel of {project}, beside {projects[project]['wheel'].name}")
        parts = wheel_file_parts(wheel.name)
        projects[project] = {"wheel": wheel, "project": project, "version": version,
                             "data": f"{parts.distribution}-{parts.version}.data"}
    return list(projects.values())


def same_version(text, version):
    """Whether a version as a name gives it is that version."""
    try:
        return Version(text) == version
    except InvalidVersion:
        return False


def dist_info_of(wheel, project, version, names):
    """The wheel's one .dist-info folder, of its own project, with METADATA,
    WHEEL and RECORD."""
    folders = sorted({name.split("/", 1)[0] for name in names if name.split("/", 1)[0].endswith(".dist-info")})
    if not folders:
        raise Refused(wheel, "it has no .dist-info folder: not a whole wheel")
    if len(folders) > 1:
        raise Refused(wheel, f"it has more than one .dist-info folder ({', '.join(folders)})")
    if canonicalize_name(folders[0][:-len(".dist-info")].rsplit("-", 1)[0]) != project:
        raise Refused(wheel, f"its {folders[0]} is not of {project}, as its file name says")
    if not same_version(folders[0][:-len(".dist-info")].rpartition("-")[2], version):
        raise Refused(wheel, f"its {folders[0]} is not of version {version}, as its file name says")
    for needed in ("METADATA", "WHEEL", "RECORD"):
        if f"{folders[0]}/{needed}" not in names:
            raise Refused(wheel, f"its {folders[0]} has no {needed}")
    return folders[0]


def check_record(wheel, archive, dist_info, names):
    """Every file of the wheel is in its RECORD with the hash and the size it
    has, and every RECORD entry is in the wheel."""
    try:
        rows = list(parse_record_file(archive.read(f"{dist_info}/RECORD").decode("utf-8").splitlines()))
        entries = {row[0]: RecordEntry.from_elements(*row) for row in rows}
        doubled = sorted(path for path, count in Counter(row[0] for row in rows).items() if count > 1)
    except (InvalidRecordEntry, UnicodeDecodeError) as error:
        raise Refused(wheel, f"its RECORD cannot be read ({error})") from None
    if doubled:
        raise Refused(wheel, f"its RECORD lists {doubled[0]} twice")
    for path in entries:
        check_plain_path(wheel, path)
    for name in names:
        if name not in entries:
            raise Refused(wheel, f"its {name} is not in its RECORD")
    for path, entry in entries.items():
        if path not in names:
            raise Refused(wheel, f"its RECORD lists {path}, which it does not hold")
        if path in (f"{dist_info}/{signature}" for signature in RECORD_SIGNATURES):
            continue
        if entry.hash_ is None or entry.size is None:
            raise Refused(wheel, f"its RECORD gives no hash or no size for {path}")
        if entry.hash_.name in WEAK_HASHES or entry.hash_.name not in hashlib.algorithms_guaranteed:
            raise Refused(wheel, f"its RECORD gives {path} a {entry.hash_.name} hash, not sha256 or stronger")
        data = archive.read(path)
        if len(data) != entry.size:
            raise Refused(wheel, f"its {path} has {len(data)} bytes, its RECORD says {entry.size}")
        digest = base64.urlsafe_b64encode(hashlib.new(entry.hash_.name, data).digest()).decode().rstrip("=")
        if digest != entry.hash_.value:
            raise Refused(wheel, f"its {path} does not have the {entry.hash_.name} hash its RECORD gives")


def read_wheel(found):
    """Reads and checks one wheel: its paths, its RECORD, its metadata; adds
    to `found` its metadata and the payload paths it installs."""
    wheel = found["wheel"]
    try:
        with zipfile.ZipFile(wheel) as archive:
            infos = archive.infolist()
            names = [info.filename for info in infos if not info.is_dir()]
            for info in infos:
                check_plain_path(wheel, info.filename)
            doubled = sorted({name for name in names if names.count(name) > 1})
            if doubled:
                raise Refused(wheel, f"it holds {doubled[0]} twice")
            dist_info = dist_info_of(wheel, found["project"], found["version"], set(names))
            check_record(wheel, archive, dist_info, set(names))
            metadata = parse_metadata_file(archive.read(f"{dist_info}/METADATA").decode("utf-8"))
            wheel_file = parse_metadata_file(archive.read(f"{dist_info}/WHEEL").decode("utf-8"))
    except (OSError, zipfile.BadZipFile, UnicodeDecodeError) as error:
        raise Refused(wheel, f"not a readable wheel ({error})") from None
    if not (wheel_file["Wheel-Version"] or "").startswith("1."):
        raise Refused(wheel, f"its Wheel-Version {wheel_file['Wheel-Version']} is not 1.x")
    name = metadata.get("Name") or ""
    if not PROJECT_NAME.fullmatch(name) or canonicalize_name(name) != found["project"]:
        raise Refused(wheel, f"its METADATA names the project {name or 'nothing'}, not {found['project']}, "
                             "as its file name says")
    if not same_version(metadata.get("Version") or "", found["version"]):
        raise Refused(wheel, f"its METADATA gives the version {metadata.get('Version') or 'nothing'}, not "
                             f"{found['version']}, as its file name says")
    headers = f"{DATA_SCHEMES['headers']}/{metadata.get('Name', found['project'])}"
    installed = []
    for name in names:
        scheme, _, rest = name.partition("/")
        if scheme != found["data"] and scheme.startswith(found["data"]):
            # PyPA's installer takes any name that starts with the .data
            # folder's for that folder, and never ends on one that is not.
            raise Refused(wheel, f"its {scheme} is named like its {found['data']} folder but is not it")
        if scheme != found["data"]:
            installed.append(f"{SITE_PACKAGES}/{name}")
            continue
        scheme, _, rest = rest.partition("/")
        if scheme not in DATA_SCHEMES or not rest:
            raise Refused(wheel, f"its {name} is in no folder a wheel's .data holds "
                                 f"({', '.join(sorted(DATA_SCHEMES))})")
        installed.append(f"{headers if scheme == 'headers' else DATA_SCHEMES[scheme]}/{rest}")
    installed.append(f"{SITE_PACKAGES}/{dist_info}/INSTALLER")
    found.update(dist_info=dist_info, metadata=metadata, installed=sorted(installed),
                 entry_points=f"{dist_info}/entry_points.txt" in names)


def check_top_levels(found):
    """No wheel brings a top-level vembrio, which would stand in for the
    application: not in site-packages, nor in the runtime's folder, which
    the ._pth's "." puts before the install folder."""
    for path in found["installed"]:
        for folder in (SITE_PACKAGES, RUNTIME):
            if path.startswith(folder + "/"):
                top = path[len(folder) + 1:].split("/")[0]
                if re.sub(r"\.py[cdw]?$|\.(pyd|so)$|\..*\.(pyd|so)$", "", top).lower() == APPLICATION:
                    raise Refused(found["wheel"], f"it brings a top-level {APPLICATION}, which is the application's")


def check_requirements(wheels, version):
    """Each wheel's Requires-Python holds for the runtime, and each of its
    Requires-Dist that holds on 64-bit Windows is met by a given wheel; the
    extras a requirement asks for bring theirs, other extras nothing."""
    given = {found["project"]: found for found in wheels}
    environment = marker_environment(version)
    for found in wheels:
        requires_python = found["metadata"].get("Requires-Python")
        if requires_python:
            try:
                specifier = SpecifierSet(requires_python)
            except InvalidSpecifier:
                raise Refused(found["wheel"], f"its Requires-Python {requires_python} cannot be read") from None
            if not specifier.contains(version, prereleases=True):
                raise Refused(found["wheel"], f"it needs Python {requires_python}; the runtime is {version}")
    asked = {(found["project"], "") for found in wheels}
    pending = list(asked)
    while pending:
        project, extra = pending.pop()
        found = given[project]
        for line in found["metadata"].get_all("Requires-Dist") or []:
            try:
                requirement = Requirement(line)
                holds = requirement.marker is None or requirement.marker.evaluate({**environment, "extra": extra})
            except (InvalidRequirement, InvalidMarker, UndefinedComparison, UndefinedEnvironmentName) as error:
                raise Refused(found["wheel"], f"its requirement {line} cannot be read ({error})") from None
            if not holds:
                continue
            needed = canonicalize_name(requirement.name)
            if needed not in given:
                raise Refused(found["wheel"], f"it needs {line}, and no given wheel is of {needed}")
            if not requirement.specifier.contains(given[needed]["version"], prereleases=True):
                raise Refused(found["wheel"], f"it needs {line}, and the given wheel is "
                                              f"{given[needed]['wheel'].name}")
            for wanted in requirement.extras:
                if (needed, canonicalize_name(wanted)) not in asked:
                    asked.add((needed, canonicalize_name(wanted)))
                    pending.append((needed, canonicalize_name(wanted)))


def check_name(owner, path):
    """Each part of a payload path is a name Windows can hold."""
    for part in path.split("/"):
        bad = sorted(set(part) & FORBIDDEN_CHARACTERS)
        if bad:
            shown = ", ".join(repr(character) if ord(character) < 32 else character for character in bad)
            raise Refused(owner, f"its {path}: Windows holds no name with {shown}")
        if part.endswith((".", " ")):
            raise Refused(owner, f"its {path}: Windows holds no name that ends in a dot or a blank")
        if windows_key(part.split(".")[0].rstrip(" ")) in DEVICE_NAMES:
            raise Refused(owner, f"its {path}: {part} is a device's name on Windows")


def check_collisions(entries):
    """No two payload paths are one name to Windows, which ignores letter
    case; folders shared by their exact name are one folder. `entries` are
    (path, owner), in the order the payload is made."""
    seen = {}
    for path, owner in entries:
        parts = path.split("/")
        for depth in range(1, len(parts) + 1):
            current = "/".join(parts[:depth])
            is_file = depth == len(parts)
            key = windows_key(current)
            if key not in seen:
                seen[key] = (current, owner, is_file)
                continue
            other, other_owner, other_is_file = seen[key]
            if other == current and not is_file and not other_is_file:
                continue
            where = "" if other_owner == owner else f", from {other_owner}"
            if other == current:
                raise Refused(owner, f"it would write over {current}{where}")
            raise Refused(owner, f"its {current} and {other}{where}{',' if where else ''} are one name on Windows, "
                                 "which ignores letter case")


def payload_length(path, is_folder):
    """A payload path's length as the setup counts it below the install folder."""
    return utf16_length(path) + (FOLDER_EXTRA if is_folder else 0)


def longest_path(entries):
    """(length, path) of the payload's longest path, its files' and its
    folders'."""
    lengths = set()
    for path, _ in entries:
        parts = path.split("/")
        lengths.add((payload_length(path, False), path))
        lengths |= {(payload_length("/".join(parts[:depth]), True), "/".join(parts[:depth]) + "/")
                    for depth in range(1, len(parts))}
    return max(lengths)


def check_room(entries):
    """The longest path fits in the room the setup keeps for it."""
    length, path = longest_path(entries)
    owner = next(owner for entry, owner in entries if entry == path.rstrip("/") or entry.startswith(path))
    if length > PAYLOAD_ROOM:
        raise Refused(owner, f"its {path.rstrip('/')} is {length} characters long below the install folder"
                             f"{' as a folder' if path.endswith('/') else ''}; the setup keeps room for "
                             f"{PAYLOAD_ROOM}")


def check_inputs(embeddable, app_dir, wheels_dir):
    """Every refusal, before anything is written: what the payload is made of."""
    minor, version, names = runtime_version(embeddable)
    check_interpreter(embeddable)
    pth_name = next(name for name in names if name.lower() == f"python3{minor}._pth")
    runtime = runtime_entries(embeddable, names)
    application, left_out = application_entries(app_dir)
    wheels = check_wheel_names(wheels_in(wheels_dir), runtime_tags(minor))
    for found in wheels:
        read_wheel(found)
        check_top_levels(found)
    check_requirements(wheels, version)
    entries = runtime + [(path, found["wheel"].name) for found in wheels for path in found["installed"]] + \
        [(path, app_dir) for path, _ in application]
    for path, owner in entries:
        check_name(owner, path)
    check_collisions(entries)
    check_room(entries)
    return {"pth_name": pth_name, "names": names, "wheels": wheels, "application": application,
            "left_out": left_out, "entries": entries}


def listing(folder):
    """Every entry below a folder, sorted, as the list of what was made
    holds it: "<size> <sha256> <path>" for a file, "- - <path>/" for a
    folder; a link, or anything but a file or a folder, as "? ? <path>",
    which no list holds. Links are never followed."""
    entries = []
    for parent, folders, files in os.walk(folder):
        relative = Path(parent).relative_to(folder)
        for name in folders + files:
            path = Path(parent, name)
            shown = (relative / name).as_posix()
            mode = path.lstat().st_mode
            if stat.S_ISDIR(mode):
                entries.append(f"- - {shown}/")
            elif stat.S_ISREG(mode):
                with open(path, "rb") as file:
                    digest = hashlib.file_digest(file, "sha256").hexdigest()
                entries.append(f"{path.lstat().st_size} {digest} {shown}")
            else:
                entries.append(f"? ? {shown}")
        folders[:] = [name for name in folders if not Path(parent, name).is_symlink()]
    return sorted(entries, key=lambda entry: entry.split(" ", 2)[2])


def holds_entries(folder):
    """Whether a folder holds anything but empty folders (which a build tool
    may have made for the payload's files): empty, it counts as none."""
    return folder.exists() and any(not Path(parent, name).is_dir() or Path(parent, name).is_symlink()
                                   for parent, folders, files in os.walk(folder) for name in folders + files)


def assembly_folder(payload):
    """The tool's own folder beside the payload."""
    return payload.parent / f".{payload.name}.assembly"


def read_made(own):
    """The tool's own folder as its list says: the payloads it made that may
    stand in the output (the one in place and, while one replaces it, the
    new one), and which of its building\\ and replaced\\ may be there; None
    when the folder, or anything in it, is not this tool's. The list says
    what it made by size and hash, so an edited file is no longer its."""
    if not os.path.lexists(own):
        return {"payloads": [[]], "leftovers": set()}
    if own.is_symlink() or not own.is_dir():
        return None
    made = own / MADE_LIST
    try:
        if made.is_symlink() or not made.is_file():
            # A kill while the first list was written leaves its new copy alone.
            others = [path for path in own.iterdir() if path.name != f"{MADE_LIST}.new" or path.is_symlink()
                      or not path.is_file()]
            return None if others else {"payloads": [[]], "leftovers": set()}
        lines = made.read_bytes().decode("utf-8").splitlines()
    except (OSError, UnicodeDecodeError):
        return None
    if not lines or lines[0] != MADE_HEADING:
        return None
    payloads, leftovers = [[]], set()
    for line in lines[1:]:
        if line == MADE_NEXT:
            payloads.append([])
        elif line.startswith(MADE_LEFTOVER):
            leftovers.add(line[len(MADE_LEFTOVER):])
        else:
            payloads[-1].append(line)
    for path in own.iterdir():
        if path.name == MADE_LIST or (path.name == f"{MADE_LIST}.new" and not path.is_symlink() and path.is_file()):
            continue
        if path.name not in leftovers or path.is_symlink() or not path.is_dir():
            return None
    return {"payloads": payloads, "leftovers": leftovers}


def write_made(own, payloads, leftovers=()):
    """The list of what the tool made, written whole or not at all: the
    payloads that may stand in the output, then the folders of its own that
    may be left after a kill. Written before each step it covers, so that a
    kill at any step leaves a list that holds what is there."""
    lines = [MADE_HEADING]
    for index, entries in enumerate(payloads):
        lines += ([MADE_NEXT] if index else []) + entries
    lines += [f"{MADE_LEFTOVER}{name}" for name in leftovers]
    new = own / f"{MADE_LIST}.new"
    new.write_text("".join(line + "\n" for line in lines), encoding="utf-8")
    os.replace(new, own / MADE_LIST)


def check_output(payload, inputs):
    """The output is new, an empty folder, or what this tool made there and
    nothing else, and lies in no input; its own folder beside it holds only
    what this tool made there. Anything else is the packager's and stays;
    no link there is followed."""
    if not payload.name or payload.name in (".", ".."):
        raise Refused(payload, "not a folder's name")
    for given in inputs:
        if given and payload.resolve().is_relative_to(given.resolve()):
            raise Refused(payload, f"it lies in the input {given}")
    own = assembly_folder(payload)
    made = read_made(own)
    if made is None:
        raise Refused(own, "it holds what this tool did not make, or a link: this tool's own folder for "
                           f"{payload.name} is made by it alone")
    if payload.is_symlink() or (payload.exists() and not payload.is_dir()):
        raise Refused(payload, "not a folder: the payload's folder must be new, empty or one this tool made")
    if holds_entries(payload) and listing(payload) not in made["payloads"]:
        raise Refused(payload, "it holds what this tool did not make: give a new or empty folder, "
                               "or one of its earlier payloads")
    return made


def unpack_runtime(embeddable, inputs, runtime):
    """Every file of the zip but its ._pth, with its bytes."""
    with zipfile.ZipFile(embeddable) as archive:
        for name in sorted(inputs["names"]):
            if name == inputs["pth_name"]:
                continue
            target = runtime / name
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(archive.read(name))


def write_path_file(embeddable, pth_name, runtime, with_wheels):
    """The zip's own lines, then site-packages, then the install folder, so
    that a file the user puts beside the programs never stands in for a
    wheel's module; "import site" switched on; Windows line ends, as the zip
    has them."""
    with zipfile.ZipFile(embeddable) as archive:
        lines = archive.read(pth_name).decode("utf-8-sig").splitlines()
    lines = [line for line in lines if line.strip().lstrip("#").strip() != "import site"]
    added = (["Lib\\site-packages"] if with_wheels else []) + [".."]
    lines = [line for line in lines if line not in added] + added + ["import site"]
    (runtime / pth_name).write_bytes("".join(line + "\r\n" for line in lines).encode("utf-8"))


class WheelWithoutLaunchers(WheelFile):
    """A wheel whose entry points get no launcher scripts: Debian's installer
    carries no Windows launchers, and the application is started by ours.
    entry_points.txt itself is installed with the rest of the metadata."""

    @property
    def dist_info_filenames(self):
        return [name for name in super().dist_info_filenames if name != "entry_points.txt"]


def install_wheels(wheels, runtime):
    """Each wheel into Lib\\site-packages, with its RECORD; every path was
    checked before."""
    scheme = {name: str(runtime.parent / folder) for name, folder in DATA_SCHEMES.items()}
    for found in wheels:
        with WheelWithoutLaunchers.open(found["wheel"]) as source:
            name = found["metadata"].get("Name", found["project"])
            destination = SchemeDictionaryDestination(
                {**scheme, "headers": f"{scheme['headers']}/{name}"}, interpreter="pythonw.exe",
                script_kind="win-amd64")
            install(source, destination, {"INSTALLER": INSTALLER_NAME})


def copy_application(application, target):
    """The application's files, as checked."""
    for path, source in application:
        destination = target / path
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, destination)


def replace_payload(building, payload, own, earlier):
    """The new payload in the old one's place, the old one, checked to be
    this tool's, removed. The list says, before each step, what may be
    there after it: a kill at any step leaves the output and the tool's
    own folder for the next run to take as its own."""
    made = listing(building)
    write_made(own, [earlier, made], ["building", "replaced"])
    if holds_entries(payload):
        payload.rename(own / "replaced")
    elif payload.exists():
        for parent, _, _ in sorted(os.walk(payload), reverse=True):
            os.rmdir(parent)
    building.rename(payload)
    write_made(own, [made], ["replaced"])
    if (own / "replaced").exists():
        shutil.rmtree(own / "replaced")
    write_made(own, [made])


def assemble(embeddable, inputs, payload, made):
    """The payload made in the tool's own folder, then put in place whole."""
    own = assembly_folder(payload)
    building = own / "building"
    earlier = listing(payload) if holds_entries(payload) else []
    # A build folder's output may lie in a folder not made yet.
    own.parent.mkdir(parents=True, exist_ok=True)
    own.mkdir(exist_ok=True)
    write_made(own, [earlier], ["building", "replaced"])
    for leftover in ("building", "replaced"):
        if leftover in made["leftovers"] and os.path.lexists(own / leftover):
            shutil.rmtree(own / leftover)
    write_made(own, [earlier], ["building"])
    runtime = building / RUNTIME
    runtime.mkdir(parents=True)
    try:
        unpack_runtime(embeddable, inputs, runtime)
        write_path_file(embeddable, inputs["pth_name"], runtime, bool(inputs["wheels"]))
        install_wheels(inputs["wheels"], runtime)
        copy_application(inputs["application"], building)
    except BaseException:
        shutil.rmtree(building, ignore_errors=True)
        raise
    replace_payload(building, payload, own, earlier)


def report(payload, inputs):
    """What was made: its size, its largest entries, its longest path against
    the room, the wheels' licence files and what the application folder left
    out."""
    files = [path for path in sorted(payload.rglob("*")) if path.is_file()]
    sizes = sorted(((path.stat().st_size, path.relative_to(payload).as_posix()) for path in files),
                   key=lambda item: (-item[0], item[1]))
    lines = [f"The payload in {payload}: {len(files)} files, {sum(size for size, _ in sizes):,} bytes.",
             "Largest:"] + [f"  {size:>13,} bytes  {path}" for size, path in sizes[:LARGEST_SHOWN]]
    length, path = longest_path(inputs["entries"])
    lines.append(f"Longest path: {path} ({length} characters{' as a folder' if path.endswith('/') else ''}) "
                 f"of the {PAYLOAD_ROOM} the setup keeps; install folders up to "
                 f"{LONGEST_PLAIN_PATH - len(SIDE_FOLDER) - length} characters take it.")
    for found in inputs["wheels"]:
        licences = [path for path in found["installed"] if path.startswith(f"{SITE_PACKAGES}/{found['dist_info']}/")
                    and LICENCE_NAME.match(PurePosixPath(path).name)]
        lines.append(f"Licence files of {found['wheel'].name}: {', '.join(licences) if licences else 'none'}")
        if found["entry_points"]:
            lines.append(f"{found['wheel'].name}: its entry points get no launchers in the runtime")
    lines += [f"Left out of the application folder: {path} ({why})" for path, why in inputs["left_out"]]
    print("\n".join(lines))


def main(arguments):
    parser = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].strip("\n"), add_help=False)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--output", type=Path)
    parser.add_argument("inputs", nargs="*", type=Path)
    given = parser.parse_args(arguments)
    if not 2 <= len(given.inputs) <= 3 or not (given.check or given.output):
        parser.print_usage(sys.stderr)
        return 2
    embeddable, app_dir, wheels_dir = (given.inputs + [None])[:3]
    try:
        inputs = check_inputs(embeddable, app_dir, wheels_dir)
        if given.output:
            output = Path(os.path.abspath(given.output))
            made = check_output(output, [app_dir, wheels_dir])
        if not given.check:
            assemble(embeddable, inputs, output, made)
            report(given.output, inputs)
    except Refused as refusal:
        print(f"The payload cannot be made: {refusal}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
