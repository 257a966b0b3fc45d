"""Drives the real programs in the Wine test bench that tests/bench/up made.

The bench folder holds a throwaway Wine prefix with its own home folder and
an Xvfb display. Programs are started through the starter stand-in with an
exact raw command line; message boxes are found by caption and answered with
key presses; Wine's relay channel shows the exact arguments of the calls that
matter, and the pythonw stand-in records what the application would receive.
"""

import itertools
import os
import re
import shutil
import subprocess
import time
from pathlib import Path

BUILD_DIR = Path(os.environ["VEMBRIO_BUILD_DIR"]).resolve()
SOURCE_DIR = Path(__file__).resolve().parents[2]
# The bench that tests/bench/up made; a group that needs a prefix of its own
# names another one.
BENCH_DIR = Path(os.environ.get("VEMBRIO_BENCH_DIR") or BUILD_DIR / "bench")
PREFIX = BENCH_DIR / "prefix"
DIST_DIR = BUILD_DIR / "dist"
STANDIN_DIR = BUILD_DIR / "standins"
WINE = SOURCE_DIR / "tests" / "bench" / "wine"
# Each test process keeps its own runs, so no record of another is mistaken for its own.
RUNS_DIR = BENCH_DIR / "runs" / str(os.getpid())

LAUNCHER = DIST_DIR / "Vembrio Studio.exe"
SETUP = DIST_DIR / "Vembrio Studio Setup.exe"
UNINSTALLER = DIST_DIR / "Uninstall Vembrio Studio.exe"
PYTHONW_STANDIN = STANDIN_DIR / "pythonw.exe"


def _project_version():
    """The one version of the product, as the build has it."""
    for line in (BUILD_DIR / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("CMAKE_PROJECT_VERSION:"):
            return line.split("=", 1)[1]
    raise AssertionError("no project version in the build's cache")


VERSION = _project_version()

_run_numbers = itertools.count(1)

# How long an awaited event may take before a test fails: long enough for
# the whole suite run in parallel on two loaded cores, never waited for when
# the event comes.
TIME_LIMIT = 60


def display():
    return (BENCH_DIR / "display").read_text().strip()


# Paths. Windows paths in tests are real Windows paths (C:\Apps\...); the
# prefix maps C: to drive_c and Z: to the Unix root.

def unix_path(windows_path):
    drive, rest = windows_path[0].lower(), windows_path[3:]
    root = (PREFIX / "dosdevices" / f"{drive}:").resolve()
    return root.joinpath(*[part for part in rest.split("\\") if part])


def windows_path(path):
    path = Path(path).resolve()
    drive_c = (PREFIX / "drive_c").resolve()
    if path.is_relative_to(drive_c):
        return "C:\\" + "\\".join(path.relative_to(drive_c).parts)
    return "Z:" + str(path).replace("/", "\\")


def map_drive(letter, unix_folder):
    """Makes a drive letter that shows unix_folder as its root."""
    unix_folder.mkdir(parents=True, exist_ok=True)
    link = PREFIX / "dosdevices" / f"{letter.lower()}:"
    if link.is_symlink() or link.exists():
        link.unlink()
    link.symlink_to(unix_folder)


# The install folder as an installer or a portable copy leaves it.

def make_install(folder, runtime="standin"):
    """Lays out an install folder at the Windows path `folder`.

    runtime: "standin" (the recording pythonw stand-in), "missing" (no
    runtime folder), "empty" (runtime folder without pythonw.exe), "folder"
    (a folder named pythonw.exe) or "text" (a text file named pythonw.exe).
    """
    root = unix_path(folder)
    root.mkdir(parents=True, exist_ok=True)
    shutil.copy(LAUNCHER, root / LAUNCHER.name)
    shutil.copy(UNINSTALLER, root / UNINSTALLER.name)
    runtime_dir = root / "runtime"
    if runtime != "missing":
        runtime_dir.mkdir(exist_ok=True)
    if runtime == "standin":
        shutil.copy(PYTHONW_STANDIN, runtime_dir / "pythonw.exe")
        (runtime_dir / "python313.zip").write_bytes(b"stand-in")
    elif runtime == "folder":
        (runtime_dir / "pythonw.exe").mkdir()
    elif runtime == "text":
        (runtime_dir / "pythonw.exe").write_text("not a program\n")
    (root / "vembrio").mkdir(exist_ok=True)
    (root / "vembrio" / "__main__.py").write_text("print('Vembrio Studio')\n")
    return root


def remove_tree(windows_folder):
    shutil.rmtree(unix_path(windows_folder), ignore_errors=True)


# Running programs.

def dll_overrides(extra):
    """WINEDLLOVERRIDES for one program: the bench's own (as tests/bench/wine
    sets them) and the extra ones."""
    return "mscoree,mshtml=;winemenubuilder.exe=d;" + extra


class StepFailed(AssertionError):
    """A step of the bench or of a fixture failed: not the program under test."""


def wine(program, *arguments, variables=(), timeout=2 * TIME_LIMIT):
    """Runs a Windows program of the bench to its end; returns CompletedProcess."""
    command = [str(WINE), str(BENCH_DIR), *variables, str(program), *arguments]
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)


def wine_step(step, program, *arguments, variables=()):
    """Runs a Windows program as a step that must succeed; fails naming the
    step, its exit code and its output."""
    result = wine(program, *arguments, variables=variables)
    if result.returncode != 0:
        raise StepFailed(f"{step}: exit code {result.returncode}\n"
                         f"stdout: {result.stdout}\nstderr: {result.stderr}")
    return result


def probe(*arguments):
    return wine_step(f"probe {' '.join(arguments)}", STANDIN_DIR / "probe.exe", *arguments).stdout.splitlines()


def console_lines(step, program, *arguments):
    """What a console program of the bench printed, as lines; fails as a
    step when it fails. Wine 10's own console programs (uninstaller --list,
    say) often print nothing when their error output goes elsewhere than
    their standard output, so both go to one file."""
    RUNS_DIR.mkdir(parents=True, exist_ok=True)
    output = RUNS_DIR / f"{next(_run_numbers)}.console"
    with open(output, "w") as out:
        result = subprocess.run([str(WINE), str(BENCH_DIR), str(program), *arguments], stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT, timeout=2 * TIME_LIMIT)
    text = output.read_text(errors="replace")
    if result.returncode != 0:
        raise StepFailed(f"{step}: exit code {result.returncode}\noutput: {text}")
    return text.splitlines()


_user_folders = {}


def user_folder(name):
    """A folder of the bench's user as the bench's Windows has it, since Wine
    versions put them in different places: "programs" (the Start menu's),
    "desktop", "common programs", "local app data" or "temp" (the temporary
    folder, with its final backslash, as GetTempPathW gives it)."""
    if not _user_folders:
        names = ("programs", "desktop", "common programs", "local app data")
        _user_folders.update(zip(names, probe("folders")))
        _user_folders["temp"] = probe("temp")[0]
    return _user_folders[name]


# The registry, written and read in one step each.

def import_registry(step, keys):
    """Writes {key: {name: value}} in one reg import; a value of None for a
    key deletes it with all it holds. Strings are REG_SZ, ints REG_DWORD."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in keys.items():
        full = long_key(key)
        if values is None:
            lines += [f"[-{full}]", ""]
            continue
        lines.append(f"[{full}]")
        for name, value in values.items():
            if isinstance(value, int):
                lines.append(f'"{name}"=dword:{value:08x}')
            else:
                escaped = value.replace("\\", "\\\\").replace('"', '\\"')
                lines.append(f'"{name}"="{escaped}"')
        lines.append("")
    RUNS_DIR.mkdir(parents=True, exist_ok=True)
    reg_file = RUNS_DIR / f"{next(_run_numbers)}.reg"
    reg_file.write_bytes(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))
    wine_step(step, "reg", "import", windows_path(reg_file))


def registry_keys(root):
    """Every key below root, root included, as the registry holds it now."""
    result = wine("reg", "query", root, "/s")
    if result.returncode != 0:
        if "Unable to find" in result.stderr + result.stdout:
            return set()
        raise StepFailed(f"reg query {root} /s: exit code {result.returncode}\n{result.stdout}{result.stderr}")
    return {line.strip() for line in result.stdout.splitlines() if line.startswith("HKEY_")}


def long_key(key):
    return key.replace("HKCU\\", "HKEY_CURRENT_USER\\", 1)


def probe_unescape(escaped):
    """A text the probe printed C-escaped."""
    units = re.sub(r"\\(r|n|\\|u[0-9a-f]{4})", _unescape_probe, escaped)
    return units.encode("utf-16-le", "surrogatepass").decode("utf-16-le")


def system_text(code):
    """The bench's own text for an error code, as FormatMessageW returns it."""
    return probe_unescape(probe("text", str(code))[0])


def _unescape_probe(match):
    token = match.group(1)
    return {"r": "\r", "n": "\n", "\\": "\\"}.get(token) or chr(int(token[1:], 16))


class Started:
    """A program started by the starter stand-in, still running or ended."""

    def __init__(self, program, command_line, show=None, relay=False, environment=None, message_boxes=False):
        number = next(_run_numbers)
        RUNS_DIR.mkdir(parents=True, exist_ok=True)
        self.request = RUNS_DIR / f"{number}.request"
        self.record = RUNS_DIR / f"{number}.record"
        self.stdout_file = RUNS_DIR / f"{number}.out"
        self.trace_file = RUNS_DIR / f"{number}.trace"
        program = program if isinstance(program, str) else windows_path(program)
        fields = [program, command_line, "" if show is None else str(show)]
        self.request.write_bytes("".join(f + "\0" for f in fields).encode("utf-16-le", "surrogatepass"))

        variables = [f"STANDIN_RECORD={windows_path(self.record)}"]
        variables += [f"{name}={value}" for name, value in (environment or {}).items()]
        if relay:
            variables.append("WINEDEBUG=+pid,+relay")
        elif message_boxes:
            variables.append("WINEDEBUG=+msgbox")
        command = [str(WINE), str(BENCH_DIR), *variables, str(STANDIN_DIR / "starter.exe"),
                   windows_path(self.request)]
        for _ in range(2):
            with open(self.stdout_file, "w") as out, open(self.trace_file, "w") as trace:
                self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=trace)
            self._exit_code = None
            # Once in a CI run, Wine failed to create a freshly copied program
            # with ERROR_INTERNAL_ERROR (1359) before any of its code ran; that
            # is the bench's fault, not the program's, so it is tried again.
            if not self._failed_to_create_with(1359):
                break

    def _failed_to_create_with(self, code):
        deadline = time.monotonic() + TIME_LIMIT
        while time.monotonic() < deadline:
            if re.search(r"^started ", self.stdout_file.read_text(), re.M):
                return False
            if self.process.poll() is not None:
                return f"CreateProcessW failed with {code}\n" in self.trace_file.read_text(errors="replace")
            time.sleep(0.02)
        return False

    def wait(self, timeout=TIME_LIMIT):
        """The program's exit code."""
        if self._exit_code is None:
            self._exit_code = self.process.wait(timeout=timeout)
        return self._exit_code

    def ended(self):
        return self.process.poll() is not None

    def pid(self):
        """The started program's process id, as Wine's traces print it."""
        deadline = time.monotonic() + TIME_LIMIT
        while time.monotonic() < deadline:
            match = re.search(r"^started ([0-9a-f]+)$", self.stdout_file.read_text(), re.M)
            if match:
                return match.group(1)
            time.sleep(0.05)
        raise AssertionError("the starter never started the program")

    def end_clock(self):
        """The wall-clock time the starter saw the program end, in seconds."""
        self.wait()
        match = re.search(r"^end clock ([0-9]+)$", self.stdout_file.read_text(), re.M)
        return int(match.group(1)) / 1e7

    def starter_environment(self):
        """The environment the program inherited from the starter."""
        return parse_environment(Path(str(self.request) + ".env").read_bytes().decode("utf-16-le"))

    def box_texts(self):
        """The text of each message box the program (or a child) showed, in
        order, from Wine's msgbox channel (message_boxes=True)."""
        text = self.trace_file.read_text(errors="replace")
        return [unescape_relay(match.group(1)) for match in _BOX_TEXT.finditer(text)]

    def calls(self, name):
        """Each traced call of `name` made by the started program, as a table
        of its named arguments (see CALL_FIELDS)."""
        return [named_arguments(name, arguments) for _, arguments in self.call_sequence(name)]

    def call_names(self, *names):
        """The names of the started program's traced calls of these names, in order."""
        return [name for name, _ in self.call_sequence(*names)]

    def call_sequence(self, *names):
        """(name, arguments) of the started program's traced calls of these names, in order."""
        pid = self.pid()
        text = self.trace_file.read_text(errors="replace")
        return [(match.group(2), parse_arguments(match.group(3))) for match in _CALL.finditer(text)
                if match.group(1) == pid and match.group(2) in names]


# The calls the tests read, with a name for each argument that they compare;
# None marks an argument left out (an output buffer's address, say).
CALL_FIELDS = {
    "user32.MessageBoxW": ("owner", "text", "caption", "style"),
    "KERNEL32.CreateProcessW": ("application name", "command line", "process attributes", "thread attributes",
                                "inherit handles", "creation flags", "environment", "current folder", None, None),
    "KERNEL32.SetEnvironmentVariableW": ("name", "value"),
    "KERNEL32.FormatMessageW": ("flags", "source", "message id", "language", None, "size", "arguments"),
    "shell32.SHGetFolderPathW": ("owner", "folder", "token", "flags", None),
    "KERNEL32.DeleteFileW": ("path",),
    "advapi32.RegDeleteTreeW": ("key", "sub key"),
    "KERNEL32.SetDefaultDllDirectories": ("flags",),
    "KERNEL32.LoadLibraryExW": ("name", "file", "flags"),
    "KERNEL32.GetTempPathW": ("capacity", None),
    "KERNEL32.GetSystemDirectoryW": (None, "capacity"),
}
# Texts that may also be given as none (0 on the relay channel).
TEXT_FIELDS = {"text", "caption", "application name", "command line", "current folder", "name", "value", "path",
               "sub key"}


def named_arguments(name, arguments):
    """{field: value}: a text as str (None for none), any other value cut to
    its low 32 bits, since relay may print junk in the upper half of a 32-bit
    argument (handles such as HKEY_CURRENT_USER compare that way too)."""
    fields = CALL_FIELDS[name]
    if len(arguments) != len(fields):
        raise AssertionError(f"{name} traced with {len(arguments)} arguments: {arguments}")
    named = {}
    for field, value in zip(fields, arguments):
        if field is None:
            continue
        if isinstance(value, str):
            named[field] = value
        elif field in TEXT_FIELDS and value == 0:
            named[field] = None
        else:
            named[field] = value & 0xFFFFFFFF
    return named


def message_box(text, caption, style):
    return {"owner": 0, "text": text, "caption": caption, "style": style}


def process_start(application_name, command_line, creation_flags, current_folder):
    """The CreateProcessW call both programs make: no security attributes,
    no inherited handles, the environment inherited."""
    return {"application name": application_name, "command line": command_line, "process attributes": 0,
            "thread attributes": 0, "inherit handles": 0, "creation flags": creation_flags, "environment": 0,
            "current folder": current_folder}


# The relay channel: "0124:0128:Call user32.MessageBoxW(00000000,0031f7c0 L\"text\",...) ret=...".

_BOX_TEXT = re.compile(r'^(?:[0-9a-f]+:)+trace:msgbox:MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"', re.M)
_CALL = re.compile(r"^([0-9a-f]+):[0-9a-f]+:Call ([\w.]+)\((.*)\) ret=[0-9a-f]+$", re.M)


class CutText(str):
    """The start of a wide text that the relay channel printed only in part."""


_ARGUMENT = re.compile(r'([0-9a-f]+)(?: L"((?:[^"\\]|\\.)*)"(\.\.\.)?)?')


def parse_arguments(text):
    """Relay arguments: an int for a plain value, a str for a wide text."""
    arguments = []
    position = 0
    while position < len(text):
        match = _ARGUMENT.match(text, position)
        if not match:
            raise ValueError(f"cannot read relay arguments: {text}")
        if match.group(2) is not None:
            wide_text = unescape_relay(match.group(2))
            arguments.append(CutText(wide_text) if match.group(3) else wide_text)
        else:
            arguments.append(int(match.group(1), 16))
        position = match.end() + 1  # the comma
    return arguments


def unescape_relay(text):
    units = []
    position = 0
    while position < len(text):
        char = text[position]
        if char != "\\":
            units.append(ord(char))
            position += 1
            continue
        following = text[position + 1]
        if following in 'nrt"\\':
            units.append(ord({"n": "\n", "r": "\r", "t": "\t"}.get(following, following)))
            position += 2
        else:
            units.append(int(text[position + 1:position + 5], 16))
            position += 5
    return b"".join(u.to_bytes(2, "little") for u in units).decode("utf-16-le", "surrogatepass")


# What the pythonw stand-in recorded.

class Record:
    def __init__(self, path):
        fields = path.read_bytes().decode("utf-16-le", "surrogatepass").split("\0")
        self.command_line, self.current_folder = fields[0], fields[1]
        self.startup_flags, self.show_window = int(fields[2]), int(fields[3])
        self.environment = parse_environment("\0".join(fields[4:]))


def parse_environment(block):
    environment = {}
    for entry in block.split("\0"):
        if entry:
            name, _, value = entry[1:].partition("=")  # names may start with '='
            environment[entry[0] + name] = value
    return environment


def wait_for_file(path, timeout=TIME_LIMIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists():
            return True
        time.sleep(0.05)
    return False


def wait_for_record(started, timeout=TIME_LIMIT):
    if not wait_for_file(started.record, timeout):
        raise AssertionError("the application was never started")
    return Record(started.record)


# Message boxes, found by their caption and answered as a person would.

def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=20,
                          env={"DISPLAY": display(), "PATH": os.environ.get("PATH", "/usr/bin:/bin")})


def visible_windows(caption_pattern):
    result = xdotool("search", "--onlyvisible", "--name", caption_pattern)
    return result.stdout.split()


def wait_for_box(caption, started=None, timeout=TIME_LIMIT, caption_pattern=None):
    """The window id of the visible box with exactly this caption (or one
    that matches the pattern)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        windows = visible_windows(caption_pattern or "^" + re.escape(caption) + "$")
        if windows:
            return windows[0]
        if started is not None and started.ended():
            raise AssertionError(f"the program ended with {started.wait()} before a box '{caption}' showed")
        time.sleep(0.05)
    raise AssertionError(f"no box '{caption}' showed within {timeout} s")


def window_picture(window):
    """What the window shows now, grabbed from the display."""
    from PIL import ImageGrab  # Debian's python3-pil; only the box tests need it

    geometry = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).stdout.split())
    if not geometry:
        return None
    x, y, width, height = (int(geometry[name]) for name in ("X", "Y", "WIDTH", "HEIGHT"))
    return ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=display())


def wait_until_drawn(window, timeout=TIME_LIMIT):
    """Wine maps a box before it paints it, and a key sent before then can be
    lost: the box is ready once its picture shows more than a background and
    stays the same between two looks."""
    previous = None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        picture = window_picture(window)
        colours = picture.getcolors(64) if picture is not None else [None]
        if picture is not None and (colours is None or len(colours) > 3) and picture.tobytes() == previous:
            return
        previous = picture.tobytes() if picture is not None else None
        time.sleep(0.05)
    raise AssertionError(f"the box {window} was never drawn within {timeout} s")


def press(window, key):
    xdotool("key", "--window", window, key)
    # Otherwise the X server may keep the key down and autorepeat answers
    # the next box.
    xdotool("keyup", key)


def answer_box(window, key):
    """Presses the key once the box is drawn, and once more if the box is
    still there; fails if it never goes."""
    wait_until_drawn(window)
    for patience in (5, TIME_LIMIT):
        press(window, key)
        if box_gone(window, patience):
            return
    raise AssertionError(f"the box {window} did not close on the key {key}")


def box_gone(window, timeout=TIME_LIMIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if window not in visible_windows("."):
            return True
        time.sleep(0.05)
    return False


def close_leftover_boxes():
    """Answers any box a failed earlier test left open, so it cannot be taken
    for the box of the next test."""
    for caption in ("Vembrio Studio", "Uninstall Vembrio Studio"):
        for window in visible_windows("^" + re.escape(caption) + "$"):
            press(window, "Escape")
            press(window, "Return")
            box_gone(window, timeout=5)


# The installer's window: every page and every box of its own carry this
# caption; the welcome and finish pages show the side picture, whose
# night-sky colour tells them from the others.
SETUP_CAPTION = "^Vembrio Studio Setup$"
SIDE_PICTURE_COLOUR = (0x2A, 0x31, 0x3D)


def shows_side_picture(window):
    picture = window_picture(window)
    return picture is not None and picture.convert("RGB").getpixel((20, 60)) == SIDE_PICTURE_COLOUR


def next_page(window, started, side_picture):
    """Waits until the setup window shows a page with (welcome, finish) or
    without (folder, progress) the side picture, drawn and ready for keys."""
    deadline = time.monotonic() + TIME_LIMIT
    while shows_side_picture(window) != side_picture:
        if started.ended():
            raise AssertionError(f"the setup ended with {started.wait()} before the next page")
        if time.monotonic() > deadline:
            raise AssertionError("the setup never showed the next page")
        time.sleep(0.1)
    wait_until_drawn(window)


def new_box(window, started):
    """The box the setup shows over its window (it has the same caption)."""
    deadline = time.monotonic() + TIME_LIMIT
    while time.monotonic() < deadline:
        boxes = [found for found in visible_windows(SETUP_CAPTION) if found != window]
        if boxes:
            return boxes[0]
        if started.ended():
            raise AssertionError(f"the setup ended with {started.wait()} before its box showed")
        time.sleep(0.05)
    raise AssertionError("the setup showed no box")


def open_folder_page(started):
    """The setup's window once it shows the folder page: the welcome page
    awaited and left with Return."""
    window = wait_for_box(None, started, caption_pattern=SETUP_CAPTION)
    next_page(window, started, side_picture=True)
    press(window, "Return")
    next_page(window, started, side_picture=False)
    return window
