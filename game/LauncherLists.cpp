#include "LauncherLists.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The text's value, or a discarded value when it is no JSON; never throws. The parser keeps
// its own stack, so nesting costs memory, not the thread's stack.
json Parsed(const std::string& text) { return json::parse(text, nullptr, false); }

std::string StringOf(const json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto member = object.find(key);
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

}  // namespace

std::string HeroicInstallPath(const std::string& text, const std::string& gameId) {
    const json list = Parsed(text);
    if (!list.is_object()) return {};
    const auto installed = list.find("installed");
    if (installed == list.end() || !installed->is_array()) return {};
    for (const json& game : *installed) {
        if (StringOf(game, "appName") == gameId) return StringOf(game, "install_path");
    }
    return {};
}

std::string MinigalaxyInstallDir(const std::string& text) { return StringOf(Parsed(text), "install_dir"); }
