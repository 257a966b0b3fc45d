"""Measures the launcher's cost under Wine and writes the results file.

Usage: benchmark.py ROUNDS RESULTS_FILE

Five ways of getting something started, measured in one run of the
stopwatch stand-in, interleaved round by round after a warm-up, the order
rotating each round, each from the stopwatch's clock just before its
CreateProcessW:
  a: the stand-in application started directly, until its own code runs;
  b: the same through the launcher, until the stand-in's code runs;
  c: a do-nothing program built like ours, until it has ended;
  d: a .cmd script of the kind a packager might write instead of the
     launcher, which clears the same variables and uses start, until the
     stand-in's code runs;
  e: the least possible launcher (tests/standins/least_launcher.c), timed
     as b: the floor of what any launcher costs.
"""

import datetime
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import bench  # noqa: E402

FOLDER = r"C:\Benchmark\Vembrio Studio"
WARM_UP = 3
# Under Wine a start that overlaps the end of the last one takes about twice
# as long; after this pause nothing of the last start is left.
PAUSE_MS = 150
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
LEAST_LAUNCHER = FOLDER + r"\least_launcher.exe"
WAYS = {
    "a": ("stand-in application started directly", PYTHONW, f'"{PYTHONW}" -I -m vembrio '),
    "b": ("through the launcher", LAUNCHER, f'"{LAUNCHER}"'),
    "c": ("do-nothing program", NOOP, f'"{NOOP}"'),
    "d": (".cmd script with start", r"C:\windows\system32\cmd.exe", f'cmd.exe /d /c ""{CMD_SCRIPT}""'),
    "e": ("least possible launcher", LEAST_LAUNCHER, f'"{LEAST_LAUNCHER}"'),
}
TARGET_B_E = 1.05


def time_ways(ways, rounds, warm_up=WARM_UP, pause_ms=PAUSE_MS):
    """{way: [seconds]} of each way's starts, all timed by one stopwatch.

    ways: {name: (description, program, command line)}; c ends when its
    program has ended, every other way when the stand-in's code begins.
    """
    fields = [str(rounds), str(warm_up), str(pause_ms)]
    for way, (_, program, command_line) in ways.items():
        fields += [way, program, command_line, "exit" if way == "c" else "application"]
    bench.RUNS_DIR.mkdir(parents=True, exist_ok=True)
    plan = bench.RUNS_DIR / "benchmark.plan"
    plan.write_bytes("".join(field + "\0" for field in fields).encode("utf-16-le") + b"\0\0")
    result = bench.wine(bench.STANDIN_DIR / "stopwatch.exe", bench.windows_path(plan),
                        variables=[f"{name}={value}" for name, value in USER_ENVIRONMENT.items()], timeout=600)
    if result.returncode != 0:
        raise RuntimeError(f"stopwatch ended with {result.returncode}: {result.stderr}")
    times = {way: [] for way in ways}
    for line in result.stdout.splitlines():
        way, _, microseconds = line.split()
        times[way].append(int(microseconds) / 1e6)
    return times


def wine_version():
    return subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()


def main():
    rounds, results_file = int(sys.argv[1]), Path(sys.argv[2])
    root = bench.make_install(FOLDER)
    for standin in ("noop.exe", "least_launcher.exe"):
        (root / standin).write_bytes((bench.STANDIN_DIR / standin).read_bytes())
    (root / "Vembrio Studio.cmd").write_bytes(SCRIPT.replace("\n", "\r\n").encode())

    began = time.monotonic()
    times = time_ways(WAYS, rounds)
    elapsed = time.monotonic() - began
    median = {way: statistics.median(values) * 1000 for way, values in times.items()}
    a, b, c, d, e = (median[way] for way in "abcde")
    own_cost = (b - a) / c
    cores = len(os.sched_getaffinity(0))
    measured = [
        f"Written by `scripts/benchmark` on {datetime.date.today()}, {wine_version()}, {rounds} interleaved rounds "
        f"after {WARM_UP} for warm-up, {elapsed:.0f} s of measuring.",
        "",
        "| | What is started | Minimum | Median | Maximum |",
        "|---|---|---|---|---|",
        *[f"| {way} | {WAYS[way][0]} | {min(times[way]) * 1000:.1f} ms | {median[way]:.1f} ms | "
          f"{max(times[way]) * 1000:.1f} ms |" for way in WAYS],
        "",
        "| Ratio of medians | Value | Target |",
        "|---|---|---|",
        f"| b/e, the launcher against the least possible launcher | {b / e:.2f} | ≤ {TARGET_B_E} "
        f"({'met' if b / e <= TARGET_B_E else 'missed'}) |",
        f"| b/a | {b / a:.2f} | |",
        f"| (b−a)/c, the launcher's own cost in program starts | {own_cost:.2f} | |",
        f"| d/b, the .cmd script against the launcher | {d / b:.2f} | ≥ 2 ({'met' if d / b >= 2 else 'missed'}) |",
    ]
    sizes = ["| Program | Size | Budget |", "|---|---|---|"]
    for program in (bench.LAUNCHER, bench.UNINSTALLER):
        size = program.stat().st_size
        sizes.append(f"| `{program.name}` | {size} bytes ({size / 1024:.1f} KiB) | ≤ 64 KiB "
                     f"({'met' if size <= SIZE_BUDGET else 'missed'}) |")
    sections = read_sections(results_file)
    sections[f"On {cores} cores"] = measured
    sections["Sizes"] = sizes
    write_results(results_file, sections)
    print("\n".join(measured + [""] + sizes))


INTRODUCTION = [
    "# Launch cost, size and the installer",
    "",
    "`scripts/benchmark --installer [ROUNDS]` writes the section on the installer with a payload of real size; "
    "see there.",
    "",
    "`scripts/benchmark [ROUNDS]` measures under Wine, on the cores it may use (`taskset -c 0,1 "
    "scripts/benchmark` for two), and replaces its own section below. All ways are timed by one "
    "stopwatch process (`tests/standins/stopwatch.cpp`), interleaved round by round with the order "
    f"rotating each round, with {PAUSE_MS} ms of quiet before each start: each time runs from the "
    "stopwatch's clock just before its `CreateProcessW` to the moment the stand-in application's own code "
    "begins (for c: until the program has ended).",
]


def read_sections(results_file):
    """{heading: lines} of the results file's "## " sections, in order."""
    sections = {}
    heading = None
    lines = results_file.read_text().splitlines() if results_file.exists() else []
    for line in lines:
        if line.startswith("## "):
            heading = line[3:]
            sections[heading] = []
        elif heading is not None:
            sections[heading].append(line)
    return {name: "\n".join(body).strip("\n").split("\n") for name, body in sections.items()}


def write_results(results_file, sections):
    """The measured sections first, most cores first, then the sizes, then
    any section written by hand, as it was."""
    measured = sorted((name for name in sections if name.startswith("On ") and name.endswith(" cores")),
                      key=lambda name: -int(name.split()[1]))
    sizes = ["Sizes"] if "Sizes" in sections else []
    order = measured + sizes + [name for name in sections if name not in measured + sizes]
    lines = list(INTRODUCTION)
    for name in order:
        lines += ["", f"## {name}", "", *sections[name]]
    results_file.parent.mkdir(parents=True, exist_ok=True)
    results_file.write_text("\n".join(lines) + "\n")

if __name__ == "__main__":
    main()
