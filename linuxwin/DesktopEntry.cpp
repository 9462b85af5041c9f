#include "DesktopEntry.h"

#include "Resources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

fs::path DataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return data;
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "") / ".local/share";
}

// Written beside its place and renamed into it: a menu never reads half an entry.
bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) return false;
    }
    fs::rename(partial, path, error);
    return !error;
}

// The installed entry starts the program by name; this one starts it where it is.
std::string EntryFor(const std::string& entry, const std::string& program) {
    std::istringstream lines(entry);
    std::string out, line;
    while (std::getline(lines, line)) {
        if (line.rfind("Exec=", 0) == 0) {
            line = "Exec=" + DesktopExecQuote(program);
        } else if (line.rfind("TryExec=", 0) == 0) {
            line = "TryExec=" + program;
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace

// Reserved characters put the path in double quotes, where ", `, $ and \ take a backslash;
// the key's own escaping then doubles every backslash.
std::string DesktopExecQuote(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        escaped += c;
        if (c == '\\') escaped += '\\';
    }
    // A literal % would start a field code.
    std::string result;
    for (char c : escaped) result += c == '%' ? std::string("%%") : std::string(1, c);
    return result;
}

std::string InstallDesktopEntry(const std::string& program) {
    const fs::path data = DataHome();
    std::string entry;
    if (!ResourceBytes("marrowgate-importer.desktop", entry)) return "the entry is missing";
    const fs::path entryPath = data / "applications/marrowgate-importer.desktop";
    if (!WriteFile(entryPath, EntryFor(entry, program))) return "cannot write " + entryPath.string();
    for (int size : kIconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        std::string icon;
        if (!ResourceBytes("icons/" + name + "/apps/marrowgate-importer.png", icon)) {
            return "the " + name + " icon is missing";
        }
        const fs::path iconPath = data / "icons/hicolor" / name / "apps/marrowgate-importer.png";
        if (!WriteFile(iconPath, icon)) return "cannot write " + iconPath.string();
    }
    return {};
}
