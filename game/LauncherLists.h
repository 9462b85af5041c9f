// What the GOG launchers on Linux record of the games they installed, read from their JSON
// files' text; "" for a text that is not JSON or lacks the entry.
#pragma once

#include <string>

// Heroic's gog_store/installed.json: {"installed": [{"appName": "<id>", "install_path": ...}]}
// The install path of the game `gameId`.
std::string HeroicInstallPath(const std::string& text, const std::string& gameId);

// minigalaxy's config.json: {"install_dir": "/home/me/GOG Games", ...}
std::string MinigalaxyInstallDir(const std::string& text);
