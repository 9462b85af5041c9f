#!/usr/bin/env python3
"""marrowgate-import --json as a launcher reads it: every line of every mode validated
against the schema, start first and result last with the exit status, the file events
matching the tree written, events arriving while the run goes on, and a stop.

    events-tests.py IMPORTER MAKE_RAW_IMAGE TESTDATA SCHEMA
"""
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile

import jsonschema

importer, make_raw, testdata, schema_path = sys.argv[1:5]
schema = json.loads(pathlib.Path(schema_path).read_text())
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def events_of(what, stdout, status):
    """The lines as events, each validated; start first, result last with `status`."""
    events = []
    for number, line in enumerate(stdout.splitlines(), 1):
        try:
            event = json.loads(line)
        except ValueError as error:
            fail(f"{what}: line {number} is no JSON ({error}): {line!r}")
            continue
        for error in validator.iter_errors(event):
            fail(f"{what}: line {number} breaks the schema: {error.message}: {line}")
        if any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in line):
            fail(f"{what}: line {number} holds a control character unescaped")
        events.append(event)
    types = [event.get("type") for event in events]
    if not types or types[0] != "start" or types.count("start") != 1:
        fail(f"{what}: not one start, first: {types[:3]}")
    if not types or types[-1] != "result" or types.count("result") != 1:
        fail(f"{what}: not one result, last: {types[-3:]}")
    elif events[-1]["status"] != status:
        fail(f"{what}: the result says {events[-1]['status']}, the exit status is {status}")
    return events


def run(what, arguments, want, env=None):
    done = subprocess.run([importer, "--json", *arguments], capture_output=True, text=True, env=env)
    if done.returncode != want:
        fail(f"{what}: exit status {done.returncode}, expected {want}; stderr: {done.stderr}")
    return events_of(what, done.stdout, done.returncode), done.stderr


def of_type(events, kind):
    return [event for event in events if event["type"] == kind]


work = pathlib.Path(tempfile.mkdtemp())
try:
    image = work / "GAME.GOG"
    subprocess.run([make_raw, f"{testdata}/genisoimage.iso", image], check=True)
    tree = pathlib.Path(testdata) / "tree"
    written = sorted(str(p.relative_to(tree)) for part in ("DATA", "FMV") for p in (tree / part).rglob("*") if p.is_file())

    # An import: a plan, progress for every file, a file event for each file written, the result's counts.
    events, stderr = run("import", ["-C", str(work / "out"), str(image)], 0)
    start = events[0]
    if (start["mode"], start["source"], start["output"]) != ("import", str(image), str(work / "out")):
        fail(f"import: start says {start}")
    files = sorted(event["path"] for event in of_type(events, "file"))
    if files != written:
        fail(f"import: file events {files} differ from the tree {written}")
    for event in of_type(events, "file"):
        if (work / "out" / event["path"]).stat().st_size != event["bytes"]:
            fail(f"import: {event['path']} is not of the size its event says")
    plans = of_type(events, "plan")
    progress = of_type(events, "progress")
    if len(plans) != 1 or plans[0]["files_total"] != len(written) or events.index(plans[0]) > events.index(progress[0]):
        fail(f"import: not one plan before the progress: {plans}")
    if not set(written) <= {event["path"] for event in progress}:
        fail("import: a file without progress of its own")
    if [e["bytes_done"] for e in progress] != sorted(e["bytes_done"] for e in progress):
        fail("import: the progress went backwards")
    result = events[-1]
    if result["files_done"] != len(written) or result["bytes_done"] != sum(e["bytes"] for e in of_type(events, "file")):
        fail(f"import: the result's counts {result} differ from the files")
    if result["message"] != "every folder and file was imported" or stderr:
        fail(f"import: result {result}, stderr {stderr!r}")

    # --list writes nothing and lists folders too; --test reads every file.
    events, _ = run("list", ["--list", "-C", str(work / "none"), str(image)], 0)
    listed = [event["path"] for event in of_type(events, "file")]
    if "DATA/" not in listed or sorted(p for p in listed if not p.endswith("/")) != written or (work / "none").exists():
        fail(f"list: {listed}")
    events, _ = run("test", ["--test", str(image)], 0)
    if events[0]["mode"] != "test" or sorted(e["path"] for e in of_type(events, "file")) != written:
        fail("test: not every file checked")

    # Failures: a problem event with the line the program prints, its status the result's.
    events, stderr = run("missing image", ["-C", str(work / "c"), str(work / "NOPE.GOG")], 3)
    problems = of_type(events, "problem")
    line = f"{work}/NOPE.GOG: cannot open the image: No such file or directory"
    if [(p["status"], p["path"], p["message"]) for p in problems] != [(3, str(work / "NOPE.GOG"), line)]:
        fail(f"missing image: {problems}")
    if stderr != f"marrowgate-import: {line}\n":
        fail(f"missing image: stderr {stderr!r}")
    for what, arguments in [("unknown option", ["--bogus"]), ("two modes", ["--test", "--list", str(image)])]:
        events, _ = run(what, arguments, 2)
        if len(of_type(events, "problem")) != 1:
            fail(f"{what}: no problem event")

    # A name that is no printable text reaches the stream escaped, and the stream stays JSON.
    odd = work / "odd\x7f\x1b[31m\u0085name.gog"
    shutil.copy(image, odd)
    events, _ = run("control characters in a name", ["--list", str(odd)], 0)
    if events[0]["source"] != str(odd):
        fail(f"control characters in a name: the source reads {events[0]['source']!r}")

    # Detection: the sources in --detect's order, then a run from the first.
    home = work / "home"
    steam = home / ".steam/steam/steamapps/common/Marrowgate (I)"
    steam.mkdir(parents=True)
    shutil.copy(image, steam / "GAME.GOG")
    env = dict(os.environ, MARROWGATE_HOME=str(home), MARROWGATE_MEDIA_ROOT=str(work / "root"), USER="tester",
               XDG_DATA_HOME="", XDG_CONFIG_HOME="", WINEPREFIX="")
    events, _ = run("detect", ["--detect"], 0, env)
    sources = [(e["kind"], e["path"]) for e in of_type(events, "source")]
    if sources != [("steam", str(steam / "GAME.GOG"))] or events[0]["mode"] != "detect":
        fail(f"detect: {sources}")
    events, _ = run("import from detection", ["-C", str(work / "detected")], 0, env)
    if events[0]["source"] != str(steam / "GAME.GOG") or of_type(events, "source"):
        fail(f"import from detection: start {events[0]}")
    events, _ = run("nothing detected", ["--detect"], 13, dict(env, MARROWGATE_HOME=str(work / "nobody")))
    if [p["status"] for p in of_type(events, "problem")] != [13]:
        fail("nothing detected: no problem event")

    # Events arrive as they happen: the first progress of a large file is read while the
    # import still runs, and SIGINT then ends it with 130, its result last.
    big = work / "big"
    (big / "DATA").mkdir(parents=True)
    with open(big / "DATA/BIG.DAT", "wb") as out:
        out.truncate(400_000_000)
    subprocess.run(["genisoimage", "-quiet", "-o", work / "big.iso", big], check=True)
    shutil.rmtree(big)
    process = subprocess.Popen([importer, "--json", "--threads", "1", "-C", work / "stopped", work / "big.iso"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = []
    for line in process.stdout:
        lines.append(line)
        if json.loads(line)["type"] == "progress" and json.loads(line)["path"] == "DATA/BIG.DAT":
            process.send_signal(signal.SIGINT)
            break
    lines += process.stdout.readlines()
    process.wait(timeout=60)
    events = events_of("stopped", "".join(lines), process.returncode)
    if process.returncode != 130 or [p["status"] for p in of_type(events, "problem")] != [130]:
        fail(f"stopped: exit status {process.returncode}, problems {of_type(events, 'problem')}")
    if any(p.name != "DATA" for p in (work / "stopped").rglob("*")):
        fail("stopped: a file was left")
finally:
    shutil.rmtree(work)

if failures:
    sys.exit(1)
print("all event checks passed")
