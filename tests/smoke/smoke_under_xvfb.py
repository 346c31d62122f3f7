"""Starts the real velmora executable on an X display (run under xvfb-run), waits for its
window titled "Velmora", closes it as a window manager would, and expects a clean exit."""

import sys
import tempfile

from Xlib import display

from xsession import Velmora

TITLE = "Velmora"


def main(executable):
    with tempfile.TemporaryDirectory() as home, Velmora(executable, home) as velmora:
        x = display.Display()
        window = velmora.window(x, TITLE)
        if window is None:
            status = velmora.program.poll()
            print(f"velmora ended early with status {status}" if status is not None
                  else f'no window titled "{TITLE}" appeared')
            return 1
        print(f'found the window "{TITLE}"; closing it')
        failure = velmora.close(x, window)
    if failure is not None:
        print(failure)
        return 1
    print("velmora closed cleanly")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
