// Fuzz target: an installer, named by its .exe, tested as marrowgate-import --test tests
// it: the loader table, both header streams and what they hold, the chunk of GAME.GOG
// decompressed (stored, zlib, bzip2, LZMA or LZMA2), from the .exe or from its slices, the
// disc inside walked and every file's data read, and the digest of GAME.GOG checked at
// the end; and described as detection describes an installer it finds.
// The input: one byte, the number of slices (0 to 3, modulo 4); that many sizes (4 bytes
// each, little-endian); then the .exe, and after it the slices, each of its size (what
// the input lacks is cut short).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "disc/containers/inno/Installer.h"
#include "iso/IsoExtract.h"

namespace {

std::string ScratchFolder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mginstaller-XXXXXX";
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
    const size_t slices = data[0] % 4;
    size_t at = 1;
    uint32_t sizes[3] = {};
    for (size_t i = 0; i < slices; ++i, at += 4) {
        if (at + 4 > size) return 0;
        sizes[i] = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
    }
    uint64_t sliceBytes = 0;
    for (size_t i = 0; i < slices; ++i) sliceBytes += sizes[i];
    const size_t exeBytes = static_cast<size_t>(std::max<uint64_t>(size - at, sliceBytes) - sliceBytes);
    const std::string folder = ScratchFolder(), exe = folder + "/setup_marrowgate_1.0.exe";
    Write(exe, data + at, exeBytes);
    at += exeBytes;
    for (size_t i = 0; i < slices; ++i) {
        const size_t count = std::min<size_t>(sizes[i], size - at);
        Write(folder + "/setup_marrowgate_1.0-" + std::to_string(i + 1) + ".bin", data + at, count);
        at += count;
    }
    ExtractOptions options;
    options.testOnly = true;
    ExtractImageFile(exe, [](std::string) { return true; }, options);
    InstallerFacts facts;
    std::string why;
    DescribeInstaller(exe, facts, why);
    std::remove(exe.c_str());
    for (size_t i = 0; i < 3; ++i) std::remove((folder + "/setup_marrowgate_1.0-" + std::to_string(i + 1) + ".bin").c_str());
    return 0;
}
