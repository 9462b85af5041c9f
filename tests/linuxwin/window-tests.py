#!/usr/bin/env python3
"""marrowgate-importer driven from outside, as a screen reader or a tester drives it: the real
window under a virtual display, read and pressed through AT-SPI, its file choosers typed
into with xdotool. One home per kind of source (a Wine prefix with GOG, a Steam library, a
mounted disc, an installer in the download folder), each imported byte for byte; a large
image read through a slow view (bindfs) for progress and Stop; a damaged image and its
cause; a copy picked with "Choose a copy…" (an archive, as downloaded); the destination changed; About; the keyboard
alone; the sizes at GDK_SCALE 1 and 2 and with the Deck's large text. Screenshots of idle,
importing, done, failed and the Deck's look go to SHOTS.

    window-tests.py PROGRAM MAKE_RAW_IMAGE MAKE_INSTALLER TESTDATA SHOTS"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from session import Session  # noqa: E402

program, make_raw, make_installer, testdata, shots = map(os.path.abspath, sys.argv[1:6])
testdata, shots = pathlib.Path(testdata), pathlib.Path(shots)
shots.mkdir(parents=True, exist_ok=True)
tree = testdata / "tree"
work = pathlib.Path(tempfile.mkdtemp(prefix="window-tests."))
session = Session(work)
import pyatspi  # noqa: E402  (after the session: it speaks to that session's bus)

failures = []
REQUIRES = "Brindlecast requires the level files from the original game to run"
PRESENT = "Required files are now present"
ROWS = ["GoG", "Steam", "CD", "the GoG installer"]


def fail(what):
    print(f"FAIL: {what}", flush=True)
    failures.append(what)


def wait_for(what, predicate, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            value = predicate()
        except RuntimeError:
            raise
        except Exception:  # an object gone stale between two reads: read again
            value = None
        if value:
            return value
        time.sleep(0.05)
    raise TimeoutError(what)


def files_of(root, fold=False):
    root = pathlib.Path(root)
    found = {}
    for path in sorted(root.rglob("*")):
        if path.is_file():
            key = str(path.relative_to(root))
            found[key.casefold() if fold else key] = path
    return found


def same_tree(out, what, fold=False):
    """DATA and FMV under `out` are the authored tree's, byte for byte, and nothing else."""
    want = {k: v for k, v in files_of(tree, fold).items() if k.split("/")[0].upper() in ("DATA", "FMV")}
    got = files_of(out, fold)
    if set(got) != set(want):
        fail(f"{what}: files differ: missing {sorted(set(want) - set(got))[:5]}, extra {sorted(set(got) - set(want))[:5]}")
        return
    for key, path in got.items():
        if path.read_bytes() != want[key].read_bytes():
            fail(f"{what}: {key} differs")


def only_complete_files(out, source_tree, what):
    """Every file present is whole: a stopped import leaves no partial file."""
    want = files_of(source_tree)
    for key, path in files_of(out).items():
        if key not in want or path.read_bytes() != want[key].read_bytes():
            fail(f"{what}: {key} is not a complete file of the disc")


windows = []  # every window started, ended after its case whatever happened


def end_windows():
    while windows:
        process = windows.pop().process
        if process.poll() is None:
            process.kill()
            process.wait()


class Window:
    """A running marrowgate-importer and its accessible tree."""

    def __init__(self, home, out, env=None, args=(), wrapper=()):
        self.log = open(work / "window.log", "a")
        environment = dict(os.environ, HOME=str(home), MARROWGATE_HOME=str(home),
                           MARROWGATE_MEDIA_ROOT=str(work / "no-media"), USER="tester")
        for name in ("WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "SteamDeck"):
            environment.pop(name, None)
        environment.update(env or {})
        windows.append(self)
        # A display that a server elsewhere, starting or ending at the same moment, briefly
        # made unreachable is the machine's fault, not the window's: it is tried again.
        for attempt in range(3):
            self.process = subprocess.Popen([*wrapper, program, "-C", str(out), *args], env=environment, cwd=home,
                                            stdout=self.log, stderr=self.log)
            try:
                self.app = wait_for("the window on the accessibility bus", self._find_app)
                break
            except RuntimeError as error:
                if attempt == 2 or "cannot open a display" not in str(error):
                    raise
                time.sleep(0.5)
        self.frame = wait_for("its frame", lambda: next(
            (c for c in self.app if c.getRole() == pyatspi.ROLE_FRAME and c.name == "Marrowgate Importer"), None))

    def _find_app(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"the window ended with {self.process.returncode}: {(work / 'window.log').read_text()[-400:]}")
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def find(self, role, name, root=None):
        def match(acc):
            return acc is not None and acc.getRole() == role and acc.name == name
        return wait_for(f"{name} ({role})", lambda: pyatspi.findDescendant(root or self.app, match))

    def texts(self, root=None):
        labels = pyatspi.findAllDescendants(root or self.frame, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LABEL)
        return [a.queryText().getText(0, -1) for a in labels if a.getState().contains(pyatspi.STATE_SHOWING)]

    def headline(self):
        return next((t for t in self.texts() if t in (REQUIRES, PRESENT)), None)

    def install(self, row):
        return self.find(pyatspi.ROLE_PUSH_BUTTON, f"Install from {row}")

    def bar(self, row):
        return self.find(pyatspi.ROLE_PROGRESS_BAR, f"Progress from {row}")

    def state(self, row):
        return self.bar(row).description.split(" (")[0]

    def sensitive(self, acc):
        return acc.getState().contains(pyatspi.STATE_SENSITIVE)

    def press(self, name):
        button = self.find(pyatspi.ROLE_PUSH_BUTTON, name)
        wait_for(f"{name} sensitive", lambda: self.sensitive(button), 10)
        button.queryAction().doAction(0)

    def wait_state(self, row, want, timeout=60.0):
        try:
            wait_for(f"{row}: {want}", lambda: self.state(row) == want, timeout)
        except TimeoutError:
            fail(f"{row}: state '{self.state(row)}', expected '{want}'")

    def x_window(self):
        found = subprocess.run(["xdotool", "search", "--all", "--sync", "--onlyvisible", "--pid", str(self.process.pid),
                                "--name", "Marrowgate Importer"], capture_output=True, text=True)
        return found.stdout.split()[0]

    def geometry(self):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.x_window()],
                             capture_output=True, text=True).stdout
        values = dict(line.split("=") for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def shot(self, name):
        time.sleep(0.3)  # the last change painted
        x, y, width, height = self.geometry()
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                        str(shots / name)], check=True)

    def close(self, what):
        """Done, then the program ends by itself with status 0."""
        self.press("Done")
        try:
            status = self.process.wait(10)
            if status != 0:
                fail(f"{what}: the window ended with {status}")
        except subprocess.TimeoutExpired:
            fail(f"{what}: Done did not end the window")
            self.process.kill()
            self.process.wait()


# The sources, each made in a home of its own.
image = work / "GAME.GOG"
subprocess.run([make_raw, testdata / "genisoimage.iso", image], check=True)


def gog_in_wine(home):
    """GOG's 32-bit installer in a 64-bit prefix: the key under Wow6432Node, as Wine saves it."""
    prefix = home / ".wine"
    game = prefix / "drive_c/GOG Games/Marrowgate"
    game.mkdir(parents=True)
    shutil.copy(image, game / "GAME.GOG")
    (prefix / "dosdevices").mkdir()
    (prefix / "dosdevices/c:").symlink_to("../drive_c")
    (prefix / "system.reg").write_text(
        "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
        "[Software\\\\Wow6432Node\\\\GOG.com\\\\Games\\\\1207663463] 1796910472\n#time=1dd88ad0d8557ba\n"
        "\"path\"=\"C:\\\\GOG Games\\\\Marrowgate\"\n\n")
    return {}


def steam_library(home):
    game = home / ".local/share/Steam/steamapps/common/Marrowgate (I)"
    game.mkdir(parents=True)
    shutil.copy(image, game / "GAME.GOG")
    return {}


def mounted_disc(home):
    """A disc as an ISO 9660 mount shows it: names in lower case."""
    media = home.parent / (home.name + "-media")
    disc = media / "media/tester/MARROWGATE"
    for folder in ("DATA", "FMV"):
        shutil.copytree(tree / folder, disc / folder.lower())
        for path in sorted((disc / folder.lower()).iterdir()):
            path.rename(path.with_name(path.name.lower()))
    return {"MARROWGATE_MEDIA_ROOT": str(media)}


def installer_in_downloads(home):
    setups = home.parent / (home.name + "-setups")
    setups.mkdir()
    subprocess.run([make_installer, "6.0.0", "lzma2", "no", "0", image, setups], check=True, stdout=subprocess.DEVNULL)
    (home / "Downloads").mkdir()
    shutil.copy(setups / "setup_marrowgate_1.0.exe", home / "Downloads/setup_marrowgate_1.0.exe")
    return {}


def heroic_list(home, folder):
    lists = home / ".config/heroic/gog_store"
    lists.mkdir(parents=True)
    (lists / "installed.json").write_text(
        f'{{"installed": [{{"platform": "windows", "appName": "1207663463", "install_path": "{folder}"}}]}}')


def new_home(name):
    home = work / name
    home.mkdir()
    return home


def case_each_kind_of_source():
    cases = [("GOG in a Wine prefix", gog_in_wine, "GoG", False),
             ("a Steam library", steam_library, "Steam", False),
             ("a mounted disc", mounted_disc, "CD", True),
             ("an installer in the download folder", installer_in_downloads, "the GoG installer", False)]
    for what, make, row, disc in cases:
        home = new_home(what.replace(" ", "-"))
        env = make(home)
        out = work / f"out-{home.name}"
        window = Window(home, out, env)
        states = {r: window.state(r) for r in ROWS}
        want = {r: "Ready to import" if r == row else "Not found" for r in ROWS}
        if states != want:
            fail(f"{what}: rows {states}, expected {want}")
        if window.headline() != REQUIRES:
            fail(f"{what}: headline '{window.headline()}' before the import")
        for other in ROWS:
            if window.sensitive(window.install(other)) != (other == row):
                fail(f"{what}: Install from {other} is {'' if other != row else 'not '}sensitive")
        if row == "GoG":
            window.shot("linux-idle.png")
        window.press(f"Install from {row}")
        window.wait_state(row, "Files imported")
        if window.headline() != PRESENT:
            fail(f"{what}: headline '{window.headline()}' after the import")
        if row == "GoG":
            window.shot("linux-done.png")
        same_tree(out, what, fold=disc)
        window.close(what)


def slow_view(source, mount, rate="6M"):
    """A wrapper that starts the window with `source` seen at `mount` through bindfs, read at
    `rate` bytes a second, in a mount namespace of its own."""
    mount.mkdir(parents=True, exist_ok=True)
    script = 'bindfs -r --read-rate="$2" "$0" "$1" || exit 99; shift 2; exec "$@"'
    return ["unshare", "-m", "--propagation", "private", "sh", "-c", script, str(source), str(mount), rate]


def case_progress_and_stop():
    if os.geteuid() != 0 or shutil.which("bindfs") is None:
        print("SKIP: progress and Stop need root and bindfs for the slow view")
        return
    big = work / "big-tree"
    (big / "DATA").mkdir(parents=True)
    (big / "FMV").mkdir()
    for n in range(6):
        (big / f"DATA/LEVEL{n}.MAP").write_bytes(os.urandom(3 << 20))
    (big / "FMV/INTRO.AVI").write_bytes(os.urandom(8 << 20))
    subprocess.run(["genisoimage", "-quiet", "-o", work / "big.iso", big], check=True)
    game = work / "big-game"
    game.mkdir()
    subprocess.run([make_raw, work / "big.iso", game / "GAME.GOG"], check=True)
    home = new_home("slow-home")
    mount = work / "slow-view"
    heroic_list(home, mount)
    out = work / "out-slow"
    window = Window(home, out, wrapper=slow_view(game, mount))
    window.press("Install from GoG")
    bar = window.bar("GoG")
    values = []
    try:
        wait_for("the bar past 40%", lambda: values.append(bar.queryValue().currentValue) or values[-1] >= 0.4, 60)
    except TimeoutError:
        fail(f"progress: the bar stayed at {values[-5:]}")
    rising = sorted(set(values))
    if len(rising) < 4 or values != sorted(values):
        fail(f"progress: the bar did not rise step by step: {rising[:10]}")
    note = " ".join(window.texts())
    if " MB, " not in note or " files" not in note:
        fail(f"progress: no bytes and files shown: {note}")
    window.shot("linux-importing.png")
    stop = window.find(pyatspi.ROLE_PUSH_BUTTON, "Stop")
    pressed = time.monotonic()
    stop.queryAction().doAction(0)
    window.wait_state("GoG", "Ready to import", 10)
    took = time.monotonic() - pressed
    print(f"Stop: the import ended {took:.2f} s after the press")
    if took > 3:
        fail(f"Stop: the import took {took:.2f} s to end")
    if "Import stopped" not in " ".join(window.texts()):
        fail("Stop: the row does not say the import stopped")
    only_complete_files(out, big, "Stop")
    if window.headline() != REQUIRES:
        fail(f"Stop: headline '{window.headline()}'")
    window.press("Install from GoG")
    window.wait_state("GoG", "Files imported", 120)
    if files_of(out).keys() != files_of(big).keys():
        fail("after Stop, Install again: not every file imported")
    only_complete_files(out, big, "after Stop, Install again")
    window.close("progress and Stop")


def case_damaged_image():
    game = work / "damaged-game"
    game.mkdir()
    data = image.read_bytes()
    (game / "GAME.GOG").write_bytes(data[: len(data) * 2 // 3])
    home = new_home("damaged-home")
    heroic_list(home, game)
    window = Window(home, work / "out-damaged")
    window.press("Install from GoG")
    window.wait_state("GoG", "Import failed")
    if not any("the image ends inside a folder or file" in t for t in window.texts()):
        fail(f"a damaged image: its cause is not shown under the row: {window.texts()}")
    if window.headline() != REQUIRES or not window.sensitive(window.install("GoG")):
        fail("a damaged image: the headline or the Install button is wrong after the failure")
    window.shot("linux-failed.png")
    window.close("a damaged image")


def type_into_chooser(title, path):
    """The desktop's file chooser (GTK's own, without a portal): its location typed in. Keys
    typed before the chooser has the focus go nowhere, so it is typed again until it closes."""
    for _ in range(3):
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title],
                               capture_output=True, text=True, timeout=30)
        chooser = found.stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", chooser], check=True)
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+l"], check=True)
        time.sleep(0.5)
        subprocess.run(["xdotool", "type", "--delay", "5", str(path)], check=True)
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        for _ in range(50):
            still = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], capture_output=True, text=True)
            if not still.stdout.split():
                return
            time.sleep(0.1)
    fail(f"{title}: the chooser did not take {path}")


def case_choose_a_copy():
    home = new_home("chooser-home")
    copies = work / "my copies"
    copies.mkdir()
    # As downloaded: the image inside a 7z archive.
    shutil.copy(image, work / "Marrowgate (disc 1).gog")
    subprocess.run(["7zz", "a", "-bso0", str(copies / "Marrowgate (disc 1).7z"), str(work / "Marrowgate (disc 1).gog")], check=True)
    out = work / "out-chosen"
    window = Window(home, out)
    if any(window.state(r) != "Not found" for r in ROWS) or any(window.sensitive(window.install(r)) for r in ROWS):
        fail("nothing found: a row is not 'Not found', or its Install is sensitive")
    window.press("Choose a copy…")
    dialog = window.find(pyatspi.ROLE_FILE_CHOOSER, "Choose a copy of Marrowgate")
    filters = {a.name for a in pyatspi.findAllDescendants(dialog, lambda a: a is not None and a.getRole() == pyatspi.ROLE_MENU_ITEM)}
    if not {"Disc images, archives and GoG installers", "All files"} <= filters:
        fail(f"Choose a copy: filters {sorted(filters)}")
    type_into_chooser("Choose a copy of Marrowgate", copies / "Marrowgate (disc 1).7z")
    window.wait_state("the copy you chose", "Files imported")
    same_tree(out, "a chosen copy")
    window.close("a chosen copy")


def case_change_destination():
    home = new_home("destination-home")
    gog_in_wine(home)
    first, chosen = work / "out-first-folder", work / "chosen folder"
    chosen.mkdir()
    window = Window(home, first)
    if str(first) not in window.texts():
        fail(f"destination: {first} not shown: {window.texts()}")
    window.press("Change the destination folder")
    type_into_chooser("Where the files go", chosen)
    try:
        wait_for("the new destination shown", lambda: str(chosen) in window.texts(), 15)
    except TimeoutError:
        fail(f"destination: {chosen} not shown after Change…: {window.texts()}")
    window.press("Install from GoG")
    window.wait_state("GoG", "Files imported")
    same_tree(chosen, "the changed destination")
    if first.exists():
        fail("the changed destination: the first folder was written")
    window.close("the changed destination")


def case_about():
    home = new_home("about-home")
    window = Window(home, work / "out-about")
    window.press("About Marrowgate Importer")
    dialog = window.find(pyatspi.ROLE_DIALOG, "About Marrowgate Importer")
    version = subprocess.run([program, "--version"], capture_output=True, text=True).stdout.split()[-1]
    texts = window.texts(dialog)
    if not any(version in t for t in texts) or "Marrowgate Importer" not in " ".join(texts):
        fail(f"About: no name and version {version}: {texts}")
    license_button = window.find(pyatspi.ROLE_TOGGLE_BUTTON, "License", dialog)
    license_button.queryAction().doAction(0)
    text = wait_for("the licences", lambda: " ".join(
        a.queryText().getText(0, -1) for a in pyatspi.findAllDescendants(dialog, lambda a: a is not None and a.getRole() == pyatspi.ROLE_TEXT)))
    for name in ("CLI11", "nlohmann-json", "zlib", "GTK 3"):
        if name not in text:
            fail(f"About: the licences do not name {name}")
    window.find(pyatspi.ROLE_PUSH_BUTTON, "Close", dialog).queryAction().doAction(0)
    wait_for("About closed", lambda: not dialog.getState().contains(pyatspi.STATE_SHOWING) or dialog.getRole() != pyatspi.ROLE_DIALOG, 10)
    window.close("About")


def case_keyboard_alone():
    """Tab, Enter and Esc: the first ready row's Install has the focus as the window opens."""
    home = new_home("keyboard-home")
    gog_in_wine(home)
    out = work / "out-keyboard"
    window = Window(home, out)
    x = window.x_window()
    subprocess.run(["xdotool", "windowfocus", "--sync", x], check=True)
    subprocess.run(["xdotool", "key", "Return"], check=True)
    window.wait_state("GoG", "Files imported")
    same_tree(out, "the keyboard alone")
    subprocess.run(["xdotool", "key", "Tab", "Tab", "Escape"], check=True)
    try:
        if window.process.wait(10) != 0:
            fail(f"Esc: the window ended with {window.process.returncode}")
    except subprocess.TimeoutExpired:
        fail("Esc did not close the window")
        window.process.kill()


def case_sizes():
    """Every source found, at GDK_SCALE 1 and 2 and with the Deck's large text: the window fits
    a 1280x800 screen."""
    home = new_home("sizes-home")
    gog_in_wine(home)
    steam_library(home)
    env = mounted_disc(home)
    heroic_list(home, work / "nowhere")
    for what, extra, args in [("scale 1", {}, ()), ("scale 2", {"GDK_SCALE": "2"}, ()),
                              ("Steam Deck's large text", {"SteamDeck": "1"}, ())]:
        window = Window(home, work / "out-sizes", dict(env, **extra), args)
        _, _, width, height = window.geometry()
        print(f"size at {what}: {width}x{height}")
        if width > 1280 or height > 800:
            fail(f"{what}: the window is {width}x{height}, larger than 1280x800")
        if "SteamDeck" in extra:
            window.shot("linux-deck.png")
        window.close(what)


try:
    for case in (case_each_kind_of_source, case_progress_and_stop, case_damaged_image, case_choose_a_copy,
                 case_change_destination, case_about, case_keyboard_alone, case_sizes):
        print(f"== {case.__name__[5:].replace('_', ' ')}", flush=True)
        try:
            case()
        except Exception as error:  # one case's breakdown must not hide the others' results
            fail(f"{case.__name__}: {type(error).__name__}: {error}")
        end_windows()
finally:
    session.close()
    if not failures:
        shutil.rmtree(work, ignore_errors=True)

if failures:
    print(f"window tests: {len(failures)} failed; the work folder is {work}")
    sys.exit(1)
print("window tests: all passed")
