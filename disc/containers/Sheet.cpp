// Sheet text: bounded reads and small parsers shared by the sheet formats.
#include "Sheet.h"

#include <cctype>
#include <cerrno>

#include <algorithm>

namespace {

// Keeps the trailing separator: "a/b.cue" gives "a/"; with no separator it gives "", so folder
// plus name is just the name.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

// The entry of `folder` named `name` without regard to ASCII case; "" when there is none.
std::string FindIgnoringCase(FileStore& store, const std::string& folder, const std::string& name) {
    // A store that already ignores case would have matched through Exists, so no scan is made and
    // the result is "".
    if (store.IgnoresCase()) return {};
    std::string found;
    // Returning true ends the visit at the first match; the entry is joined to `folder` so the
    // result is a usable path.
    store.Visit(folder, [&](const std::string& entry) {
        if (!SameIgnoringAsciiCase(entry, name)) return false;
        found = folder + entry;
        return true;
    });
    return found;
}

}  // namespace

bool SheetError(DiscProblem& problem, const std::string& path, int line, const std::string& what) {
    return Refuse(problem, path, line > 0 ? "line " + std::to_string(line) + ": " + what : what);
}

bool ReadWholeFile(const FileHead& file, const char* kind, uint64_t limit, std::string& bytes, DiscProblem& problem) {
    // The size is checked against `limit` before the buffer is allocated.
    if (file.size > limit) return Refuse(problem, file.path, OverLimit(kind, limit, file.size));
    bytes.assign(static_cast<size_t>(file.size), '\0');
    if (file.source->ReadAt(0, &bytes[0], bytes.size()) != bytes.size())
        return Refuse(problem, file.path, "it ends before its size says (cut short while read)");  // changed under us
    return true;
}

bool ReadSheetLines(const FileHead& sheet, const char* kind, std::vector<SheetLine>& lines, DiscProblem& problem) {
    const std::string& path = sheet.path;
    std::string text;
    if (!ReadWholeFile(sheet, kind, kSheetLimit, text, problem)) return false;
    // A UTF-8 byte order mark is dropped before lines are split.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    lines.clear();
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++number;
        // The length is checked before a '\r' is removed, so a CRLF line counts its '\r'.
        if (end - start > kLineLimit) return SheetError(problem, path, number, std::string(kind) + "'s line is at most " + std::to_string(kLineLimit) +
                                                                         " characters; this one is " + std::to_string(end - start));
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\0') != std::string::npos) return SheetError(problem, path, number, "not text (a NUL byte)");
        lines.push_back({number, std::move(line)});
        start = end + 1;
    }
    return true;
}

bool SplitWords(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    for (size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '"' || c == '\'') {
            const size_t close = line.find(static_cast<char>(c), i + 1);
            if (close == std::string::npos) return false;
            words.push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            // An unquoted word runs to whitespace, so a quote inside it stays part of it.
            size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

bool ParseCount(const std::string& text, uint64_t limit, uint64_t& value) {
    // At most 12 digits keeps the value below 10^12, so the sum cannot overflow; leading zeros are
    // allowed.
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= limit;
}

bool ParseMsf(const std::string& text, uint32_t& frames) {
    const size_t first = text.find(':'), second = text.find(':', first == std::string::npos ? 0 : first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    uint64_t m, s, f;
    // Text after the second colon must be digits alone, so a third colon fails; "01:02:03" gives
    // (1*60+2)*75+3 = 4653 frames.
    if (!ParseCount(text.substr(0, first), 999, m) || !ParseCount(text.substr(first + 1, second - first - 1), 59, s) ||
        !ParseCount(text.substr(second + 1), 74, f))
        return false;
    frames = static_cast<uint32_t>((m * 60 + s) * 75 + f);
    return true;
}

std::string SheetFilePath(DiscFiles& files, const std::string& sheetPath, const std::string& name) {
    std::string relative = name;
    // "C:\dir\x.bin" loses "C:" here, then its leading backslash makes the next step keep only
    // "x.bin".
    if (relative.size() > 2 && relative[1] == ':') relative.erase(0, 2);  // a drive letter
    if (!relative.empty() && (relative[0] == '\\' || relative[0] == '/')) {
        // Only a path starting at the root is cut to its name; a relative one keeps its
        // subfolders.
        relative = relative.substr(relative.find_last_of("/\\") + 1);  // a Windows path: its name
    }
#ifndef _WIN32
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
#endif
    const std::string folder = FolderOf(sheetPath);
    const std::string path = folder + relative;
    // The exact path is tried first, then a case-blind match in its folder; with neither, the
    // joined path is returned as is.
    if (files.store().Exists(path)) return path;
    // With no '/', slash + 1 wraps to 0, so the folder is "" and the whole path is the name.
    const size_t slash = path.find_last_of('/');
    const std::string found = FindIgnoringCase(files.store(), path.substr(0, slash + 1), path.substr(slash + 1));
    return found.empty() ? path : found;
}

std::string ExistingPath(FileStore& store, const std::string& path) {
    if (store.Exists(path)) return path;
    const std::string folder = FolderOf(path);
    // Unlike SheetFilePath, no match gives "".
    return FindIgnoringCase(store, folder, path.substr(folder.size()));
}

bool HasExtension(const std::string& path, const std::string& extension) {
    // The path must be longer than the extension, so ".cue" alone does not match ".cue".
    return path.size() > extension.size() && SameIgnoringAsciiCase(path.substr(path.size() - extension.size()), extension);
}

std::vector<std::string> FilesBeside(DiscFiles& files, const std::string& path, const std::string& extension, size_t limit) {
    const std::string folder = FolderOf(path);
    std::vector<std::string> paths;
    files.store().Visit(folder, [&](const std::string& name) {
        if (HasExtension(name, extension)) paths.push_back(folder + name);
        return paths.size() >= limit;
    });
    // Sorting makes the result independent of the order the store lists names in.
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool SameFileName(const std::string& a, const std::string& b) {
    // Folders must match exactly; only the names after them compare without regard to ASCII case.
    return FolderOf(a) == FolderOf(b) && SameIgnoringAsciiCase(a.substr(FolderOf(a).size()), b.substr(FolderOf(b).size()));
}

std::string CompanionPath(DiscFiles& files, const std::string& path, const std::string& extension) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last separator: "a.d/file" keeps its whole path as stem, while
    // "x/game.cue" with ".bin" tries "x/game.bin".
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    if (files.store().Exists(stem + extension)) return stem + extension;
    const std::string folder = FolderOf(path);
    return FindIgnoringCase(files.store(), folder, stem.substr(folder.size()) + extension);
}
