// Fuzz target: the desktop's user-dirs.dirs, as the download folder is read from it. The
// answer is always a folder: the one named (absolute, $HOME expanded) or ~/Downloads.
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "detect/InstallerDetection.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string config = FuzzScratchFolder("userdirs");
    WriteFuzzFile(config + "/user-dirs.dirs", data, size);
    const std::string folder = DownloadFolder("/home/player", config);
    if (folder.empty() || folder[0] != '/') __builtin_trap();  // never relative, never nothing
    (void)DownloadFolder("", config);
    return 0;
}
