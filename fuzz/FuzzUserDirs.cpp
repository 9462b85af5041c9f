// Fuzz target: the desktop's user-dirs.dirs, as the download folder is read from it. The
// answer is always a folder: the one named (absolute, $HOME expanded) or ~/Downloads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "detect/InstallerDetection.h"

namespace {

std::string ScratchFolder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mguserdirs-XXXXXX";
        return std::string(mkdtemp(&pattern[0]));
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string config = ScratchFolder();
    FILE* file = std::fopen((config + "/user-dirs.dirs").c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const std::string folder = DownloadFolder("/home/player", config);
    if (folder.empty() || folder[0] != '/') __builtin_trap();  // never relative, never nothing
    (void)DownloadFolder("", config);
    return 0;
}
