"""The installer's window and its pages: every page and every box of its own
carry the caption "Vembrio Studio Setup"; the welcome and finish pages show
the side picture, whose night-sky colour tells them from the others, and a
box is the second window of that caption."""

import time

from .boxes import press, visible_windows, wait_for_box, wait_until_drawn, window_picture
from .places import TIME_LIMIT

SETUP_CAPTION = "^Vembrio Studio Setup$"
SIDE_PICTURE_COLOUR = (0x2A, 0x31, 0x3D)


def shows_side_picture(window):
    picture = window_picture(window)
    return picture is not None and picture.convert("RGB").getpixel((20, 60)) == SIDE_PICTURE_COLOUR


def next_page(window, started, side_picture):
    """Waits until the setup window shows a page with (welcome, finish) or
    without (folder, progress) the side picture, drawn and ready for keys."""
    deadline = time.monotonic() + TIME_LIMIT
    while shows_side_picture(window) != side_picture:
        if started.ended():
            raise AssertionError(f"the setup ended with {started.wait()} before the next page")
        if time.monotonic() > deadline:
            raise AssertionError("the setup never showed the next page")
        time.sleep(0.1)
    wait_until_drawn(window)


def new_box(window, started, caption=SETUP_CAPTION):
    """The box the setup shows over its window (it has the same caption,
    which is the language's)."""
    deadline = time.monotonic() + TIME_LIMIT
    while time.monotonic() < deadline:
        boxes = [found for found in visible_windows(caption) if found != window]
        if boxes:
            return boxes[0]
        if started.ended():
            raise AssertionError(f"the setup ended with {started.wait()} before its box showed")
        time.sleep(0.05)
    raise AssertionError("the setup showed no box")


def open_folder_page(started, caption=SETUP_CAPTION):
    """The setup's window once it shows the folder page: the welcome page
    awaited and left with Return."""
    window = wait_for_box(None, started, caption_pattern=caption)
    next_page(window, started, side_picture=True)
    press(window, "Return")
    next_page(window, started, side_picture=False)
    return window
