"""Gives the setup's manifest the product's description in place of
makensis's own, in the setup's header while makensis makes it (!packhdr):
the manifest keeps its length, the text shorter and blanks between the
elements after it, so that no other byte of the header moves.

Usage: set_manifest_description.py HEADER DESCRIPTION

A header whose manifest is not the one makensis writes is refused, with
one line, and left as it was.
"""

import os
import re
import sys
import unicodedata
from xml.dom import minidom
from xml.parsers.expat import ExpatError

import pefile

# The resource type and name of an application manifest.
RT_MANIFEST = 24
APPLICATION_MANIFEST = 1
DESCRIPTION = re.compile(rb"<description>([^<]*)</description>")


def refuse(reason):
    sys.exit(f"set_manifest_description.py: {reason}")


def checked_description(description):
    """The description as the manifest's bytes, or a refusal."""
    if description == "":
        refuse("the description is empty")
    for character in description:
        if unicodedata.category(character) == "Cc":
            refuse("the description holds a control character or a line break")
    if "<" in description or "&" in description or "]]>" in description:
        refuse("the description holds <, & or ]]>")
    try:
        return description.encode("utf-8")
    except UnicodeEncodeError:
        refuse("the description is no UTF-8 text")


def manifest_place(image):
    """(file offset, size) of the header's one application manifest."""
    places = []
    resources = getattr(image, "DIRECTORY_ENTRY_RESOURCE", None)
    kinds = resources.entries if resources else []
    for kind in kinds:
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            if name.id != APPLICATION_MANIFEST:
                continue
            for language in name.directory.entries:
                data = language.data.struct
                places.append((image.get_offset_from_rva(data.OffsetToData), data.Size))
    if len(places) != 1:
        refuse(f"the header has {len(places)} application manifests, not one")
    return places[0]


def parsed(manifest, what):
    """Refuses a manifest that is not XML."""
    try:
        minidom.parseString(manifest)
    except ExpatError as error:
        refuse(f"{what} is not XML: {error}")


def described_manifest(manifest, text):
    """The manifest with the description, of the same length."""
    parsed(manifest, "the manifest")
    found = DESCRIPTION.findall(manifest)
    if len(found) != 1:
        refuse(f"the manifest has {len(found)} descriptions, not one")
    if len(text) > len(found[0]):
        refuse(f"the description is longer than the manifest's {len(found[0])} bytes")
    padding = b" " * (len(found[0]) - len(text))
    described = DESCRIPTION.sub(lambda match: b"<description>" + text + b"</description>" + padding, manifest)
    if len(described) != len(manifest):
        refuse("the described manifest's length differs from the manifest's")
    parsed(described, "the described manifest")
    return described


def main(header_path, description):
    text = checked_description(description)
    if os.path.isdir(header_path):
        refuse(f"{header_path} is a folder, not a header")
    try:
        header_file = open(header_path, "r+b")
    except OSError as error:
        refuse(f"{header_path} cannot be read and written: {error.strerror}")
    with header_file:
        try:
            header = header_file.read()
        except OSError as error:
            refuse(f"{header_path} cannot be read: {error.strerror}")
        try:
            image = pefile.PE(data=header, fast_load=True)
            image.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        except pefile.PEFormatError as error:
            refuse(f"{header_path} is no Windows program: {error}")
        offset, size = manifest_place(image)
        described = described_manifest(header[offset:offset + size], text)
        try:
            header_file.seek(offset)
            header_file.write(described)
        except OSError as error:
            refuse(f"{header_path} cannot be written: {error.strerror}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        refuse("usage: set_manifest_description.py HEADER DESCRIPTION")
    main(sys.argv[1], sys.argv[2])
