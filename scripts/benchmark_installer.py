"""Measures the installer with a payload of real size under Wine against a
plain copy of the same files, and writes its section of the results file.

Usage: benchmark_installer.py ROUNDS PAYLOAD RESULTS_FILE

Each round, in one run, each way timed from just before its process starts
to its end (the uninstall: from the completion notice's OK to the folder
gone):
  build      makensis of the installer with the payload
  copy       xcopy of the same files (the programs and the payload) into a
             new folder: the physical limit of an install
  install    the installer, silent, into a new folder
  stored     the same installer built without compression, silent, into a
             new folder: what the installer costs besides decompression
  update     the installer, silent, over the installation: the new version
             written beside it, swapped in, the old one removed
  copy+rmdir xcopy into a new folder, then rmdir /s of the old copy
  uninstall  the uninstaller, from the notice's OK until the folder is gone
  rmdir      rmdir /s of a copy
The installer's size is compared with xz -9 of the same files.
"""

import datetime
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import bench  # noqa: E402
import benchmark  # noqa: E402

SECTION = "The installer with a payload of real size"
NSI = bench.SOURCE_DIR / "installer" / "vembrio-studio.nsi"
ICON = bench.SOURCE_DIR / "resources" / "icon" / "vembrio-studio.ico"
SIDE_PICTURE = bench.BUILD_DIR / "installer" / "side-picture.bmp"
WORK = r"C:\Benchmark"
TARGETS = {"install": 2.5, "update": 1.5, "size": 1.1, "uninstall": (2.0, 1.2)}
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VembrioStudio"


def build_installer(payload, output, script=NSI):
    command = ["makensis", "-NOCONFIG", "-WX", "-V1", f"-DOUTFILE={output}", f"-DVERSION={bench.VERSION}",
               f"-DLAUNCHER={bench.LAUNCHER}", f"-DUNINSTALLER={bench.UNINSTALLER}", f"-DPAYLOAD={payload}",
               f"-DICON={ICON}", f"-DSIDE_PICTURE={SIDE_PICTURE}", str(script)]
    began = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - began


def stored_script(folder):
    """The installer's script with compression off, for the stored way."""
    script = folder / "stored.nsi"
    lines = NSI.read_text().splitlines(keepends=True)
    compressor = [number for number, line in enumerate(lines) if line.startswith("SetCompressor")]
    if not compressor:
        raise RuntimeError("the installer's script has no compressor line where the benchmark looks for it")
    lines = ["SetCompress off\n" if number == compressor[0] else line for number, line in enumerate(lines)
             if number == compressor[0] or not line.startswith("SetCompressor")]
    script.write_text("".join(lines))
    return script


def timed_wine(program, *arguments):
    began = time.monotonic()
    result = bench.wine(program, *arguments, timeout=900)
    elapsed = time.monotonic() - began
    if result.returncode != 0:
        raise RuntimeError(f"{program} {' '.join(arguments)} ended with {result.returncode}: {result.stdout}{result.stderr}")
    return elapsed


def xcopy(source, folder):
    return timed_wine("xcopy", "/e", "/i", "/q", "/y", source, folder)


def rmdir(folder):
    return timed_wine("cmd", "/d", "/c", "rmdir", "/s", "/q", folder)


def forget_installation(folder):
    """An installation's folder, shortcuts and key, removed from outside."""
    shutil.rmtree(bench.unix_path(folder), ignore_errors=True)
    for name in ("programs", "desktop"):
        bench.unix_path(bench.user_folder(name) + r"\Vembrio Studio.lnk").unlink(missing_ok=True)
    bench.wine("reg", "delete", UNINSTALL_KEY, "/f")


def uninstall(folder):
    """From the completion notice's OK until the folder is gone."""
    program = folder + r"\Uninstall Vembrio Studio.exe"
    started = bench.Started(program, f'"{program}"')
    bench.answer_box(bench.wait_for_box("Uninstall Vembrio Studio", started), "y")
    notice = bench.wait_for_box("Uninstall Vembrio Studio", started)
    bench.wait_until_drawn(notice)
    root = bench.unix_path(folder)
    began = time.monotonic()
    bench.press(notice, "Return")
    while root.exists():
        if time.monotonic() - began > 600:
            raise RuntimeError("the uninstalled folder was never removed")
        time.sleep(0.01)
    return time.monotonic() - began


def xz_size(source):
    """Bytes of xz -9 (one thread) of a tar of the folder."""
    tar = subprocess.Popen(["tar", "-C", str(source), "--sort=name", "-cf", "-", "."], stdout=subprocess.PIPE)
    xz = subprocess.run(["xz", "-9", "-T1", "-c"], stdin=tar.stdout, capture_output=True, check=True)
    tar.wait()
    return len(xz.stdout)


def main():
    rounds, payload, results_file = int(sys.argv[1]), Path(sys.argv[2]).resolve(), Path(sys.argv[3])
    work = Path(tempfile.mkdtemp(prefix="installer-benchmark-", dir=bench.BUILD_DIR))
    # The files an install puts in place, as one folder to copy.
    source = work / "source"
    shutil.copytree(payload, source)
    shutil.copyfile(bench.LAUNCHER, source / bench.LAUNCHER.name)
    shutil.copyfile(bench.UNINSTALLER, source / bench.UNINSTALLER.name)
    files = sum(1 for path in source.rglob("*") if path.is_file())
    size = sum(path.stat().st_size for path in source.rglob("*") if path.is_file())
    source_folder = bench.windows_path(source)
    # makensis warns of a file named Setup.exe (Windows would apply its shims).
    setup, stored_setup = work / "Vembrio Studio Setup.exe", work / "stored" / "Vembrio Studio Setup.exe"
    stored_setup.parent.mkdir()
    build_installer(payload, stored_setup, stored_script(work))

    times = {way: [] for way in ("build", "copy", "install", "stored", "update", "copy+rmdir", "uninstall", "rmdir")}
    # Folders without blanks: wine hands an argument with blanks on quoted,
    # and NSIS takes /D= only unquoted. The installer adds the product's name.
    install_to, store_to = WORK + r"\install", WORK + r"\stored"
    installed, stored = install_to + r"\Vembrio Studio", store_to + r"\Vembrio Studio"
    copy, second_copy = WORK + r"\copy", WORK + r"\copy2"
    began = time.monotonic()
    for number in range(rounds):
        print(f"round {number + 1} of {rounds}", flush=True)
        times["build"].append(build_installer(payload, setup))
        times["copy"].append(xcopy(source_folder, copy))
        times["install"].append(timed_wine(setup, "/S", f"/D={install_to}"))
        times["stored"].append(timed_wine(stored_setup, "/S", f"/D={store_to}"))
        forget_installation(stored)
        times["update"].append(timed_wine(setup, "/S", f"/D={install_to}"))
        copy_and_rmdir = xcopy(source_folder, second_copy) + rmdir(copy)
        times["copy+rmdir"].append(copy_and_rmdir)
        times["uninstall"].append(uninstall(installed))
        times["rmdir"].append(rmdir(second_copy))
        forget_installation(installed)
    elapsed = time.monotonic() - began
    setup_size, xz = setup.stat().st_size, xz_size(source)
    shutil.rmtree(work)

    median = {way: statistics.median(values) for way, values in times.items()}
    install_ratio = median["install"] / median["copy"]
    update_ratio = median["update"] / median["copy+rmdir"]
    size_ratio = setup_size / xz
    uninstall_limit = TARGETS["uninstall"][0] + TARGETS["uninstall"][1] * median["rmdir"]

    def verdict(met):
        return "met" if met else "missed"

    lines = [
        f"Written by `scripts/benchmark --installer` on {datetime.date.today()}, {benchmark.wine_version()}, "
        f"{len(os.sched_getaffinity(0))} cores, {rounds} interleaved rounds, {elapsed:.0f} s of measuring. "
        f"Payload made by `scripts/make_payload.py`: {size / 1e6:.1f} MB in {files} files with the two programs.",
        "",
        "| Way | Minimum | Median | Maximum |",
        "|---|---|---|---|",
        *[f"| {way} | {min(values):.2f} s | {median[way]:.2f} s | {max(values):.2f} s |"
          for way, values in times.items()],
        "",
        "| Ratio | Value | Target |",
        "|---|---|---|",
        f"| install / copy | {install_ratio:.2f} | ≤ {TARGETS['install']} ({verdict(install_ratio <= TARGETS['install'])}) |",
        f"| stored / copy, the installer's own work besides decompression | {median['stored'] / median['copy']:.2f} | |",
        f"| update / (copy+rmdir) | {update_ratio:.2f} | ≤ {TARGETS['update']} ({verdict(update_ratio <= TARGETS['update'])}) |",
        f"| installer size / xz -9 ({setup_size / 1e6:.1f} MB / {xz / 1e6:.1f} MB) | {size_ratio:.3f} | "
        f"≤ {TARGETS['size']} ({verdict(size_ratio <= TARGETS['size'])}) |",
        f"| uninstall against 2 s + 1.2 x rmdir ({uninstall_limit:.2f} s) | {median['uninstall']:.2f} s | "
        f"({verdict(median['uninstall'] <= uninstall_limit)}) |",
    ]
    sections = benchmark.read_sections(results_file)
    sections[SECTION] = lines
    benchmark.write_results(results_file, sections)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
