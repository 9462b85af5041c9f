// Fuzz target: the archive front. The input is written as an archive and the volumes that
// follow it, opened as a disc, the disc's first blocks read and its whole stream checked,
// as an import does at its end.
// The input: one byte that picks the first volume's name (dl.zip, dl.7z, dl.rar, dl.tar,
// dl.tar.xz, dl.7z.001, dl.part1.rar), and in its high bits how many volumes follow (0 to
// 3); that many sizes (4 bytes each, little-endian); then the first volume, and after it
// the others, each of its size, named as their set names them (dl.7z.002, dl.part2.rar,
// dl.r00, ...).
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzFiles.h"
#include "disc/Disc.h"

namespace {

struct Set {
    const char* first;
    const char* next[3];
};
const Set kSets[] = {
    {"dl.zip", {"dl.z01", "dl.z02", "dl.z03"}},
    {"dl.7z", {"dl.7z.002", "dl.7z.003", "dl.7z.004"}},
    {"dl.rar", {"dl.r00", "dl.r01", "dl.r02"}},
    {"dl.tar", {"dl.tar.002", "dl.tar.003", "dl.tar.004"}},
    {"dl.tar.xz", {"dl.tar.xz.002", "dl.tar.xz.003", "dl.tar.xz.004"}},
    {"dl.7z.001", {"dl.7z.002", "dl.7z.003", "dl.7z.004"}},
    {"dl.part1.rar", {"dl.part2.rar", "dl.part3.rar", "dl.part4.rar"}},
};
constexpr size_t kSetCount = sizeof kSets / sizeof kSets[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Set& set = kSets[(data[0] & 0x0F) % kSetCount];
    const size_t volumes = (data[0] >> 4) % 4;
    const auto files = FuzzFileSet(data, size, 1 + volumes);
    if (files.empty()) return 0;
    static const std::string folder = FuzzScratchFolder("archive");
    const std::string path = folder + "/" + set.first;
    for (size_t i = 0; i < files.size(); ++i) {
        WriteFuzzFile(i == 0 ? path : folder + "/" + set.next[i - 1], files[i].first, files[i].second);
    }
    OpenedDisc disc = OpenDisc(path);
    if (disc.reader) {
        unsigned char block[2048];
        const uint64_t first = uint64_t{disc.reader->VolumeStart()} * 2048;
        for (uint64_t offset = first; offset < first + 32 * 2048 && offset + sizeof block <= UINT32_MAX; offset += sizeof block) {
            if (disc.reader->Read(static_cast<uint32_t>(offset), sizeof block, block) != sizeof block) break;
        }
        disc.reader->CheckWhole();
    }
    std::remove(path.c_str());
    for (size_t i = 0; i < volumes; ++i) std::remove((folder + "/" + set.next[i]).c_str());
    return 0;
}
