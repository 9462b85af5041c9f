/*
 * Finds the files of an archive cut in volumes from the name of any one of them. PatternOf splits
 * the uppercased file name into stem, volume number and tail, and Pattern::Name rebuilds any
 * volume's path from a number. FindVolumes then probes numbers upward until a name is missing,
 * while FirstVolume maps a later volume back to the first. Each probe asks the file-system store,
 * so results follow what is on disk at call time.
 */
#include "Volumes.h"

#include <cctype>

#include "disc/containers/FileStore.h"
#include "text/Utf8.h"

namespace {

constexpr int kMostVolumes = 999;

bool OnDisk(const std::string& path) { return FileSystemStore()->Exists(path); }

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string Numbered(int number, size_t width) {
    std::string digits = std::to_string(number);
    return digits.size() < width ? std::string(width - digits.size(), '0') + digits : digits;
}

// A name split around its volume number: stem + number + tail.
struct Pattern {
    enum Kind { None, Split, Part, OldRar } kind = None;
    std::string stem, tail;
    size_t width = 0;
    int number = 0;
    std::string Name(int n) const {
        // Volume 0 is stem + RAR or rar, matching the tail's case; volume n is the tail's letter
        // plus n-1 in two digits. With stem "game." and tail "r", n=1 gives "game.r00".
        if (kind == OldRar) return n == 0 ? stem + (tail == "R" ? "RAR" : "rar") : stem + tail.substr(0, 1) + Numbered(n - 1, 2);
        return stem + Numbered(n, width) + tail;
    }
};

Pattern PatternOf(const std::string& path) {
    Pattern p;
    const size_t slash = path.find_last_of("/\\");
    // Matching uses the uppercased name, but stem and tail are cut from the original path at the
    // same offsets, so their case is kept.
    const std::string name = UpperAscii(path.substr(slash == std::string::npos ? 0 : slash + 1));
    const size_t nameStart = path.size() - name.size();
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return p;
    const std::string extension = name.substr(dot + 1);
    // game.7z.001
    if (extension.size() == 3 && AllDigits(extension)) {
        // "game.7z.001" gives stem "game.7z.", width 3, number 1.
        p = {Pattern::Split, path.substr(0, nameStart + dot + 1), "", 3, std::stoi(extension)};
        return p;
    }
    // game.part01.rar
    if (extension == "RAR") {
        const size_t part = name.rfind(".PART", dot);
        // "game.part01.rar" gives stem "game.part", digits "01", width 2 and tail ".rar". Empty
        // digits fail AllDigits, so "game.part.rar" becomes an OldRar set.
        if (part != std::string::npos && AllDigits(name.substr(part + 5, dot - part - 5))) {
            const std::string digits = name.substr(part + 5, dot - part - 5);
            p = {Pattern::Part, path.substr(0, nameStart + part + 5), path.substr(nameStart + dot), digits.size(), std::stoi(digits)};
            return p;
        }
        p = {Pattern::OldRar, path.substr(0, nameStart + dot + 1), path.substr(nameStart + dot + 1, 1), 2, 0};
        return p;
    }
    // game.r00: the volume after game.rar
    if (extension.size() == 3 && extension[0] == 'R' && AllDigits(extension.substr(1))) {
        // The .rar itself is volume 0, so ".r00" is numbered 1.
        p = {Pattern::OldRar, path.substr(0, nameStart + dot + 1), path.substr(nameStart + dot + 1, 1), 2, std::stoi(extension.substr(1)) + 1};
        return p;
    }
    return p;
}

}  // namespace

// The fuzz target names each set by its first volume: a set named by a later one, the old
// RAR naming and names of another case are the suites'.
template <typename Exists>
ArchiveVolumes FindVolumes(const std::string& path, Exists exists) {
    ArchiveVolumes volumes;
    const Pattern p = PatternOf(path);
    const int first = p.kind == Pattern::Part || p.kind == Pattern::Split ? 1 : 0;
    // A .rar with no .r00 beside it is a single file.
    if (p.kind == Pattern::None || (p.kind == Pattern::OldRar && p.number == 0 && !exists(p.Name(1)))) {
        volumes.paths = {path};
        return volumes;
    }
    if (p.kind == Pattern::OldRar && p.number == 0 && !exists(p.Name(0))) {
        volumes.paths = {path};  // a .rar of another case: taken alone
        return volumes;
    }
    // The given path is used as is; every other volume must exist. The first missing name ends the
    // set and is kept in next, and a later path whose first volume is missing leaves paths empty.
    for (int n = first; n <= kMostVolumes; ++n) {
        const std::string name = n == p.number ? path : p.Name(n);
        if (n != p.number && !exists(name)) {
            volumes.next = name;
            break;
        }
        volumes.paths.push_back(name);
    }
    volumes.joined = p.kind == Pattern::Split;
    return volumes;
}

std::string FirstVolume(const std::string& path) {
    const Pattern p = PatternOf(path);
    if (p.kind == Pattern::None) return path;
    const int first = p.kind == Pattern::OldRar ? 0 : 1;
    if (p.number == first) return path;
    const std::string name = p.Name(first);
    return OnDisk(name) ? name : path;
}

ArchiveVolumes VolumesOnDisk(const std::string& path) { return FindVolumes(path, OnDisk); }
