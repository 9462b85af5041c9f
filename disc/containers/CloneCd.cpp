// CloneCD: the .ccd sheet (an INI file: [CloneCD], [Disc], [Session n], [Entry n] for each
// table-of-contents point, [TRACK n]) beside the .img of every sector, 2352 bytes each from
// disc address 0, and the optional .sub of their subchannel.
//
// Points 1 to 99 are tracks: PLBA is where INDEX 01 lies, Control bit 4 marks data; point
// A2 is the lead-out, where the last track ends.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>

#include "Container.h"
#include "Sheet.h"

namespace {

using Section = std::map<std::string, std::string>;  // keys upper-cased

// Accepts decimal with an optional leading minus, or hex after "0x"/"0X"; the 12-character cap
// keeps the result well inside int64_t (12 hex digits is 48 bits). "0x1F" gives 31; any other
// character, including a sign after "0x", fails.
bool ParseNumber(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 12) return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const bool negative = !hex && text[0] == '-';
    value = 0;
    for (size_t i = hex ? 2 : negative ? 1 : 0; i < text.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        const int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value * (hex ? 16 : 10) + digit;
    }
    if (negative) value = -value;
    return true;
}

// A -1 number or lba means not yet read; an entry that names no session counts as session 1.
struct Point {
    int64_t number = -1, control = 0, lba = -1, session = 1;
};

// Two passes: the lines become sections keyed by upper-cased name, then each [Entry n] becomes a
// Point, and points 1 to 99 become tracks in one image.
bool ReadCcd(const FileHead& head, DiscFiles& files, DiscLayout& layout, DiscProblem& problem) {
    std::vector<SheetLine> lines;
    if (!ReadSheetLines(head, "a CloneCD sheet", lines, problem)) return false;
    std::map<std::string, Section> sections;
    std::map<std::string, int> sectionLines;
    std::string current;
    for (const SheetLine& line : lines) {
        const size_t start = line.text.find_first_not_of(" \t");
        // Blank lines and lines starting with ';' are skipped.
        if (start == std::string::npos || line.text[start] == ';') continue;
        const std::string text = line.text.substr(start);
        if (text[0] == '[') {
            const size_t close = text.find(']');
            if (close == std::string::npos) return SheetError(problem, head.path, line.number, "a section name without ']'");
            current = UpperAscii(text.substr(1, close - 1));
            // A repeated section name merges into the same keys, and its line number becomes the
            // later one.
            sectionLines[current] = line.number;
            // Checked before the insert, so at most 1001 sections are kept.
            if (sections.size() > 1000) return SheetError(problem, head.path, line.number, "more sections than any disc has");
            // Creates the section even if no key follows, so an empty [CloneCD] still counts.
            sections[current];
            continue;
        }
        const size_t equals = text.find('=');
        // A key line before any section header is refused.
        if (equals == std::string::npos || current.empty()) return SheetError(problem, head.path, line.number, "not KEY=VALUE in a section");
        std::string key = UpperAscii(text.substr(0, equals)), value = text.substr(equals + 1);
        key.erase(key.find_last_not_of(" \t") + 1);
        value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
        value.erase(value.find_last_not_of(" \t") + 1);
        sections[current][key] = value;
    }
    if (!sections.count("CLONECD")) return SheetError(problem, head.path, 0, "no [CloneCD] section");
    // operator[] adds an empty DISC section when there is none, which then simply does not match
    // "1".
    if (sections["DISC"]["DATATRACKSSCRAMBLED"] == "1")
        return SheetError(problem, head.path, sectionLines["DISC"], "its data tracks are stored scrambled (DataTracksScrambled=1)");

    std::vector<Point> tracks;
    int64_t leadOut = -1;
    for (const auto& section : sections) {
        const std::string& name = section.first;
        const Section& keys = section.second;
        // The map orders sections as text, so "ENTRY 10" comes before "ENTRY 2"; the sort below
        // restores point order.
        if (name.compare(0, 6, "ENTRY ") != 0) continue;
        Point point;
        const auto number = [&](const char* key, int64_t& value) {
            const auto found = keys.find(key);
            return found != keys.end() && ParseNumber(found->second, value);
        };
        int64_t minute, second, frame;
        // PLBA wins; otherwise MSF is turned into an address less the 150-frame offset, so
        // 00:02:00 gives (0*60+2)*75+0-150 = 0.
        if (!number("POINT", point.number) || !number("CONTROL", point.control) ||
            !(number("PLBA", point.lba) ||
              (number("PMIN", minute) && number("PSEC", second) && number("PFRAME", frame) &&
               ((point.lba = (minute * 60 + second) * 75 + frame - 150), true))))
            return SheetError(problem, head.path, sectionLines[name], "[" + name + "] lacks Point, Control or PLBA");
        number("SESSION", point.session);
        // Only session 1's lead-out ends the last track; without one leadOut stays -1.
        if (point.number == 0xA2 && point.session == 1) leadOut = point.lba;
        if (point.number >= 1 && point.number <= 99) tracks.push_back(point);
    }
    if (tracks.empty()) return SheetError(problem, head.path, 0, "no track in its table of contents");
    std::sort(tracks.begin(), tracks.end(), [](const Point& a, const Point& b) { return a.number < b.number; });

    // The image is found beside the sheet; if none is there, the problem names the sheet's path
    // with its extension swapped for .img.
    const std::string imagePath = CompanionPath(files, head.path, ".img");
    if (imagePath.empty()) {  // the fuzz target always lays an image beside; the suites have none
        const size_t dot = head.path.find_last_of('.');
        problem = {DiscFault::NotOpened, head.path.substr(0, dot) + ".img", ENOENT, ""};
        return false;
    }
    FileHead image;
    if (!files.Open(imagePath, image, problem)) return false;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Point& track = tracks[i];
        if (track.lba < 0 || track.lba > kLongestDisc) return SheetError(problem, head.path, 0, "track " + std::to_string(track.number) + " lies off the disc");
        // A track runs to the next track's address, the last to the lead-out. With lba 1000 and
        // next 1600 it has 600 sectors from byte 1000 * 2352; when the end is not past the start
        // (no lead-out) it runs to the end.
        const int64_t end = i + 1 < tracks.size() ? tracks[i + 1].lba : leadOut;
        TrackPlace place{SectorFormat::RawMode1Or2, kRawSectorBytes, static_cast<uint64_t>(track.lba) * kRawSectorBytes, static_cast<uint32_t>(track.lba),
                         end > track.lba ? static_cast<uint64_t>(end - track.lba) : TrackPlace::kToTheEnd};
        const bool data = (track.control & 0x04) != 0;
        // Any data track outside session 1 is refused; audio tracks in later sessions are kept.
        if (data && track.session != 1) return SheetError(problem, head.path, 0, "its first data track is in a later session");
        layout.tracks.push_back({static_cast<int>(track.number), data, image.path, place, image.source});
    }
    return true;
}

bool LooksLikeCcd(const FileHead& head) {
    // Leading whitespace and the bytes of a UTF-8 byte-order mark are skipped, then nine
    // characters are compared without regard to case.
    const size_t start = head.first.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    return start != std::string::npos && UpperAscii(head.first.substr(start, 9)) == "[CLONECD]";
}

const char* const kCcdCompanions[] = {".img", ".sub", nullptr};

}  // namespace

const ContainerFormat kCloneCd = {"a CloneCD sheet", LooksLikeCcd, kCcdCompanions, ".ccd", ReadCcd};
