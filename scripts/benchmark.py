"""Measures the launcher's cost under Wine and writes the results file.

Usage: benchmark.py ROUNDS RESULTS_FILE

Four ways of getting something started, measured in one run, interleaved
round by round after a warm-up, each from the starter's clock just before
its CreateProcessW:
  a: the stand-in application started directly, until its own code runs;
  b: the same through the launcher, until the stand-in's code runs;
  c: a do-nothing program built like ours, until it has ended;
  d: a .cmd script of the kind a packager might write instead of the
     launcher, which clears the same variables and uses start, until the
     stand-in's code runs.
"""

import datetime
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import bench  # noqa: E402

FOLDER = r"C:\Benchmark\Vembrio Studio"
WARM_UP = 3
SIZE_BUDGET = 64 * 1024
# The user's environment holds some of what the launcher and the script clear.
USER_ENVIRONMENT = {"PYTHONPATH": r"C:\my-libs", "PYTHONNOUSERSITE": "0", "QT_QPA_PLATFORM": "offscreen"}
SCRIPT = r"""@echo off
rem Starts Vembrio Studio without the launcher.
cd /d "%~dp0"
set PYTHONHOME=
set PYTHONPATH=
set PYTHONSTARTUP=
set PYTHONNOUSERSITE=1
set QT_PLUGIN_PATH=
set QT_QPA_PLATFORM_PLUGIN_PATH=
set QT_QPA_PLATFORM=
start "" "%~dp0runtime\pythonw.exe" -I -m vembrio %*
"""

PYTHONW = FOLDER + r"\runtime\pythonw.exe"
LAUNCHER = FOLDER + r"\Vembrio Studio.exe"
NOOP = FOLDER + r"\noop.exe"
CMD_SCRIPT = FOLDER + r"\Vembrio Studio.cmd"
WAYS = {
    "a": ("stand-in application started directly", PYTHONW, f'"{PYTHONW}" -I -m vembrio '),
    "b": ("through the launcher", LAUNCHER, f'"{LAUNCHER}"'),
    "c": ("do-nothing program", NOOP, f'"{NOOP}"'),
    "d": (".cmd script with start", r"C:\windows\system32\cmd.exe", f'cmd.exe /d /c ""{CMD_SCRIPT}""'),
}


def measure(way):
    _, program, command_line = WAYS[way]
    started = bench.Started(program, command_line, environment=USER_ENVIRONMENT)
    if started.wait() != 0:
        raise RuntimeError(f"{way}: {command_line} ended with {started.wait()}:\n"
                           + started.trace_file.read_text(errors="replace"))
    start = started.clock("start")
    end = started.clock("end") if way == "c" else bench.application_clock(started)
    # Let the stand-in, and for d the start command, end before the next start.
    time.sleep(0.3)
    return end - start


def wine_version():
    return subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()


def main():
    rounds, results_file = int(sys.argv[1]), Path(sys.argv[2])
    root = bench.make_install(FOLDER)
    (root / "noop.exe").write_bytes((bench.STANDIN_DIR / "noop.exe").read_bytes())
    (root / "Vembrio Studio.cmd").write_bytes(SCRIPT.replace("\n", "\r\n").encode())

    times = {way: [] for way in WAYS}
    order = list(WAYS)
    for number in range(WARM_UP + rounds):
        # Each round starts with another way, so no way always follows the same one.
        order = order[1:] + order[:1]
        for way in order:
            took = measure(way)
            if number >= WARM_UP:
                times[way].append(took)
        print(f"round {number + 1 - WARM_UP if number >= WARM_UP else 'warm-up'}", end="\r", flush=True)

    median = {way: statistics.median(values) * 1000 for way, values in times.items()}
    a, b, c, d = (median[way] for way in "abcd")
    own_cost = (b - a) / c
    lines = [
        "# Launch cost and size",
        "",
        f"Written by `scripts/benchmark` on {datetime.date.today()}, {wine_version()}, "
        f"{rounds} interleaved rounds after {WARM_UP} for warm-up. Each time runs from the "
        "starter's clock just before its `CreateProcessW` to the moment the stand-in "
        "application's own code begins (for c: until the program has ended).",
        "",
        "| | What is started | Median |",
        "|---|---|---|",
        *[f"| {way} | {WAYS[way][0]} | {median[way]:.1f} ms |" for way in WAYS],
        "",
        "| Ratio | Value | Target |",
        "|---|---|---|",
        f"| b/a | {b / a:.2f} | |",
        f"| (b−a)/c, the launcher's own cost in program starts | {own_cost:.2f} | ≤ 1.1 "
        f"({'met' if own_cost <= 1.1 else 'missed'}) |",
        f"| d/b, the .cmd script against the launcher | {d / b:.2f} | ≥ 2 ({'met' if d / b >= 2 else 'missed'}) |",
        "",
        "| Program | Size | Budget |",
        "|---|---|---|",
    ]
    for program in (bench.LAUNCHER, bench.UNINSTALLER):
        size = program.stat().st_size
        lines.append(f"| `{program.name}` | {size} bytes ({size / 1024:.1f} KiB) | ≤ 64 KiB "
                     f"({'met' if size <= SIZE_BUDGET else 'missed'}) |")
    text = "\n".join(lines) + "\n"
    results_file.parent.mkdir(parents=True, exist_ok=True)
    results_file.write_text(text)
    print(text)


if __name__ == "__main__":
    main()
