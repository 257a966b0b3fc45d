"""Starts the launcher in a sample install folder and prints what the
application would have received."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import bench  # noqa: E402

# Where a per-user installation lives: the uninstaller runs as the user and
# could not remove a folder under Program Files.
FOLDER = bench.user_folder("local app data") + "\\Programs\\Vembrio Studio"
CHANGED = ["PYTHONHOME", "PYTHONPATH", "PYTHONSTARTUP", "PYTHONNOUSERSITE",
           "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_PLATFORM"]
USER_ENVIRONMENT = {"PYTHONHOME": r"C:\Python313", "PYTHONPATH": r"C:\my-libs",
                    "PYTHONNOUSERSITE": "0", "QT_QPA_PLATFORM": "offscreen"}

root = bench.make_install(FOLDER)
print(f"\nSample install folder {FOLDER} (in the Wine prefix, {root}):")
for path in sorted(root.rglob("*")):
    print("  " + str(path.relative_to(root)).replace("/", "\\") + ("\\" if path.is_dir() else ""))

command_line = f'"{FOLDER}\\Vembrio Studio.exe" --open "D:\\Albums\\Summer Tour.vembrio"'
print(f"\nStarting {command_line}")
print("with " + ", ".join(f"{name}={value}" for name, value in USER_ENVIRONMENT.items()))
started = bench.Started(FOLDER + r"\Vembrio Studio.exe", command_line, environment=USER_ENVIRONMENT)
exit_code = started.wait()
print(f"The launcher ended with exit code {exit_code}.")
if exit_code != 0:
    sys.exit(1)

record = bench.wait_for_record(started)
print("\nThe stand-in for runtime\\pythonw.exe received:")
print(f"  command line:   {record.command_line}")
print(f"  current folder: {record.current_folder}")
print("  the variables the launcher changes:")
for name in CHANGED:
    print(f"    {name:28} {record.environment.get(name, '(not set)')}")
