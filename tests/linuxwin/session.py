"""A desktop session of our own for the window's tests: a virtual X display, a session bus,
and the accessibility bus GTK starts on it; with a home and a runtime folder per run, so
that runs side by side share nothing. Everything the session starts ends with it: this
process adopts what detaches (at-spi-bus-launcher, at-spi2-registryd) and ends it by pid."""

import ctypes
import os
import pathlib
import signal
import socket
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
        # The server picks a free number itself and writes it once it accepts connections:
        # sessions started side by side never meet on one display.
        # The display is used only once it is surely this server's, else another is started.
        for _ in range(5):
            display = self._start_xvfb(width, height)
            if display is not None:
                break
        else:
            raise RuntimeError("Xvfb did not start")
        os.environ.update(DISPLAY=f":{display}", XDG_RUNTIME_DIR=str(runtime), GDK_BACKEND="x11",
                          GSETTINGS_BACKEND="memory")
        # The window must be visible to AT-SPI.
        os.environ.pop("NO_AT_BRIDGE", None)
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--nopidfile", "--print-address=1"],
                             capture_output=True, text=True, check=True)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.strip().splitlines()[0]

    def _start_xvfb(self, width, height):
        number_read, number_write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(number_write), "-screen", "0", f"{width}x{height}x24",
                                      "-nolisten", "tcp"], pass_fds=(number_write,),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(number_write)
        with os.fdopen(number_read, "rb") as number:
            display = number.readline().strip().decode()
        if display:
            time.sleep(0.2)
            try:
                with socket.socket(socket.AF_UNIX) as client:
                    client.connect(f"/tmp/.X11-unix/X{display}")
                return display
            except OSError:
                pass
        self.xvfb.kill()
        self.xvfb.wait()
        return None

    def close(self):
        # The server ends first, by itself: it removes its lock, which would be stale else.
        self.xvfb.terminate()
        try:
            self.xvfb.wait(10)
        except subprocess.TimeoutExpired:
            pass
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
