// Fuzz target: the sheets and container headers, each read as its module reads it. The
// input is written as a file beside the data files a sheet may name ("a.bin", 20 raw
// sectors, and "b.bin", 10) and those CloneCD's and Alcohol's sheets find by their own
// name ("disc.img", "disc.mdf"), then opened as a disc, and the volume's first blocks read
// and the disc's whole check made. The first byte picks the name the file gets, so that a
// data file's sheet is looked for too ("c.bin" has one, "c.cue"; so has "e.bin", read from
// its ECM file "e.bin.ecm").
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "disc/Disc.h"

namespace {

const char* const kNames[] = {"disc.cue", "disc.toc", "disc.ccd", "disc.mds", "disc.nrg", "disc.bin", "bare.img", "disc.chd", "c.bin", "e.bin.ecm"};

std::string ScratchFolder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mgsheet-XXXXXX";
        std::string made = mkdtemp(&pattern[0]);
        for (const auto& [name, sectors] : {std::pair<const char*, size_t>{"a.bin", 20}, {"b.bin", 10}, {"disc.img", 20}, {"disc.mdf", 20}}) {
            std::vector<unsigned char> bytes(sectors * 2352, 0);
            FILE* file = std::fopen((made + "/" + name).c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        for (const char* data : {"c", "e"}) {
            FILE* sheet = std::fopen((made + "/" + data + ".cue").c_str(), "wb");
            std::fprintf(sheet, "FILE \"%s.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", data);
            std::fclose(sheet);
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
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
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
