// The launchers' JSON files, and files that are not what they should be.
#include <gtest/gtest.h>

#include "game/LauncherLists.h"

namespace {

// Heroic's gog_store/installed.json, as its GOG store writes it.
const char kHeroicInstalled[] = R"({
  "installed": [
    {"platform": "windows", "executable": "", "install_path": "/home/u/Games/Heroic/Other", "install_size": "1 GiB",
     "is_dlc": false, "version": "1.0", "appName": "1", "installedWithDLCs": false},
    {"platform": "windows", "executable": "", "install_path": "/home/u/Games/Heroic/\u0141\u00f3d\u017a Marrowgate",
     "install_size": "660 MiB", "is_dlc": false, "version": null, "appName": "1207663463", "buildId": 5}
  ]
})";

TEST(LauncherLists, ReadsHeroicsList) {
    EXPECT_EQ(HeroicInstallPath(kHeroicInstalled, "1207663463"), "/home/u/Games/Heroic/\xC5\x81\xC3\xB3" "d\xC5\xBA Marrowgate");
    EXPECT_EQ(HeroicInstallPath(kHeroicInstalled, "1"), "/home/u/Games/Heroic/Other");
    EXPECT_EQ(HeroicInstallPath(kHeroicInstalled, "2"), "");
}

TEST(LauncherLists, ReadsMinigalaxysFolder) {
    EXPECT_EQ(MinigalaxyInstallDir(R"({"locale": "", "install_dir": "/home/u/GOG Games\ud83c\udfae", "keep_installers": false})"),
              "/home/u/GOG Games\xF0\x9F\x8E\xAE");
}

// Files cut short, of the wrong shape or hostile: nothing, and no crash.
TEST(LauncherLists, OtherTextsGiveNothing) {
    const std::string texts[] = {
        "", "{", "[]", "null", "{\"installed\": {}}", "{\"installed\": [1, \"x\", null]}",
        "{\"installed\": [{\"appName\": 1207663463, \"install_path\": \"/x\"}]}",  // the id as a number
        "{\"installed\": [{\"appName\": \"1207663463\", \"install_path\": 5}]}",
        "{\"install_dir\": [\"/x\"]}", "{\"install_dir\": \"/x\"",  // unterminated
        "\xFF\xFE{}", std::string(100000, '[') + std::string(100000, ']'),
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(HeroicInstallPath(text, "1207663463"), "") << text.substr(0, 80);
        EXPECT_EQ(MinigalaxyInstallDir(text), "") << text.substr(0, 80);
    }
}

}  // namespace
