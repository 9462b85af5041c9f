// The files of an archive cut in volumes, found from the name of any of them.
#pragma once

#include <string>
#include <vector>

struct ArchiveVolumes {
    std::vector<std::string> paths;  // in order; the first holds the archive's start
    bool joined = false;             // a raw split set (.001, .002, ...): one stream cut in pieces
    std::string next;                // the name the set would go on with, for a message
};

// The first volume of the set that `path` belongs to, where it is a later one and the
// first is there; else `path`.
std::string FirstVolume(const std::string& path);

// The set `path` belongs to: a split set (game.7z.001), RAR volumes (game.part1.rar; game.rar,
// game.r00, ...) or the file alone. Empty when its first volume is not there.
ArchiveVolumes VolumesOnDisk(const std::string& path);
