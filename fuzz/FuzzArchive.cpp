// Fuzz target: the archive front. The input is written as an archive (the first byte picks
// its name, and so whether it is taken for a volume of a set), opened as a disc, the disc's
// volume descriptor read and its whole stream checked, as an import does at its end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "disc/Disc.h"

namespace {

const char* const kNames[] = {"dl.zip", "dl.7z", "dl.rar", "dl.tar", "dl.tar.xz", "dl.7z.001", "dl.part1.rar"};

std::string ScratchFolder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mgarchive-XXXXXX";
        return std::string(mkdtemp(&pattern[0]));
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string path = ScratchFolder() + "/" + kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    OpenedDisc disc = OpenDisc(path);
    if (disc.reader) {
        unsigned char block[2048];
        disc.reader->Read((disc.reader->VolumeStart() + 16) * 2048, sizeof block, block);
        disc.reader->CheckWhole();
    }
    std::remove(path.c_str());
    return 0;
}
