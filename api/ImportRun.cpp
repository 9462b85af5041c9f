// A listing pass first tells whether the source is a disc at all and gives the totals; only
// then is the output folder made, its free space weighed, and the tree written (or read,
// testing). A disc's folder is read through its device where the mount table names one.
#include "ImportRun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "ExitStatus.h"
#include "detect/Folders.h"
#include "detect/InstallerDetection.h"
#include "disc/ImageFile.h"
#include "game/GameFolderFilter.h"
#include "text/Printable.h"
#ifndef _WIN32
#include "detect/MountTable.h"
#endif

namespace {

bool AcceptEverything(std::string) { return true; }

ExtractFilter FilterOf(const mgi_options& options) {
    return options.whole_disc ? ExtractFilter(AcceptEverything) : ExtractFilter(GameFolderFilter);
}

std::string OutputFolderOf(const mgi_options& options) { return options.output_dir ? options.output_dir : "."; }

// The listing pass, kept: what would be written, in order, and the problems met.
class Listing : public ExtractObserver {
public:
    struct Entry {
        std::string path;  // a folder's ends in the separator
        uint64_t size = 0;
        bool isFile = false;
    };
    std::vector<Entry> entries;
    std::vector<ExtractProblem> problems;
    uint64_t files = 0, bytes = 0;

    void OnDirectory(const std::string& path) override { entries.push_back({path + "/", 0, false}); }
    void OnFile(const std::string& path, uint32_t size) override {
        entries.push_back({path, size, true});
        ++files;
        bytes += size;
    }
    void OnProblem(const ExtractProblem& problem) override { problems.push_back(problem); }

    void TellProblems(RunReport& report) const {
        for (const ExtractProblem& problem : problems) report.OnProblem(problem);
    }
};

// The results with which nothing of the image was understood: no tree, nothing to write.
bool NothingUnderstood(ExtractResult result, const Listing& listing) {
    const bool refused = result == ExtractImageNotOpened || result == ExtractNoPrimaryDescriptor ||
                         result == ExtractBadIdentifier || result == ExtractBadContainer;
    return refused && listing.entries.empty();
}

// Creates the output folder and every missing folder of its path, as mkdir -p does; false
// (with the problem told) when it cannot.
bool PrepareOutputFolder(const std::string& directory, RunReport& report) {
    std::string failed;
    const int error = MakeFolders(directory, failed);
    if (error != 0) report.Problem(ExitStatusOf(ExitCause::OutputFailed), failed, "cannot write", error);
    return error == 0;
}

// False (with both figures told) when `bytes` will not fit in the output folder.
bool FitsInOutputFolder(const std::string& directory, uint64_t bytes, RunReport& report) {
    uint64_t free = 0;
    if (!FreeSpace(directory, free)) return true;  // nothing to go by: the writes will tell
    if (bytes <= free) return true;
    report.Problem(ExitStatusOf(ExitCause::NoSpace), directory,
                   "not enough free space: " + Megabytes(bytes) + " MB to write, " + Megabytes(free) + " MB free", 0);
    return false;
}

int ListImage(const Listing& listing, ExtractResult result, RunReport& report) {
    report.Begin(listing.files, listing.bytes);
    for (const Listing::Entry& entry : listing.entries) {
        if (report.stop.load() != 0 || !report.Listed(entry.path, entry.size, entry.isFile)) {
            report.OnProblem({ExtractStopped, ProblemPlace::Image, "", 0, ""});
            return ExitStatusOf(ExtractStopped);
        }
    }
    listing.TellProblems(report);
    return ExitStatusOf(result);
}

int ImportImage(const std::string& image, const std::string& member, const mgi_options& options, RunReport& report,
                RunCounts& counts) {
    const ExtractFilter filter = FilterOf(options);
    // An installer of another of GOG's games may hold a GAME.GOG too: it is not this game's.
    const std::string foreign = ForeignInstaller(image);
    if (!foreign.empty()) {
        report.Problem(ExitStatusOf(ExtractBadContainer), image, Printable(image) + ": " + foreign);
        return ExitStatusOf(ExtractBadContainer);
    }

    // Opened once for the listing and the import: an archive's member is not decoded again.
    ImageFile opened(image, options.threads, member);
    Listing listing;
    ExtractOptions listOnly;
    listOnly.listOnly = true;
    listOnly.observer = &listing;
    listOnly.stop = &report.stop;
    const ExtractResult listed = opened.Extract(filter, listOnly);
    if (options.mode == MGI_MODE_LIST) return ListImage(listing, listed, report);
    if (NothingUnderstood(listed, listing)) {
        listing.TellProblems(report);
        return ExitStatusOf(listed);
    }

    const std::string output = OutputFolderOf(options);
    const bool testing = options.mode == MGI_MODE_TEST;
    if (!testing) {
        if (!PrepareOutputFolder(output, report)) return ExitStatusOf(ExitCause::OutputFailed);
        if (!FitsInOutputFolder(output, listing.bytes, report)) return ExitStatusOf(ExitCause::NoSpace);
    }
    report.Begin(listing.files, listing.bytes);
    ExtractStats stats;
    ExtractOptions run;
    run.outputRoot = output;
    run.testOnly = testing;
    run.stats = &stats;
    run.keepTimes = true;
    run.observer = &report;
    run.stop = &report.stop;
    const ExtractResult result = opened.Extract(filter, run);
    report.Finish();
    counts.sectorsChecked = stats.sectorsChecked;
    counts.sectorsWithoutCodes = stats.sectorsWithoutCodes;
    return ExitStatusOf(result);
}

// The disc's folders copied from where it is mounted; `upperCase` writes the names as an
// ISO 9660 disc records them.
int CopyDisc(const std::string& mount, bool upperCase, const mgi_options& options, RunReport& report) {
    if (options.mode != MGI_MODE_IMPORT || options.whole_disc) {
        report.Problem(ExitStatusOf(ExitCause::Usage), mount,
                       Printable(mount) + ": --list, --test and --all read images, not a disc's folders");
        return ExitStatusOf(ExitCause::Usage);
    }
    // A folder without the disc's DATA is no disc: nothing is made for it.
    const std::string data = FindEntryIgnoringCase(mount, "DATA");
    if (data.empty() || !IsFolder(data)) {
        report.Problem(ExitStatusOf(ExitCause::DiscUnreadable), JoinPath(mount, "DATA"), "cannot read", data.empty() ? ENOENT : ENOTDIR);
        return ExitStatusOf(ExitCause::DiscUnreadable);
    }
    const DiscTotals totals = CountDiscFolders(mount, &report.stop);
    const std::string output = OutputFolderOf(options);
    if (!PrepareOutputFolder(output, report)) return ExitStatusOf(ExitCause::OutputFailed);
    if (!FitsInOutputFolder(output, totals.bytes, report)) return ExitStatusOf(ExitCause::NoSpace);
    report.Begin(totals.files, totals.bytes);
    DiscCopyOptions copy;
    copy.upperCaseNames = upperCase;
    copy.stop = &report.stop;
    const DiscCopyResult result = CopyDiscFolders(mount, output, copy, report);
    report.Finish();
    return ExitStatusOf(result);
}

#ifdef _WIN32
// A disc in a drive ("D:\\", or any folder that holds one): copied from its files, as the
// window copies it.
int ImportFolder(const std::string& folder, const mgi_options& options, RunReport& report, RunCounts&) {
    return CopyDisc(folder, false, options, report);
}
#else
// A disc mounted at `mount`: read through its device, as its image would be, when the mount
// table names one that can be opened; else copied from the folder.
int ImportFolder(const std::string& mount, const mgi_options& options, RunReport& report, RunCounts& counts) {
    const std::optional<MountEntry> mounted = FindMount(mount);
    if (mounted && IsDiscFileSystem(mounted->type)) {
        std::string refusal;
        if (FILE* device = OpenImageFileUtf8(mounted->source, refusal)) {
            std::fclose(device);
            return ImportImage(mounted->source, "", options, report, counts);
        }
        const std::string why = refusal.empty() ? std::string(std::strerror(errno)) : refusal;
        report.Problem(0, mounted->source, "cannot read the disc's device (" + why + "); copying from " + Printable(mount) +
                                               " instead", 0);
    }
    return CopyDisc(mount, mounted && mounted->type == "iso9660" && DiscNamesAreLowerCase(mount), options, report);
}
#endif

}  // namespace

int ImportSource(const std::string& source, const std::string& member, const mgi_options& options, RunReport& report,
                 RunCounts& counts) {
    if (IsFolder(source) && member.empty()) return ImportFolder(source, options, report, counts);
    return ImportImage(source, member, options, report, counts);
}
