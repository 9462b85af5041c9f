"""A desktop session of our own for the window's tests: a virtual X display, a session bus,
and the accessibility bus GTK starts on it; with a home and a runtime folder per run, so
that runs side by side share nothing. Everything the session starts ends with it: this
process adopts what detaches (at-spi-bus-launcher, at-spi2-registryd) and ends it by pid."""

import ctypes
import os
import pathlib
import signal
import subprocess
import time

PR_SET_CHILD_SUBREAPER = 36


def descendants():
    """The pids below this process, read from /proc."""
    found, todo = [], [os.getpid()]
    while todo:
        pid = todo.pop()
        for task in pathlib.Path(f"/proc/{pid}/task").glob("*"):
            try:
                children = (task / "children").read_text().split()
            except OSError:
                continue
            for child in map(int, children):
                found.append(child)
                todo.append(child)
    return found


class Session:
    def __init__(self, work, width=1280, height=800):
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.work = pathlib.Path(work)
        runtime = self.work / "runtime"
        runtime.mkdir(mode=0o700, parents=True, exist_ok=True)
        display = 90
        while pathlib.Path(f"/tmp/.X{display}-lock").exists() or pathlib.Path(f"/tmp/.X11-unix/X{display}").exists():
            display += 1
        self.xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if pathlib.Path(f"/tmp/.X11-unix/X{display}").exists():
                break
            time.sleep(0.1)
        else:
            raise RuntimeError(f"Xvfb did not start on :{display}")
        os.environ.update(DISPLAY=f":{display}", XDG_RUNTIME_DIR=str(runtime), GDK_BACKEND="x11",
                          GSETTINGS_BACKEND="memory")
        # The window must be visible to AT-SPI.
        os.environ.pop("NO_AT_BRIDGE", None)
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--nopidfile", "--print-address=1"],
                             capture_output=True, text=True, check=True)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.strip().splitlines()[0]

    def close(self):
        for pid in descendants():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        while True:  # reap what was adopted
            try:
                if os.waitpid(-1, 0)[0] == 0:
                    break
            except ChildProcessError:
                break
