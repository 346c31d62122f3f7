"""What the smoke tests share: the real velmora executable started on the current X display with
settings of its own, and its windows as another X client sees them. Every wait is bounded."""

import os
import re
import shutil
import subprocess
import time

from Xlib import X, Xatom, error, protocol

# Exit status that CTest counts as a skipped test.
SKIPPED = 77


def wait_for(condition, timeout=10.0, interval=0.1):
    """Polls `condition` until it gives something true or `timeout` seconds pass; returns its last
    value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def missing_programs(*names):
    return [name for name in names if shutil.which(name) is None]


def window_name(window):
    try:
        name = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
    except Exception:  # the window went away meanwhile
        return None
    if name is None:
        return None
    value = name.value
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else value


def children_of(window):
    """The window's children; none once the window has gone away (dialogs close while we look)."""
    try:
        return window.query_tree().children
    except error.XError:
        return []


def find_window(root, title):
    """The viewable window named `title` anywhere below `root`, or None."""
    for child in children_of(root):
        try:
            viewable = child.get_attributes().map_state == X.IsViewable
        except Exception:
            continue
        if viewable and window_name(child) == title:
            return child
        found = find_window(child, title)
        if found is not None:
            return found
    return None


def viewable_top_levels(x):
    shown = []
    for child in children_of(x.screen().root):
        try:
            if child.get_attributes().map_state == X.IsViewable:
                shown.append(child)
        except Exception:
            pass
    return shown


def top_level(x, window):
    """The window manager's frame around `window`, or the window itself without one."""
    root = x.screen().root
    while True:
        parent = window.query_tree().parent
        if parent == root:
            return window
        window = parent


def outer_frame(x, window):
    """The window's outer bounds (left, top, width, height), measured by xwininfo on its frame."""
    top = top_level(x, window)
    out = subprocess.run(["xwininfo", "-id", str(top.id)], capture_output=True, text=True,
                         timeout=10, check=True).stdout

    def field(label):
        return int(re.search(rf"^\s*{label}:\s*(-?\d+)", out, re.MULTILINE).group(1))

    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"))


def close_window(x, window):
    """Asks the window to close, as a window manager's close button does."""
    protocols = x.intern_atom("WM_PROTOCOLS")
    delete = x.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(
        window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    x.flush()


def window_manager_running(x):
    check = x.intern_atom("_NET_SUPPORTING_WM_CHECK")
    return x.screen().root.get_full_property(check, X.AnyPropertyType) is not None


class Openbox:
    """openbox managing the current display until leaving; `home` takes whatever it writes (its
    configuration stays the system's)."""

    def __init__(self, x, home):
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "wm-config"),
                   XDG_CACHE_HOME=os.path.join(home, "wm-cache"))
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env)
        self.running = wait_for(lambda: self.process.poll() is not None
                                or window_manager_running(x)) and self.process.poll() is None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Velmora:
    """velmora started on the current display, with configuration folders inside `home` so that
    it never reads or writes the real user's settings (`settings`, when given, is written there
    first); stopped for good on leaving."""

    def __init__(self, executable, home, settings=None):
        self.settings_file = os.path.join(home, "config", "Dremholt", "Corvantis.conf")
        if settings is not None:
            os.makedirs(os.path.dirname(self.settings_file), exist_ok=True)
            with open(self.settings_file, "w", encoding="utf-8") as out:
                out.write(settings)
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)  # the real X platform, not the tests' offscreen one
        env["XDG_CONFIG_HOME"] = os.path.join(home, "config")
        env["XDG_CONFIG_DIRS"] = os.path.join(home, "xdg")
        self.program = subprocess.Popen([executable], env=env)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.program.poll() is None:
            self.program.kill()
            self.program.wait()

    def stored(self):
        """The [Setup] values the program stored, as text; none without a settings file."""
        values = {}
        if not os.path.exists(self.settings_file):
            return values
        with open(self.settings_file, encoding="utf-8") as stored:
            for line in stored:
                key, sep, value = line.rstrip("\n").partition("=")
                if sep:
                    values[key] = value
        return values

    def window(self, x, title, timeout=30):
        """Waits for the window named `title`; None if the program ended or it never came."""
        deadline = time.monotonic() + timeout
        while self.program.poll() is None:
            window = find_window(x.screen().root, title)
            if window is not None or time.monotonic() >= deadline:
                return window
            time.sleep(0.1)
        return None

    def close(self, x, window):
        """Closes the main window and expects a clean exit; returns a failure message or None."""
        close_window(x, window)
        try:
            status = self.program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            return "velmora did not end within 30 s of its window being closed"
        return None if status == 0 else f"velmora exited with status {status}"

