"""Windows and message boxes on the bench's display, found by their caption
and answered with key presses as a person would: a box is answered only once
it is drawn, and a key is let go after each press."""

import os
import re
import subprocess
import time

from .places import TIME_LIMIT, display


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=20,
                          env={"DISPLAY": display(), "PATH": os.environ.get("PATH", "/usr/bin:/bin")})


def visible_windows(caption_pattern):
    result = xdotool("search", "--onlyvisible", "--name", caption_pattern)
    return result.stdout.split()


def wait_for_box(caption, started=None, timeout=TIME_LIMIT, caption_pattern=None):
    """The window id of the visible box with exactly this caption (or one
    that matches the pattern)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        windows = visible_windows(caption_pattern or "^" + re.escape(caption) + "$")
        if windows:
            return windows[0]
        if started is not None and started.ended():
            raise AssertionError(f"the program ended with {started.wait()} before a box '{caption}' showed")
        time.sleep(0.05)
    raise AssertionError(f"no box '{caption}' showed within {timeout} s")


def window_picture(window):
    """What the window shows now, grabbed from the display."""
    from PIL import ImageGrab  # Debian's python3-pil; only the box tests need it

    geometry = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).stdout.split())
    if not geometry:
        return None
    x, y, width, height = (int(geometry[name]) for name in ("X", "Y", "WIDTH", "HEIGHT"))
    return ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=display())


def wait_until_drawn(window, timeout=TIME_LIMIT):
    """Wine maps a box before it paints it, and a key sent before then can be
    lost: the box is ready once its picture shows more than a background and
    stays the same between two looks."""
    previous = None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        picture = window_picture(window)
        colours = picture.getcolors(64) if picture is not None else [None]
        if picture is not None and (colours is None or len(colours) > 3) and picture.tobytes() == previous:
            return
        previous = picture.tobytes() if picture is not None else None
        time.sleep(0.05)
    raise AssertionError(f"the box {window} was never drawn within {timeout} s")


def press(window, key):
    xdotool("key", "--window", window, key)
    # Otherwise the X server may keep the key down and autorepeat answers
    # the next box.
    xdotool("keyup", key)


def answer_box(window, key):
    """Presses the key once the box is drawn, and once more if the box is
    still there; fails if it never goes."""
    wait_until_drawn(window)
    for patience in (5, TIME_LIMIT):
        press(window, key)
        if box_gone(window, patience):
            return
    raise AssertionError(f"the box {window} did not close on the key {key}")


def box_gone(window, timeout=TIME_LIMIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if window not in visible_windows("."):
            return True
        time.sleep(0.05)
    return False


def close_leftover_boxes():
    """Answers any box a failed earlier test left open, so it cannot be taken
    for the box of the next test."""
    for caption in ("Vembrio Studio", "Uninstall Vembrio Studio"):
        for window in visible_windows("^" + re.escape(caption) + "$"):
            press(window, "Escape")
            press(window, "Return")
            box_gone(window, timeout=5)
