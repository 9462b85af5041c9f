// Fuzz target: the sheets and container headers, each read as its module reads it. The
// input is written as a file beside the data files a sheet may name ("a.bin", 20 raw
// sectors, and "b.bin", 10) and those CloneCD's and Alcohol's sheets find by their own
// name ("disc.img", "disc.mdf"), then opened as a disc, and the volume's first blocks read
// and the disc's whole check made. The first byte picks the name the file gets, so that a
// data file's sheet is looked for too ("c.bin" has one, "c.cue"; so has "e.bin", read from
// its ECM file "e.bin.ecm").
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "FuzzFiles.h"
#include "disc/Disc.h"

namespace {

const char* const kNames[] = {"disc.cue", "disc.toc", "disc.ccd", "disc.mds", "disc.nrg", "disc.bin", "bare.img", "disc.chd", "c.bin", "e.bin.ecm"};

// The scratch folder, with the files the sheets name beside the input.
std::string ScratchFolder() {
    static const std::string folder = [] {
        const std::string made = FuzzScratchFolder("sheet");
        for (const auto& [name, sectors] : {std::pair<const char*, size_t>{"a.bin", 20}, {"b.bin", 10}, {"disc.img", 20}, {"disc.mdf", 20}}) {
            const std::vector<uint8_t> zeros(sectors * 2352, 0);
            WriteFuzzFile(made + "/" + name, zeros.data(), zeros.size());
        }
        for (const std::string data : {"c", "e"}) {
            const std::string sheet = "FILE \"" + data + ".bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
            WriteFuzzFile(made + "/" + data + ".cue", reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size());
        }
        return made;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string folder = ScratchFolder();
    const std::string path = folder + "/" + kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    WriteFuzzFile(path, data + 1, size - 1);
    DiscOptions options;
    options.threads = size % 2 ? 1 : 2;  // a CHD's hunks decoded on the reader's thread, or ahead of it
    OpenedDisc disc = OpenDisc(path, options);
    if (disc.reader) {
        // The volume's first blocks, in order, as the walk reads them (a disc's claimed size
        // may be far larger than its file).
        unsigned char block[2048];
        const uint64_t first = uint64_t{disc.reader->VolumeStart()} * 2048;
        for (uint64_t at = first; at < first + 64 * 2048 && at + sizeof block <= UINT32_MAX; at += sizeof block) {
            if (disc.reader->Read(static_cast<uint32_t>(at), sizeof block, block) != sizeof block) break;
        }
        disc.reader->CheckWhole();
    }
    std::remove(path.c_str());
    return 0;
}
