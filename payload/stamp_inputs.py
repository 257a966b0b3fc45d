"""Writes a digest of the payload's inputs (the embeddable zip, the
application folder, the wheels folder) to STAMP, and only when it changed,
so that the build makes a new payload after any change to them: a file
added, deleted, renamed or rewritten, whatever its time.

    stamp_inputs.py STAMP INPUT...

Each entry counts by its name, its kind, and a file by its size and
content; a link by its target, never followed; one that cannot be read by
that (the payload tool refuses it by name).
"""

import hashlib
import os
import stat
import sys


def entry_digest(digest, path, shown):
    """Adds one entry to the digest."""
    try:
        mode = os.lstat(path).st_mode
    except OSError:
        digest.update(b"missing\0" + shown + b"\0")
        return
    if stat.S_ISLNK(mode):
        digest.update(b"link\0" + shown + b"\0" + os.fsencode(os.readlink(path)) + b"\0")
    elif stat.S_ISDIR(mode):
        digest.update(b"folder\0" + shown + b"\0")
    elif not stat.S_ISREG(mode):
        digest.update(b"other\0" + shown + b"\0")
    else:
        try:
            with open(path, "rb") as file:
                content = hashlib.file_digest(file, "sha256").digest()
        except OSError:
            content = b"unreadable"
        digest.update(b"file\0" + shown + b"\0" + str(os.lstat(path).st_size).encode() + b"\0" + content)


def inputs_digest(inputs):
    """The digest of every entry of the inputs, in a fixed order."""
    digest = hashlib.sha256()
    for given in inputs:
        root = os.fsencode(given)
        entry_digest(digest, root, root)
        walked = []

        def unreadable(error):
            digest.update(b"unreadable\0" + os.fsencode(error.filename) + b"\0")

        for parent, folders, files in os.walk(root, onerror=unreadable):
            folders.sort()
            walked += [os.path.join(parent, name) for name in folders + files]
        for path in sorted(walked):
            entry_digest(digest, path, os.path.relpath(path, root))
    return digest.hexdigest() + "\n"


def main(arguments):
    stamp, inputs = arguments[0], arguments[1:]
    digest = inputs_digest(inputs)
    try:
        with open(stamp, encoding="utf-8") as file:
            if file.read() == digest:
                return 0
    except OSError:
        pass
    with open(stamp + ".new", "w", encoding="utf-8") as file:
        file.write(digest)
    os.replace(stamp + ".new", stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
