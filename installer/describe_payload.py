"""Describes the payload for the setup, the same bytes for the same payload:

    describe_payload.py PAYLOAD FOLDER

FOLDER gets
  "Installed by Vembrio Studio Setup.txt"  the record installed at the top of
      the install folder: a heading line, then each top-level entry the
      setup installs (the programs, the record, the payload's own), one
      a line, sorted, UTF-8 with CRLF. An update replaces what it names and
      keeps everything else.
  payload.nsh  PAYLOAD_ROOM, the longest path below the install folder (a
      folder's counted 12 longer, as CreateDirectoryW needs), so that the
      setup can refuse a folder too long for its deepest file; and
      PAYLOAD_LARGEST_KIB, the largest file's size in KiB: a write that fails
      with less free than that failed for want of space.

A payload whose longest path passes the most the setup can take is refused
in one line, with exit code 1.
"""

import sys
from pathlib import Path

RECORD_NAME = "Installed by Vembrio Studio Setup.txt"
PROGRAMS = ("Vembrio Studio.exe", "Uninstall Vembrio Studio.exe", "Remove Vembrio Studio.exe")
HEADING = ("Vembrio Studio Setup installed the entries below at the top of this folder. "
           "An update replaces them and keeps everything else here.")
FOLDER_EXTRA = 12
# The most the setup can take: with more, no install folder is short enough
# (plugin/target_folder.h: 259 less ".setup-gone-10000\" less the shortest
# install folder, "C:\Vembrio Studio").
LARGEST_ROOM = 224


def main(payload, folder):
    payload, folder = Path(payload), Path(folder)
    top = sorted({*PROGRAMS, RECORD_NAME, *(path.name for path in payload.iterdir())}, key=str.lower)
    lengths = [(len(name), name) for name in top]
    largest = 0
    for path in payload.rglob("*"):
        relative = str(path.relative_to(payload))
        length = len(relative.encode("utf-16-le")) // 2
        lengths.append((length + FOLDER_EXTRA if path.is_dir() else length, relative))
        if path.is_file():
            largest = max(largest, path.stat().st_size)
    room, longest = max(lengths)
    if room > LARGEST_ROOM:
        sys.exit(f"The setup cannot be made: {payload}: its {longest} is {room} characters long below the install "
                 f"folder; the setup keeps room for {LARGEST_ROOM}")
    folder.mkdir(parents=True, exist_ok=True)
    (folder / RECORD_NAME).write_bytes("".join(line + "\r\n" for line in [HEADING, *top]).encode())
    (folder / "payload.nsh").write_text(f"!define PAYLOAD_ROOM {room}\n"
                                        f"!define PAYLOAD_LARGEST_KIB {-(-largest // 1024)}\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
