// Fuzz target: the archive front. The input is written as an archive and the volumes that
// follow it, opened as a disc, the disc's first blocks read and its whole stream checked,
// as an import does at its end.
// The input: one byte that picks the first volume's name (dl.zip, dl.7z, dl.rar, dl.tar,
// dl.tar.xz, dl.7z.001, dl.part1.rar), and in its high bits how many volumes follow (0 to
// 3); that many sizes (4 bytes each, little-endian); then the first volume, and after it
// the others, each of its size, named as their set names them (dl.7z.002, dl.part2.rar,
// dl.r00, ...).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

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

std::string ScratchFolder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mgarchive-XXXXXX";
        return std::string(mkdtemp(&pattern[0]));
    }();
    return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Set& set = kSets[(data[0] & 0x0F) % kSetCount];
    const size_t volumes = (data[0] >> 4) % 4;
    size_t at = 1;
    uint32_t sizes[3] = {};
    for (size_t i = 0; i < volumes; ++i, at += 4) {
        if (at + 4 > size) return 0;
        sizes[i] = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
    }
    uint64_t rest = 0;
    for (size_t i = 0; i < volumes; ++i) rest += sizes[i];
    const size_t firstBytes = static_cast<size_t>(std::max<uint64_t>(size - at, rest) - rest);
    const std::string folder = ScratchFolder(), path = folder + "/" + set.first;
    Write(path, data + at, firstBytes);
    at += firstBytes;
    for (size_t i = 0; i < volumes; ++i) {
        const size_t count = std::min<size_t>(sizes[i], size - at);
        Write(folder + "/" + set.next[i], data + at, count);
        at += count;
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
