// Opening a disc, one way through: the named file is opened once and its head read; the
// table of containers decides from that head; the chosen container opens its companions
// (each once); and the track list it gives becomes the disc's reader. A data file named
// alone is read through the sheet beside it that describes it, where there is one.
#include "Disc.h"

#include <algorithm>
#include <thread>

#include "DiscReader.h"
#include "containers/Container.h"
#include "containers/Sheet.h"

namespace {

const ContainerFormat& RecognizedContainer(const FileHead& head) {
    const ContainerFormat* const* format = Containers();
    while (!(*format)->recognizes(head)) ++format;  // the bare image takes any file
    return **format;
}

// Whether `layout` lists `data` as a file of its tracks.
bool Names(const DiscLayout& layout, const std::string& data) {
    for (const DiscTrack& track : layout.tracks) {
        if (SameFileName(track.file, data)) return true;
    }
    return false;
}

// The sheet beside a data file that describes it, read: the one of the same name
// (game.cue for game.bin), else one that names it (Game.cue for "Game (Track 2).bin").
// False when there is none.
bool ReadSheetBeside(const std::string& path, DiscFiles& files, DiscLayout& layout, DiscProblem& problem) {
    constexpr size_t kSheetsLookedAt = 32;
    for (const ContainerFormat* const* format = Containers(); *format; ++format) {
        for (const char* const* data = (*format)->companionOf; data && *data; ++data) {
            if (!HasExtension(path, *data)) continue;
            const std::string sameName = CompanionPath(files, path, (*format)->extension);
            FileHead head;
            DiscProblem ignored;
            if (!sameName.empty() && files.Open(sameName, head, ignored) && (*format)->recognizes(head)) {
                (*format)->read(head, files, layout, problem);  // its problem, if any, is the disc's
                return true;
            }
            // Fuzzed data files each have a sheet of their own name: the suites' redump sets reach this.
            for (const std::string& sheet : FilesBeside(files, path, (*format)->extension, kSheetsLookedAt)) {
                DiscLayout named;
                if (files.Open(sheet, head, ignored) && (*format)->recognizes(head) &&
                    (*format)->read(head, files, named, ignored) && Names(named, path)) {
                    layout = std::move(named);
                    return true;
                }
            }
        }
    }
    return false;
}

OpenedDisc ReadLayout(const DiscLayout& layout, const std::string& path) {
    OpenedDisc opened;
    std::vector<TrackOnDisc> tracks;
    bool anyData = false;
    for (const DiscTrack& track : layout.tracks) {
        tracks.push_back({track.number, track.data, track.place, track.source});
        anyData = anyData || track.data;
    }
    if (!anyData) {
        opened.problem = {DiscFault::NoDataTrack, path, 0,
                          "a disc with no data track (" + std::to_string(layout.tracks.size()) + " audio tracks)"};
        return opened;
    }
    opened.reader = std::make_unique<DiscReader>(std::move(tracks));
    opened.notAnImage = layout.notAnImage;
    return opened;
}

}  // namespace

unsigned ThreadsToUse(unsigned asked) { return asked != 0 ? asked : std::max(1u, std::thread::hardware_concurrency()); }

bool ReadDisc(DiscFiles& files, const std::string& path, DiscLayout& layout, DiscProblem& problem) {
    FileHead head;
    if (!files.Open(path, head, problem)) return false;
    const ContainerFormat& format = RecognizedContainer(head);
    // game.bin.ecm is read through the sheet that names game.bin.
    const std::string data = HasExtension(path, ".ecm") ? path.substr(0, path.size() - 4) : path;
    if (&format != &kBareImage || !ReadSheetBeside(data, files, layout, problem)) format.read(head, files, layout, problem);
    return problem.fault == DiscFault::None;
}

OpenedDisc OpenDisc(const std::string& named, const DiscOptions& options) {
    DiscOptions used = options;
    used.threads = ThreadsToUse(options.threads);
    DiscFiles files(used);
    // A later volume of an archive's set is read from the set's start.
    std::string path = named;
    const std::string first = ArchiveStart(named);
    FileHead head;
    DiscProblem ignored;
    if (first != named && files.Open(first, head, ignored) && kArchive.recognizes(head)) path = first;
    DiscLayout layout;
    OpenedDisc failed;
    // The member is the user's word, never the image's: the fuzz targets name none.
    if (!options.member.empty() && files.Open(path, head, ignored) && !kArchive.recognizes(head)) {
        Refuse(failed.problem, path, "not an archive, so it has no member " + options.member + " to read");
        return failed;
    }
    if (!ReadDisc(files, path, layout, failed.problem)) return failed;
    return ReadLayout(layout, path);
}
