"""Gives the setup's manifest the product's description in place of
makensis's own, in the setup's header while makensis makes it (!packhdr):
the manifest keeps its length, the text shorter and blanks between the
elements after it, so that no other byte of the header moves.

Usage: set_manifest_description.py HEADER DESCRIPTION

A header whose manifest is not the one makensis writes is refused, with
one line, and left as it was.
"""

import re
import sys
from xml.dom import minidom

import pefile

# The resource type and name of an application manifest.
RT_MANIFEST = 24
APPLICATION_MANIFEST = 1
DESCRIPTION = re.compile(rb"<description>([^<]*)</description>")


def refuse(reason):
    sys.exit(f"set_manifest_description.py: {reason}")


def manifest_place(image):
    """(file offset, size) of the header's one application manifest."""
    places = []
    resources = getattr(image, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources else []:
        for name in kind.directory.entries if kind.id == RT_MANIFEST else []:
            for language in name.directory.entries if name.id == APPLICATION_MANIFEST else []:
                data = language.data.struct
                places.append((image.get_offset_from_rva(data.OffsetToData), data.Size))
    if len(places) != 1:
        refuse(f"the header has {len(places)} application manifests, not one")
    return places[0]


def described_manifest(manifest, description):
    """The manifest with the description, of the same length."""
    try:
        minidom.parseString(manifest)
    except Exception as error:
        refuse(f"the manifest is not XML: {error}")
    found = DESCRIPTION.findall(manifest)
    if len(found) != 1:
        refuse(f"the manifest has {len(found)} descriptions, not one")
    text = description.encode("utf-8")
    if b"<" in text or b"&" in text:
        refuse("the description holds < or &")
    if len(text) > len(found[0]):
        refuse(f"the description is longer than the manifest's {len(found[0])} bytes")
    padding = b" " * (len(found[0]) - len(text))
    described = DESCRIPTION.sub(lambda match: b"<description>" + text + b"</description>" + padding, manifest)
    assert len(described) == len(manifest)
    return described


def main(header_path, description):
    with open(header_path, "rb") as header_file:
        header = header_file.read()
    try:
        image = pefile.PE(data=header, fast_load=True)
        image.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    except pefile.PEFormatError as error:
        refuse(f"{header_path} is no Windows program: {error}")
    offset, size = manifest_place(image)
    described = described_manifest(header[offset:offset + size], description)
    with open(header_path, "r+b") as header_file:
        header_file.seek(offset)
        header_file.write(described)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        refuse("usage: set_manifest_description.py HEADER DESCRIPTION")
    main(sys.argv[1], sys.argv[2])
