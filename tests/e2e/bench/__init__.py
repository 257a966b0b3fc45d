"""Drives the real programs in the Wine test bench that tests/bench/up made.

The bench folder holds a throwaway Wine prefix with its own home folder and
an Xvfb display. Programs are started through the starter stand-in with an
exact raw command line; message boxes are found by caption and answered with
key presses; Wine's relay channel shows the exact arguments of the calls that
matter, and the pythonw stand-in records what the application would receive.

One module a concern, each importing only those above it in this list:
- places: the build, the bench, the programs, the version, paths and drives;
- install_folder: an install folder laid out by hand;
- relay: the relay channel's calls and texts;
- records: what the pythonw stand-in recorded;
- programs: starting programs, console output, exit codes;
- system: the user's folders and error texts, asked through the probe;
- registry: keys written, listed and read;
- boxes: windows and message boxes answered with keys;
- installer_pages: the installer's window and pages;
- cases: a case that ends what it started;
- state, disks: snapshots of the bench, a disk that fills up;
- installer: the reference installer and what a whole installation is.
The names most tests use are here at the top.
"""

from .boxes import (answer_box, box_gone, close_leftover_boxes, press, visible_windows, wait_for_box,
                    wait_until_drawn, window_picture, xdotool)
from .install_folder import make_install, remove_tree
from .cases import BenchCase
from .installer_pages import SETUP_CAPTION, new_box, next_page, open_folder_page, shows_side_picture
from .places import (BENCH_DIR, BUILD_DIR, DIST_DIR, LAUNCHER, PREFIX, PYTHONW_STANDIN, RUNS_DIR, SETUP,
                     SOURCE_DIR, STANDIN_DIR, STANDIN_PAYLOAD, TIME_LIMIT, UNINSTALLER, VERSION, VERSION_NUMBERS, WINE,
                     display, map_drive, new_run, unix_path, windows_path)
from .programs import (CLEANUP_PAUSE, Started, StepFailed, bench_processes, console_lines, continue_process, dll_overrides,
                       kill_process, own_processes, pause_process, wait_for_bench_process, wait_for_own_commands,
                       wine, wine_command, wine_step)
from .records import Record, parse_environment, wait_for_file, wait_for_record
from .registry import import_registry, key_values, long_key, registry_keys
from .relay import CALL_FIELDS, CutText, message_box, parse_arguments, process_start, unescape_relay
from .system import link_removal_takes_the_target, probe, probe_unescape, system_text, user_folder
