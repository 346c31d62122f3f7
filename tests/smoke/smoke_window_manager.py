"""The real velmora under a real window manager (openbox, started on the display xvfb-run gives).
The stored top, left, W and H are the window's outer bounds, title bar and borders included: the
frame must land on them, measured from outside the program, and closing must store them again."""

import sys
import tempfile

from Xlib import display

from xsession import SKIPPED, Openbox, Velmora, missing_programs, outer_frame, wait_for

TITLE = "Velmora"

# name, stored settings (None: no settings file), the frame expected (left, top, width, height)
CASES = [
    ("first start", None, (15, 15, 251, 201)),
    # Below the minimum size: grown to it, with the top-left kept.
    ("stored small size", "[Setup]\ntop=120\nleft=200\nH=150\nW=200\n", (200, 120, 251, 201)),
    ("stored position", "[Setup]\ntop=300\nleft=400\nH=260\nW=320\n", (400, 300, 320, 260)),
    # Larger than the screen (openbox leaves it all as the work area): cut down to it.
    ("stored size larger than the screen", "[Setup]\nW=5000\nH=4000\n", "whole screen"),
    ("stored size at the largest numbers", "[Setup]\nW=2147483647\nH=2147483647\n",
     "whole screen"),
]


def as_number(text):
    try:
        return int(text)
    except (TypeError, ValueError):
        return text


def settled_frame(x, window, expected):
    """The window's outer bounds once they are `expected`, or as they are after a while: the
    frame is added once the window manager takes the window, and the outer size applied again
    then."""
    if wait_for(lambda: outer_frame(x, window) == expected):
        return expected
    return outer_frame(x, window)


def run_case(executable, x, name, settings, expected):
    """Failure messages of one start of velmora; none when it went as expected."""
    with tempfile.TemporaryDirectory(prefix="velmora-wm-") as home, \
            Velmora(executable, home, settings) as velmora:
        window = velmora.window(x, TITLE)
        if window is None:
            return [f'{name}: no window titled "{TITLE}" appeared']
        frame = settled_frame(x, window, expected)
        failures = []
        if frame != expected:
            failures.append(f"{name}: frame at {frame}, expected {expected}")
        closing = velmora.close(x, window)
        if closing is not None:
            return failures + [f"{name}: {closing}"]
        values = velmora.stored()
        stored = tuple(as_number(values.get(key)) for key in ("left", "top", "W", "H"))
        if stored != expected:
            failures.append(
                f"{name}: closing stored left, top, W, H = {stored}, expected {expected}")
        return failures


def main(executable):
    missing = missing_programs("openbox", "xwininfo")
    if missing:
        print(f"SKIPPED: {' and '.join(missing)} not installed (scripts/install-deps.sh installs "
              "them); the window is not tested under a window manager")
        return SKIPPED
    x = display.Display()
    failures = []
    with tempfile.TemporaryDirectory(prefix="velmora-openbox-") as wm_home, \
            Openbox(x, wm_home) as wm:
        if not wm.running:
            print("openbox did not take over the display")
            return 1
        screen = x.screen()
        whole_screen = (0, 0, screen.width_in_pixels, screen.height_in_pixels)
        for name, settings, expected in CASES:
            if expected == "whole screen":
                expected = whole_screen
            found = run_case(executable, x, name, settings, expected)
            print(f"{name}: {'failed' if found else 'ok'}")
            failures += found
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
