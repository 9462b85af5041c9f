// Fuzz target: the sector layer. The input is a bare image, written as disc.bin and tested
// as marrowgate-import --test tests it: its layout told from its sectors (cooked, raw Mode 1
// or Mode 2, headless Mode 2, with or without subchannel), the volume found, the tree
// walked, and every sector a file lies in read with its EDC and ECC checked. Inputs of odd
// length are imported instead, into a scratch folder, on two threads (a cooked image's
// large files are then copied by a second thread, from the file, by the kernel).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FuzzFiles.h"
#include "iso/IsoExtract.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = FuzzScratchFolder("sectors");
    const std::string path = folder + "/disc.bin";
    WriteFuzzFile(path, data, size);
    ExtractStats stats;
    ExtractOptions options;
    options.testOnly = size % 2 == 0;
    options.stats = &stats;
    options.threads = 2;
    const std::filesystem::path output = folder + "/out";
    std::filesystem::create_directory(output);
    options.outputRoot = output.string();
    ExtractImageFile(path, [](std::string) { return true; }, options);
    std::error_code ignored;
    std::filesystem::remove_all(output, ignored);
    std::remove(path.c_str());
    return 0;
}
