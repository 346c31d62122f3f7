"""The real velmora's file dialogs driven from outside the program with xdotool, under openbox
on the display xvfb-run gives (without a window manager nobody gives the focus back to the main
window when a dialog closes). A file name typed into the Open dialog and Enter, then Ctrl+S must
open the Save dialog, and the same the other way round. Nothing of a dialog may stay on the
screen after it: a completion list left behind would take the next key."""

import os
import subprocess
import sys
import tempfile

from Xlib import display

from xsession import (SKIPPED, Openbox, Velmora, missing_programs, viewable_top_levels,
                      wait_for, window_name)

OPEN_TITLE = "Select an HTML file..."
SAVE_TITLE = "Save links list into..."


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=30)


def shown_ids(x):
    return {w.id for w in viewable_top_levels(x)}


def leftovers(x, before):
    """Windows on the screen that were not there before a dialog, once it has had time to go."""

    def new():
        return [w for w in viewable_top_levels(x) if w.id not in before]

    wait_for(lambda: not new(), timeout=3)
    return [f"window {hex(w.id)} named {window_name(w)!r}" for w in new()]


def press_until_shown(velmora, x, key, title):
    """Presses `key` until the window named `title` shows, for up to ten seconds; whether it did.

    Open and Save are held while the window reads or saves on its worker, and a key pressed then
    does nothing: the caption names a file as its reading starts, and a saved list is on disk a
    moment before the window hears that the save has ended. So the key is pressed again, once a
    second, as a user would."""
    for _ in range(10):
        xdotool("key", "--clearmodifiers", key)
        if velmora.window(x, title, timeout=1) is not None:
            return True
    return False


def choose_by_typing(velmora, x, key, title, path):
    """Opens the dialog named `title` with `key`, types `path` and presses Enter. Whether the
    dialog came and went, and failure messages."""
    before = shown_ids(x)
    if not press_until_shown(velmora, x, key, title):
        return False, [f'{key} did not open the dialog "{title}": the key went astray']
    xdotool("type", "--delay", "20", path)
    xdotool("key", "Return")
    if not wait_for(lambda: velmora.window(x, title, timeout=0) is None):
        return False, [f'the dialog "{title}" did not close on Enter']
    return True, [f'left on the screen after the dialog "{title}": {w}'
                  for w in leftovers(x, before)]


def main(executable):
    missing = missing_programs("openbox", "xdotool")
    if missing:
        print(f"SKIPPED: {' and '.join(missing)} not installed (scripts/install-deps.sh installs "
              "them); the file dialogs are not driven from outside")
        return SKIPPED
    x = display.Display()
    with tempfile.TemporaryDirectory(prefix="velmora-dialogs-") as home, \
            Openbox(x, os.path.join(home, "wm")) as wm, Velmora(executable, home) as velmora:
        if not wm.running:
            print("openbox did not take over the display")
            return 1
        page = os.path.join(home, "page.htm")
        with open(page, "w", encoding="utf-8") as out:
            out.write('<a href="one.htm">1</a> <a href="two.htm">2</a>')
        links = os.path.join(home, "links.txt")

        window = velmora.window(x, "Velmora")
        if window is None:
            print('no window titled "Velmora" appeared')
            return 1
        xdotool("windowactivate", "--sync", str(window.id))
        # Each step goes on after a leftover window, to show what the user would meet next.
        going, failures = choose_by_typing(velmora, x, "ctrl+o", OPEN_TITLE, page)
        if going and velmora.window(x, "Velmora - page.htm", timeout=10) is None:
            failures.append("the page chosen in the Open dialog was not opened")
            going = False
        if going:
            # Typed without its suffix: the dialog adds ".txt".
            going, found = choose_by_typing(velmora, x, "ctrl+s", SAVE_TITLE, links[:-4])
            failures += found
        if going and not wait_for(lambda: os.path.isfile(links)):
            failures.append("the list was not saved where the Save dialog was told")
            going = False
        if going:
            if not press_until_shown(velmora, x, "ctrl+o", OPEN_TITLE):
                failures.append("Ctrl+O after the Save dialog did not open the Open dialog")
            xdotool("key", "Escape")
            wait_for(lambda: velmora.window(x, OPEN_TITLE, timeout=0) is None)
        closing = velmora.close(x, window)
        if closing is not None:
            failures.append(closing)
    for failure in failures:
        print(failure)
    if not failures:
        print("Open and Save dialogs typed into, one after the other; nothing left behind")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
