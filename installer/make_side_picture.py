"""Draws the side picture of the installer's welcome and finish pages from
the product's icon: the album on the night-sky colour of its photo, above a paper-coloured
band, 164 x 314 pixels as Modern UI wants it.

Usage: make_side_picture.py ICON_PNG OUTPUT_BMP

The output is the same bytes on every run.
"""

import sys

from PIL import Image

WIDTH, HEIGHT = 164, 314
NIGHT = (0x2A, 0x31, 0x3D)
PAPER = (0xFB, 0xF4, 0xE8)
BAND_TOP = 196
ICON_SIDE = 128


def main(icon_path, output_path):
    picture = Image.new("RGB", (WIDTH, HEIGHT), PAPER)
    picture.paste(NIGHT, (0, 0, WIDTH, BAND_TOP))
    # The icon's rounded corners and shadow lie on the night-sky colour of the icon's photo.
    icon = Image.open(icon_path).convert("RGBA")
    if icon.size != (ICON_SIDE, ICON_SIDE):
        icon = icon.resize((ICON_SIDE, ICON_SIDE), Image.LANCZOS)
    picture.paste(icon, ((WIDTH - ICON_SIDE) // 2, (BAND_TOP - ICON_SIDE) // 2), icon)
    picture.save(output_path, "BMP")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
