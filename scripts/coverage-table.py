#!/usr/bin/python3
"""The share of each reader of outside data that the fuzz corpora reach, beside the share
the native suites reach, from `llvm-cov export -summary-only` of each; and each reader's
floor, which the fuzzers' share must hold.

    coverage-table.py FUZZ.json [SUITES.json]     prints the table; fails below a floor
    coverage-table.py --files READER              the reader's files, one a line
"""
import json
import sys

# reader, floor (% of its lines the fuzz corpora must reach: a point under what they reach,
# at least 80), its files (from the checkout's root)
READERS = [
    # The walk, not the output folder it writes to (iso/FileSystem.cpp), whose faults come
    # from the file system, never from the image.
    ("ISO 9660 walk", 80, ["iso/TreeWalk.cpp", "iso/TreeWalkFiles.cpp", "iso/DirectoryRecord.cpp",
                           "iso/OutputName.cpp"]),
    ("sector layer", 92, ["disc/Sector.cpp", "disc/Edc.cpp", "disc/Ecc.cpp", "disc/TrackReader.cpp",
                          "disc/DiscReader.cpp"]),
    ("container choice", 84, ["disc/Disc.cpp", "disc/containers/Container.cpp"]),
    ("bare image", 96, ["disc/containers/BareImage.cpp"]),
    ("sheet lines", 96, ["disc/containers/Sheet.cpp"]),
    ("cue sheet", 99, ["disc/containers/CueSheet.cpp"]),
    ("cdrdao toc", 99, ["disc/containers/TocFile.cpp"]),
    ("CloneCD", 99, ["disc/containers/CloneCd.cpp"]),
    ("Alcohol", 99, ["disc/containers/Alcohol.cpp"]),
    ("Nero", 98, ["disc/containers/Nero.cpp"]),
    ("CHD", 98, ["disc/containers/chd/Chd.cpp", "disc/containers/chd/ChdMap.cpp",
                 "disc/containers/chd/HunkCodec.cpp", "disc/containers/chd/HunkPool.cpp"]),
    ("ECM", 96, ["disc/containers/Ecm.cpp"]),
    ("archives", 93, ["disc/containers/archive/Archive.cpp", "disc/containers/archive/ArchiveSet.cpp",
                      "disc/containers/archive/DecoderLimits.cpp", "disc/containers/archive/Volumes.cpp"]),
    ("installer", 89, ["disc/containers/inno/ChunkStream.cpp", "disc/containers/inno/DecodeAhead.cpp",
                       "disc/containers/inno/Digest.cpp", "disc/containers/inno/HeaderStream.cpp",
                       "disc/containers/inno/InnoSetup.cpp", "disc/containers/inno/InstallerSource.cpp",
                       "disc/containers/inno/SetupInfo.cpp", "disc/containers/inno/SetupLoader.cpp",
                       "disc/containers/inno/StoredFile.cpp"]),
    ("Wine registry", 97, ["game/WineRegistry.cpp"]),
    ("launchers' lists", 99, ["game/LauncherLists.cpp"]),
    ("Steam libraries", 99, ["game/SteamLibraries.cpp"]),
    ("mount table", 97, ["detect/MountTable.cpp"]),
    ("user-dirs.dirs", 94, ["detect/DownloadFolder.cpp"]),
]


def per_file(path):
    """{relative file: (lines, covered lines, branches, covered branches)}"""
    with open(path) as f:
        data = json.load(f)["data"][0]["files"]
    found = {}
    for entry in data:
        name = entry["filename"]
        summary = entry["summary"]
        found[name] = (summary["lines"]["count"], summary["lines"]["covered"],
                       summary["branches"]["count"], summary["branches"]["covered"])
    return found


def reach(files, measured):
    """(lines, covered, branches, covered) of `files`, or None when none was measured."""
    totals = [0, 0, 0, 0]
    seen = False
    for file in files:
        hits = [value for name, value in measured.items() if name.endswith("/" + file)]
        if hits:
            seen = True
            totals = [a + b for a, b in zip(totals, hits[0])]
    return totals if seen else None


def share(part, whole):
    return 100.0 * part / whole if whole else 100.0


def main(argv):
    if len(argv) == 3 and argv[1] == "--files":
        for name, _, files in READERS:
            if name == argv[2]:
                print("\n".join(files))
                return 0
        print(f"coverage-table.py: no reader {argv[2]!r}", file=sys.stderr)
        return 2
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    fuzz = per_file(argv[1])
    suites = per_file(argv[2]) if len(argv) == 3 else {}
    print(f"{'reader':<20} {'lines':>6} {'fuzzed':>8} {'branches':>9} {'fuzzed':>8} "
          f"{'suites: lines':>14} {'branches':>9} {'floor':>6}")
    below = []
    for name, floor, files in READERS:
        fuzzed = reach(files, fuzz)
        if fuzzed is None:
            below.append(f"{name} (not measured: no fuzz target reaches its files)")
            print(f"{name:<20} {'-':>6} {'-':>8} {'-':>9} {'-':>8} {'':>14} {'':>9} {floor:>5}%")
            continue
        tested = reach(files, suites)
        lines_share, branch_share = share(fuzzed[1], fuzzed[0]), share(fuzzed[3], fuzzed[2])
        suite_text = (f"{share(tested[1], tested[0]):>13.1f}% {share(tested[3], tested[2]):>8.1f}%"
                      if tested else f"{'-':>14} {'-':>9}")
        print(f"{name:<20} {fuzzed[0]:>6} {lines_share:>7.1f}% {fuzzed[2]:>9} {branch_share:>7.1f}% "
              f"{suite_text} {floor:>5}%")
        if lines_share < floor:
            below.append(f"{name} ({lines_share:.1f}% of its lines, its floor {floor}%)")
    if below:
        print("coverage: below the floor: " + "; ".join(below))
        return 1
    print("coverage: every reader at or above its floor")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
