"""Starting programs in the bench: a Windows program run to its end (a step
that must succeed, or a console program whose output is read), and a program
under test started through the starter stand-in with an exact raw command
line, its exit code, process id, relay calls and box texts read back.
Wine's error 1359 on a freshly copied program is tried again here."""

import os
import re
import signal
import subprocess
import time
from pathlib import Path

from .places import BENCH_DIR, PREFIX, RUNS_DIR, STANDIN_DIR, STARTED_BY, TIME_LIMIT, WINE, new_run, windows_path
from .records import parse_environment, wait_for_file
from .relay import BOX_TEXT, CALL, named_arguments, parse_arguments, unescape_relay


def dll_overrides(extra):
    """WINEDLLOVERRIDES for one program: the bench's own (as tests/bench/wine
    sets them) and the extra ones."""
    return "mscoree,mshtml=;winemenubuilder.exe=d;" + extra


class StepFailed(AssertionError):
    """A step of the bench or of a fixture failed: not the program under test."""


def wine_command(*arguments, variables=()):
    """The command line that runs a Windows program of the bench as this
    test process's own."""
    return [str(WINE), str(BENCH_DIR), STARTED_BY, *variables, *[str(argument) for argument in arguments]]


# What Wine's loader prints when, on a loaded machine, it could not start a
# program at all (seen with reg.exe and the starter): none of the program's
# code ran, so starting it again is safe.
NOT_STARTED_BY_WINE = "ShellExecuteEx failed"


def wine(program, *arguments, variables=(), timeout=2 * TIME_LIMIT):
    """Runs a Windows program of the bench to its end; returns CompletedProcess."""
    command = wine_command(program, *arguments, variables=variables)
    for _ in range(3):
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)
        if result.returncode == 0 or NOT_STARTED_BY_WINE not in result.stderr:
            break
    return result


def wine_step(step, program, *arguments, variables=()):
    """Runs a Windows program as a step that must succeed; fails naming the
    step, its exit code and its output."""
    result = wine(program, *arguments, variables=variables)
    if result.returncode != 0:
        raise StepFailed(f"{step}: exit code {result.returncode}\n"
                         f"stdout: {result.stdout}\nstderr: {result.stderr}")
    return result


def console_lines(step, program, *arguments):
    """What a console program of the bench printed, as lines; fails as a
    step when it fails. Wine 10's own console programs (uninstaller --list,
    say) often print nothing when their error output goes elsewhere than
    their standard output, so both go to one file."""
    output = RUNS_DIR / f"{new_run()}.console"
    with open(output, "w") as out:
        result = subprocess.run(wine_command(program, *arguments), stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT, timeout=2 * TIME_LIMIT)
    text = output.read_text(errors="replace")
    if result.returncode != 0:
        raise StepFailed(f"{step}: exit code {result.returncode}\noutput: {text}")
    return text.splitlines()


def _identity(path):
    status = os.stat(path)
    return status.st_dev, status.st_ino


def _bench_entries(marker):
    """(Unix process id, program path) of the processes of this bench's
    prefix, in this machine's own root, whose environment holds `marker`.
    /proc shows the processes of every chroot and container, and a run in
    another root may have a prefix of the same path."""
    own_prefix = f"WINEPREFIX={PREFIX}".encode()
    own_root = _identity("/proc/self/root")
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            environment = (entry / "environ").read_bytes().split(b"\0")
            if own_prefix not in environment or marker not in environment:
                continue
            if _identity(entry / "root") != own_root:
                continue
            program = (entry / "cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        yield int(entry.name), program


def program_file_name(program):
    return re.split(r"[\\/]", program)[-1]


def bench_processes(program_name):
    """The Unix process ids of this bench's Windows processes started from a
    program of this file name (letter case ignored). Found by the bench's
    own WINEPREFIX and root, never by the name alone: another build or bench
    may run a program of the same name."""
    return [pid for pid, program in _bench_entries(f"WINEPREFIX={PREFIX}".encode())
            if program_file_name(program).lower() == program_name.lower()]


# The prefix's own services, which a program may bring up and which stay
# for the next; and a console, which ends with its program.
WINE_OWN = {"wineserver", "wineserver64", "services.exe", "explorer.exe", "winedevice.exe", "plugplay.exe",
            "svchost.exe", "rpcss.exe", "wineboot.exe", "conhost.exe"}


def own_processes():
    """{Unix process id: program} of the Windows programs this test process
    started, and what they started, still running."""
    return {pid: program for pid, program in _bench_entries(STARTED_BY.encode())
            if program_file_name(program).lower() not in WINE_OWN}


def end_own_processes(grace=10):
    """Ends what this test process started that still runs, after `grace`
    seconds for it to end by itself (an uninstaller's clean-up pauses for
    two); returns the programs it had to kill."""
    deadline = time.monotonic() + grace
    while own_processes() and time.monotonic() < deadline:
        time.sleep(0.1)
    killed = []
    for pid, program in own_processes().items():
        continue_process(pid)
        if kill_process(pid):
            killed.append(f"{program_file_name(program)} (process {pid})")
    return killed


def wait_for_own_commands():
    """Waits until no cmd that this test process started, and no ping of
    one, runs any more: an uninstaller's cleanup has then ended."""
    deadline = time.monotonic() + TIME_LIMIT
    while [program for program in own_processes().values()
           if program_file_name(program).lower() in ("cmd.exe", "ping", "ping.exe")]:
        if time.monotonic() > deadline:
            raise AssertionError(f"a command still runs after {TIME_LIMIT} s")
        time.sleep(0.1)


# The uninstaller's cleanup pause as the bench shows it: cmd starts ping by
# the full path its command line gives.
CLEANUP_PAUSE = "ping.exe"


def wait_for_bench_process(program_name, started=None):
    """The Unix process id of this bench's one process of that program, once
    it runs; fails if there are more, or if `started` ends first."""
    deadline = time.monotonic() + TIME_LIMIT
    while time.monotonic() < deadline:
        found = bench_processes(program_name)
        if len(found) > 1:
            raise AssertionError(f"{len(found)} processes of {program_name} run in the bench")
        if found:
            return found[0]
        if started is not None and started.ended():
            raise AssertionError(f"the program ended with {started.wait()} before {program_name} ran")
        time.sleep(0.01)
    raise AssertionError(f"no process of {program_name} within {TIME_LIMIT} s")


def pause_process(pid):
    """Stops a process where it is (SIGSTOP), as a program that hangs would;
    continue_process lets it go on."""
    os.kill(pid, signal.SIGSTOP)


def continue_process(pid):
    try:
        os.kill(pid, signal.SIGCONT)
    except ProcessLookupError:
        pass


def kill_process(pid):
    """Ends a process at once, as a power cut or End task would: nothing of
    its own clean-up runs. False if it had already ended."""
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        return False
    return True


class Started:
    """A program started by the starter stand-in, still running or ended."""

    def __init__(self, program, command_line, show=None, relay=False, environment=None, message_boxes=False,
                 linger=False):
        """linger: the application stand-in it starts stays alive until
        release_application()."""
        number = new_run()
        self.request = RUNS_DIR / f"{number}.request"
        self.record = RUNS_DIR / f"{number}.record"
        self.release_file = RUNS_DIR / f"{number}.release"
        self.stdout_file = RUNS_DIR / f"{number}.out"
        self.trace_file = RUNS_DIR / f"{number}.trace"
        program = program if isinstance(program, str) else windows_path(program)
        fields = [program, command_line, "" if show is None else str(show)]
        self.request.write_bytes("".join(f + "\0" for f in fields).encode("utf-16-le", "surrogatepass"))

        variables = [f"STANDIN_RECORD={windows_path(self.record)}"]
        variables += [f"{name}={value}" for name, value in (environment or {}).items()]
        if linger:
            variables.append(f"STANDIN_LINGER_UNTIL={windows_path(self.release_file)}")
        if relay:
            variables.append("WINEDEBUG=+pid,+relay" + (",+msgbox" if message_boxes else ""))
        elif message_boxes:
            variables.append("WINEDEBUG=+msgbox")
        command = wine_command(STANDIN_DIR / "starter.exe", windows_path(self.request), variables=variables)
        for _ in range(3):
            with open(self.stdout_file, "w") as out, open(self.trace_file, "w") as trace:
                self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=trace)
            self._exit_code = None
            # Once in a CI run, Wine failed to create a freshly copied program
            # with ERROR_INTERNAL_ERROR (1359) before any of its code ran, and
            # on a loaded machine it sometimes cannot start the starter
            # itself; that is the bench's fault, not the program's, so it is
            # tried again.
            if not self._failed_to_create_with(1359):
                break

    def _failed_to_create_with(self, code):
        deadline = time.monotonic() + TIME_LIMIT
        while time.monotonic() < deadline:
            if re.search(r"^started ", self.stdout_file.read_text(), re.M):
                return False
            if self.process.poll() is not None:
                trace = self.trace_file.read_text(errors="replace")
                return f"CreateProcessW failed with {code}\n" in trace or NOT_STARTED_BY_WINE in trace
            time.sleep(0.02)
        return False

    def wait(self, timeout=TIME_LIMIT):
        """The program's exit code, all 32 bits of it: a Unix parent sees
        only the low 8 of the starter's, so it is read from what the
        starter printed."""
        if self._exit_code is None:
            unix_code = self.process.wait(timeout=timeout)
            match = re.search(r"^exit code ([0-9]+)$", self.stdout_file.read_text(), re.M)
            self._exit_code = int(match.group(1)) if match else unix_code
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

    def release_application(self):
        """Lets a lingering application stand-in end, as its user closing
        it would; the wall-clock time it ended, in seconds."""
        self.release_file.touch()
        end_mark = Path(str(self.record) + ".end")
        if not wait_for_file(end_mark):
            raise AssertionError("the application never ended")
        return int(end_mark.read_bytes().decode("utf-16-le")) / 1e7

    def starter_environment(self):
        """The environment the program inherited from the starter."""
        return parse_environment(Path(str(self.request) + ".env").read_bytes().decode("utf-16-le"))

    def box_texts(self):
        """The text of each message box the program (or a child) showed, in
        order, from Wine's msgbox channel (message_boxes=True)."""
        text = self.trace_file.read_text(errors="replace")
        return [unescape_relay(match.group(1)) for match in BOX_TEXT.finditer(text)]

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
        return [(match.group(2), parse_arguments(match.group(3))) for match in CALL.finditer(text)
                if match.group(1) == pid and match.group(2) in names]
