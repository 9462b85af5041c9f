// Fuzz target: an installer, named by its .exe, tested as marrowgate-import --test tests
// it: the loader table, both header streams and what they hold, the chunk of GAME.GOG
// decompressed (stored, zlib, bzip2, LZMA or LZMA2), from the .exe or from its slices, the
// disc inside walked and every file's data read, and the digest of GAME.GOG checked at
// the end; and described as detection describes an installer it finds.
// The input: one byte, the number of slices (0 to 3, modulo 4); that many sizes (4 bytes
// each, little-endian); then the .exe, and after it the slices, each of its size (what
// the input lacks is cut short).
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzFiles.h"
#include "disc/containers/inno/Installer.h"
#include "iso/IsoExtract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto files = FuzzFileSet(data, size, 1 + data[0] % 4);
    if (files.empty()) return 0;
    static const std::string folder = FuzzScratchFolder("installer");
    const std::string exe = folder + "/setup_marrowgate_1.0.exe";
    const auto slice = [&](size_t n) { return folder + "/setup_marrowgate_1.0-" + std::to_string(n) + ".bin"; };
    for (size_t i = 0; i < files.size(); ++i) WriteFuzzFile(i == 0 ? exe : slice(i), files[i].first, files[i].second);
    ExtractOptions options;
    options.testOnly = true;
    ExtractImageFile(exe, [](std::string) { return true; }, options);
    InstallerFacts facts;
    std::string why;
    DescribeInstaller(exe, facts, why);
    std::remove(exe.c_str());
    for (size_t i = 1; i < files.size(); ++i) std::remove(slice(i).c_str());
    return 0;
}
