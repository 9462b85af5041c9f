// Fuzz target: the sector layer. The input is a bare image, written as disc.bin and tested
// as marrowgate-import --test tests it: its layout told from its sectors (cooked, raw Mode 1
// or Mode 2, headless Mode 2, with or without subchannel), the volume found, the tree
// walked, and every sector a file lies in read with its EDC and ECC checked. Inputs of odd
// length are imported instead, into a scratch folder, on two threads (a cooked image's
// large files are then copied by a second thread, from the file, by the kernel).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "iso/IsoExtract.h"

namespace {

std::string ScratchFolder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mgsectors-XXXXXX";
        return std::string(mkdtemp(&pattern[0]));
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchFolder() + "/disc.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    ExtractStats stats;
    ExtractOptions options;
    options.testOnly = size % 2 == 0;
    options.stats = &stats;
    options.threads = 2;
    const std::filesystem::path output = ScratchFolder() + "/out";
    std::filesystem::create_directory(output);
    options.outputRoot = output.string();
    ExtractImageFile(path, [](std::string) { return true; }, options);
    std::error_code ignored;
    std::filesystem::remove_all(output, ignored);
    std::remove(path.c_str());
    return 0;
}
