"""Makes the portable archive of Vembrio Studio: one top folder
"Vembrio Studio/" holding the launcher and the payload (runtime/, vembrio/),
without the uninstaller, which in a portable copy would remove the installed
copy's shortcuts and uninstall entry.

    make_portable.py LAUNCHER PAYLOAD ARCHIVE

The same inputs give the same bytes: entries in a fixed order (folders
before what they hold, names sorted), one fixed time, fixed permissions and
no extra fields.
"""

import os
import sys
import zipfile
from pathlib import Path

TOP_FOLDER = "Vembrio Studio"
# The earliest time a ZIP entry can carry.
ENTRY_TIME = (1980, 1, 1, 0, 0, 0)
FILE_MODE = 0o100644
FOLDER_MODE = 0o040755
MSDOS_DIRECTORY = 0x10


def entry(name, mode, extra_attributes=0):
    info = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
    info.create_system = 3  # Unix, so that the permissions are read
    info.external_attr = (mode << 16) | extra_attributes
    return info


def payload_entries(payload):
    """(name in the archive, file or None for a folder), folders first, sorted."""
    for folder, folders, files in os.walk(payload):
        folders.sort()
        relative = Path(folder).relative_to(payload)
        if relative.parts:
            yield f"{TOP_FOLDER}/{relative.as_posix()}/", None
        for name in sorted(files):
            yield f"{TOP_FOLDER}/{(relative / name).as_posix()}", Path(folder) / name


def main(launcher, payload, archive):
    archive = Path(archive)
    partial = archive.with_name(archive.name + ".partial")
    with zipfile.ZipFile(partial, "w") as portable:
        portable.writestr(entry(f"{TOP_FOLDER}/", FOLDER_MODE, MSDOS_DIRECTORY), b"")
        items = [(f"{TOP_FOLDER}/Vembrio Studio.exe", Path(launcher))] + list(payload_entries(Path(payload)))
        for name, source in items:
            if source is None:
                portable.writestr(entry(name, FOLDER_MODE, MSDOS_DIRECTORY), b"")
            else:
                portable.writestr(entry(name, FILE_MODE), source.read_bytes(),
                                  compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    partial.replace(archive)


if __name__ == "__main__":
    main(*sys.argv[1:])
