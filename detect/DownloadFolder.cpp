// The player's download folder on POSIX systems, from the desktop's user-dirs.dirs.
#include "InstallerDetection.h"

#include <algorithm>

#include "game/SmallTextFile.h"

// user-dirs.dirs holds lines such as XDG_DOWNLOAD_DIR="$HOME/Downloads" (xdg-user-dirs
// writes it; xdg-user-dir reads it the same way).
std::string DownloadFolder(const std::string& home, const std::string& configHome) {
    const std::string config = !configHome.empty() ? configHome : home.empty() ? std::string() : home + "/.config";
    const std::string dirs = config.empty() ? std::string() : ReadSmallTextFile(config + "/user-dirs.dirs");
    size_t line = 0;
    while (line < dirs.size()) {
        const size_t end = std::min(dirs.find('\n', line), dirs.size());
        std::string text = dirs.substr(line, end - line);
        line = end + 1;
        constexpr char kKey[] = "XDG_DOWNLOAD_DIR=\"";
        if (text.compare(0, sizeof kKey - 1, kKey) != 0 || text.size() < sizeof kKey || text.back() != '"') continue;
        text = text.substr(sizeof kKey - 1, text.size() - sizeof kKey);
        if (text.compare(0, 5, "$HOME") == 0) {
            if (home.empty()) break;
            text = home + text.substr(5);
        }
        if (!text.empty() && text[0] == '/') return text;
    }
    return home.empty() ? std::string() : home + "/Downloads";
}
