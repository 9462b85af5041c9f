// Fuzz target: the launchers' JSON files (Heroic's installed.json, minigalaxy's config.json).
#include <cstdint>
#include <string>

#include "game/LauncherLists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)HeroicInstallPath(text, "1207663463");
    (void)MinigalaxyInstallDir(text);
    return 0;
}
