"""Draws the program icon: a photo album in the product's colours.

Usage: make_icon.py FOLDER

Writes FOLDER/vembrio-studio-<size>.png for the seven sizes, FOLDER/vembrio-studio.ico
holding them, and FOLDER/vembrio-studio-sizes.png, a sheet that shows every size
at its own size and enlarged. The output is the same bytes on every run.

The album is an orange cover with a darker spine and a mounted photo (a
mountain under a sun) above a title line. Each size has its own layout on
its pixel grid, so straight edges fall on whole pixels and stay sharp; only
the rounded corners, the sun and the mountain slopes are smoothed.
"""

import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 24, 32, 48, 64, 128, 256)
SAMPLES = 8  # per pixel side, for the smoothed edges

COVER = (0xF2, 0x8C, 0x28)
SPINE = (0xC9, 0x69, 0x14)
HINGE = (0xA3, 0x52, 0x0E)
PAPER = (0xFB, 0xF4, 0xE8)
SKY = (0x2A, 0x31, 0x3D)
MOUNTAIN = (0x6B, 0x7A, 0x8F)
SUN = (0xFF, 0xC1, 0x4D)

# Layouts in pixels, each a dict of:
#   cover (x0, y0, x1, y1, corner radius), spine and hinge (x0, x1) across the
#   cover's height, photo (x0, y0, x1, y1) with its paper border width,
#   sun (centre x, centre y, radius), mountain (polygon), title lines.
SMALL_LAYOUTS = {
    16: {"cover": (1, 1, 15, 15, 1.5), "spine": (1, 4), "hinge": None,
         "photo": (6, 3, 14, 11), "border": 1, "sun": (11, 6, 1.1),
         "mountain": ((7, 10), (9.5, 7), (12, 10)), "titles": ((7, 12, 13, 13),)},
    24: {"cover": (1, 1, 23, 23, 2.5), "spine": (1, 6), "hinge": (6, 7),
         "photo": (9, 4, 21, 15), "border": 1, "sun": (18, 8, 1.6),
         "mountain": ((10, 14), (13.5, 9.5), (16, 12), (17.5, 11), (20, 14)),
         "titles": ((10, 17, 20, 18), (12, 19, 18, 20))},
    32: {"cover": (2, 2, 30, 30, 3), "spine": (2, 8), "hinge": (8, 9),
         "photo": (12, 5, 28, 19), "border": 1, "sun": (24, 10, 2.2),
         "mountain": ((13, 18), (17.5, 12), (21, 16), (23, 14.5), (27, 18)),
         "titles": ((13, 22, 27, 23), (15, 25, 25, 26))},
}

# Larger sizes scale this 64-pixel layout and round every edge to a pixel.
LAYOUT_64 = {"cover": (4, 4, 60, 60, 6), "spine": (4, 15), "hinge": (15, 17),
             "photo": (23, 10, 55, 38), "border": 3, "sun": (46, 19, 4),
             "mountain": ((26, 35), (35, 23), (42, 31), (46, 27), (52, 35)),
             "titles": ((26, 44, 52, 46), (30, 50, 48, 52))}


def layout(size):
    if size in SMALL_LAYOUTS:
        return SMALL_LAYOUTS[size]
    k = size / 64
    snap = lambda v: round(v * k)  # noqa: E731
    x0, y0, x1, y1, radius = LAYOUT_64["cover"]
    return {
        "cover": (snap(x0), snap(y0), snap(x1), snap(y1), radius * k),
        "spine": tuple(snap(v) for v in LAYOUT_64["spine"]),
        "hinge": tuple(snap(v) for v in LAYOUT_64["hinge"]),
        "photo": tuple(snap(v) for v in LAYOUT_64["photo"]),
        "border": max(1, snap(LAYOUT_64["border"])),
        "sun": tuple(v * k for v in LAYOUT_64["sun"]),
        "mountain": tuple((x * k, y * k) for x, y in LAYOUT_64["mountain"]),
        "titles": tuple(tuple(snap(v) for v in title) for title in LAYOUT_64["titles"]),
    }


def in_rect(x, y, rect):
    x0, y0, x1, y1 = rect
    return x0 <= x < x1 and y0 <= y < y1


def in_rounded_rect(x, y, rect, radius):
    x0, y0, x1, y1 = rect
    if not in_rect(x, y, rect):
        return False
    cx = min(max(x, x0 + radius), x1 - radius)
    cy = min(max(y, y0 + radius), y1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def in_polygon(x, y, points):
    inside = False
    for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
        if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
            inside = not inside
    return inside


def colour_at(x, y, shape):
    """The colour of the album at the point (x, y) in pixels, or None outside."""
    x0, y0, x1, y1, radius = shape["cover"]
    if not in_rounded_rect(x, y, (x0, y0, x1, y1), radius):
        return None
    photo = shape["photo"]
    if in_rect(x, y, photo):
        b = shape["border"]
        picture = (photo[0] + b, photo[1] + b, photo[2] - b, photo[3] - b)
        if not in_rect(x, y, picture):
            return PAPER
        if in_polygon(x, y, list(shape["mountain"])):
            return MOUNTAIN
        sx, sy, sr = shape["sun"]
        if (x - sx) ** 2 + (y - sy) ** 2 <= sr * sr:
            return SUN
        return SKY
    if any(in_rect(x, y, title) for title in shape["titles"]):
        return PAPER
    if shape["hinge"] and shape["hinge"][0] <= x < shape["hinge"][1]:
        return HINGE
    if shape["spine"][0] <= x < shape["spine"][1]:
        return SPINE
    return COVER


def pixels(size):
    """Rows of RGBA bytes; each pixel averages SAMPLES x SAMPLES points."""
    shape = layout(size)
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES, shape)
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


def png(rows):
    """An 8-bit RGBA PNG stream of rows of RGBA bytes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    width, height = len(rows[0]) // 4, len(rows)
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """An icon file of (size, PNG stream) pairs; 256 is written as 0."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, image in images:
        side = size % 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + data


def sheet(images, background=(0xFF, 0xFF, 0xFF), gap=16, zoom=4):
    """Every size at its own size in a top row, and the small ones enlarged below."""
    enlarged = [(size, rows) for size, rows in images if size <= 64]
    width = max(sum(size for size, _ in images), sum(size * zoom for size, _ in enlarged)) + gap * (len(images) + 1)
    height = gap * 3 + images[-1][0] + max(size * zoom for size, _ in enlarged)
    canvas = [bytearray(bytes(background) + b"\xff") * width for _ in range(height)]

    def paste(rows, left, top, scale):
        for y, row in enumerate(rows):
            for x in range(len(row) // 4):
                r, g, b, a = row[4 * x:4 * x + 4]
                mixed = bytes(round((c * a + base * (255 - a)) / 255) for c, base in zip((r, g, b), background))
                for dy in range(scale):
                    line = canvas[top + y * scale + dy]
                    for dx in range(scale):
                        at = 4 * (left + x * scale + dx)
                        line[at:at + 3] = mixed

    left = gap
    for size, rows in images:
        paste(rows, left, gap + images[-1][0] - size, 1)
        left += size + gap
    left = gap
    for size, rows in enlarged:
        paste(rows, left, gap * 2 + images[-1][0], zoom)
        left += size * zoom + gap
    return png([bytes(line) for line in canvas])


def main():
    folder = Path(sys.argv[1])
    images = [(size, pixels(size)) for size in SIZES]
    streams = [(size, png(rows)) for size, rows in images]
    for size, stream in streams:
        (folder / f"vembrio-studio-{size}.png").write_bytes(stream)
    (folder / "vembrio-studio.ico").write_bytes(ico(streams))
    (folder / "vembrio-studio-sizes.png").write_bytes(sheet(images))


if __name__ == "__main__":
    main()
