"""Starts the real velmora executable on an X display (run under xvfb-run), waits for its
window titled "Velmora", closes it as a window manager would, and expects a clean exit."""

import os
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, display, protocol

TITLE = "Velmora"


def find_window(root, title):
    for child in root.query_tree().children:
        name = child.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        if name is not None and name.value in (title, title.encode()):
            return child
        found = find_window(child, title)
        if found is not None:
            return found
    return None


def close_window(x, window):
    protocols = x.intern_atom("WM_PROTOCOLS")
    delete = x.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(
        window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    x.flush()


def main(executable):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)  # the real X platform, not the tests' offscreen one
        env["XDG_CONFIG_HOME"] = os.path.join(home, "config")
        env["XDG_CONFIG_DIRS"] = os.path.join(home, "xdg")
        program = subprocess.Popen([executable], env=env)
        try:
            x = display.Display()
            deadline = time.monotonic() + 30
            window = None
            while window is None and time.monotonic() < deadline:
                if program.poll() is not None:
                    print(f"velmora ended early with status {program.returncode}")
                    return 1
                window = find_window(x.screen().root, TITLE)
                time.sleep(0.2)
            if window is None:
                print(f'no window titled "{TITLE}" appeared')
                return 1
            print(f'found the window "{TITLE}"; closing it')
            close_window(x, window)
            status = program.wait(timeout=30)
        finally:
            if program.poll() is None:
                program.kill()
        if status != 0:
            print(f"velmora exited with status {status}")
            return 1
        print("velmora closed cleanly")
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
