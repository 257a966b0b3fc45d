"""Draws the program icon and writes it as an .ico file of seven PNG images.

Usage: make_icon.py OUTPUT.ico

The picture is a record: a dark disc with grooves and a warm label. It is
drawn from geometry at each size, so every size is sharp, and the output is
the same bytes on every run.
"""

import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
SAMPLES = 4  # per pixel side, for smooth edges

DISC = (0x1E, 0x22, 0x2B)
GROOVE = (0x39, 0x40, 0x4D)
LABEL = (0xF2, 0x8C, 0x28)
HOLE = (0x1E, 0x22, 0x2B)


def colour_at(x, y):
    """Colour and coverage of the point (x, y) in a unit square centred on 0."""
    r = (x * x + y * y) ** 0.5
    if r > 0.48:
        return None
    if r < 0.035:
        return HOLE
    if r < 0.18:
        return LABEL
    # Grooves: thin lighter rings between the label and the rim.
    if 0.22 < r < 0.45 and int(r * 60) % 3 == 0:
        return GROOVE
    return DISC


def pixels(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size - 0.5
                    y = (py + (sy + 0.5) / SAMPLES) / size - 0.5
                    colour = colour_at(x, y)
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += colour[i]
            if covered:
                row += bytes(round(total[i] / covered) for i in range(3))
                row.append(round(255 * covered / (SAMPLES * SAMPLES)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + row for row in pixels(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, image in images:
        side = 0 if size == 256 else size  # 256 is written as 0
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + data


def main():
    with open(sys.argv[1], "wb") as output:
        output.write(ico([(size, png(size)) for size in SIZES]))


if __name__ == "__main__":
    main()
