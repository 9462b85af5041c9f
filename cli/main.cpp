// marrowgate-import: imports the game's DATA and FMV folders from a disc image (GAME.GOG,
// or any rip of the disc) with the same filter and results as the Windows program. A front
// end over the library (include/marrowgate/import.h): this file keeps the command line,
// what is printed, and the signals.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <new>
#include <vector>

#include <CLI/CLI.hpp>

#include "Completions.h"
#include "Console.h"
#include "Events.h"
#include "Progress.h"
#include "Report.h"
#include "Version.h"
#include "api/ExitStatus.h"
#include "detect/Detection.h"
#include "disc/Disc.h"
#include "disc/MappedRead.h"
#include "disc/containers/inno/Installer.h"
#include "marrowgate/import.h"
#include "text/Printable.h"

namespace {

const char* const kExitStatusNote =
    "From 6 on, every good file is still imported; a file appears only when it is complete,\n"
    "and nothing imported before is removed.\n";

struct Options {
    std::string image;
    std::string directory = ".";
    std::string from;  // "gog", "steam", "disc" or "installer"
    std::string disc;  // a disc mounted there
    bool detect = false;
    bool all = false;
    bool list = false;
    bool test = false;
    bool quiet = false;
    bool json = false;
    unsigned threads = 0;  // 0: one a core
    std::string member;    // inside an archive
    std::string completion;  // a shell
};

// Set on a request to stop (Console.h), to SIGINT or SIGTERM: the work stops, drops the
// file it was writing, and the program ends with 130 or 143, as shells expect.
std::atomic<int> g_stop{0};

// What the run did, for the result event.
struct Outcome {
    uint64_t bytesDone = 0;
    uint32_t filesDone = 0;
};

const char* ModeName(const Options& options) {
    return options.detect ? "detect" : options.test ? "test" : options.list ? "list" : "import";
}

// A problem of the program's own (not of the library's run): its line, and its event.
void Problem(Events* events, int status, const std::string& message, const std::string& path = {}) {
    if (events) events->Problem(status, path.empty() ? nullptr : path.c_str(), message);
    ReportError(message);
}

// The test's summary: what the sectors' codes allowed to check.
void SayTested(const std::string& source, const mgi_result& result, int status, const Options& options) {
    const std::string image = Printable(source);
    if (result.sectors_without_codes > 0)
        Write(Stream::Err, image + ": " + std::to_string(result.sectors_without_codes) +
                               " sectors carry no EDC or ECC: they were read, not checked\n");
    if (result.sectors_checked == 0 && result.sectors_without_codes == 0)
        Write(Stream::Err, image + ": no sector codes in this image (cooked, or a device): the tree and the reads "
                                   "were checked\n");
    if (status == 0 && !options.quiet && !options.json)
        Write(Stream::Out, image + ": sound: " + std::to_string(result.files_done) + " files read, " +
                               std::to_string(result.sectors_checked) + " sectors checked\n");
}

// One run of the library on `source`: an image, a device, or a disc's folder.
int ImportFrom(const std::string& source, const Options& options, Events* events, Outcome& outcome) {
    ConsoleSettings settings;
    settings.listPaths = options.list;
    settings.quiet = options.quiet;
    settings.showProgress = !options.quiet && !options.list && !options.test && IsTerminal(Stream::Err);
    ConsoleRun console(source, settings, events, g_stop);
    mgi_options api{};
    api.version = MGI_OPTIONS_VERSION;
    api.output_dir = options.directory.c_str();
    api.mode = options.test ? MGI_MODE_TEST : options.list ? MGI_MODE_LIST : MGI_MODE_IMPORT;
    api.whole_disc = options.all;
    api.threads = options.threads;
    api = console.ApiOptions(api);
    mgi_result result{};
    result.version = MGI_RESULT_VERSION;
    const int status = StatusAfterStop(mgi_import_member(source.c_str(), options.member.empty() ? nullptr : options.member.c_str(), &api, &result), g_stop);
    console.Finish();
    outcome = {result.bytes_done, result.files_done};
    if (options.test && console.began()) SayTested(source, result, status, options);
    if (status == 0 && settings.showProgress)
        Write(Stream::Err, "Imported " + std::to_string(result.files_done) + " files into " + Printable(options.directory) + "\n");
    return status;
}

struct Found {
    mgi_source_kind kind;
    std::string path;
};

// What mgi_detect finds, in its order.
std::vector<Found> Detect(Events* events, int& status) {
    std::vector<Found> found;
    mgi_sources* sources = nullptr;
    status = mgi_detect(&sources);
    if (status != 0) {
        Problem(events, status, "cannot look for the game: " + std::string(mgi_status_text(status)));
        return found;
    }
    for (size_t i = 0; i < mgi_sources_count(sources); ++i)
        found.push_back({mgi_sources_kind(sources, i), mgi_sources_path(sources, i)});
    mgi_sources_free(sources);
    return found;
}

const char* LabelOf(mgi_source_kind kind) {
    switch (kind) {
    case MGI_SOURCE_GOG: return "GOG";
    case MGI_SOURCE_STEAM: return "Steam";
    case MGI_SOURCE_DISC: return "Disc";
    case MGI_SOURCE_INSTALLER: return "Installer";
    }
    return "?";
}

const char* NameOf(const std::string& option) {
    return option == "gog" ? "GOG" : option == "steam" ? "Steam" : option == "disc" ? "the disc" : "GOG's installer";
}

// Says what was found: as the output for --detect, on stderr before an import (so that
// --list prints nothing but the list on stdout).
void SayFound(const std::vector<Found>& found, const Options& options, Events* events) {
    const Stream stream = options.detect ? Stream::Out : Stream::Err;
    for (const Found& source : found) {
        if (options.detect && events) events->Source(source.kind, source.path);
        if (!(options.detect ? !events : !options.quiet)) continue;
        Write(stream, std::string(LabelOf(source.kind)) + ": " + Printable(source.path) + "\n");
        InstallerFacts facts;
        std::string why;
        if (options.detect && source.kind == MGI_SOURCE_INSTALLER && DescribeInstaller(source.path, facts, why))
            Write(stream, "  " + Printable(facts.appName) +
                              (facts.gogGameId.empty() ? "" : ", GOG game ID " + facts.gogGameId) + " (" + facts.version + ")\n");
    }
}

// No image given: look for the game as the Windows program does, say what was found, and
// import from the first source found (GOG, Steam, the disc) or the chosen one.
int DetectAndImport(const Options& options, Events* events, Outcome& outcome) {
    if (events && options.detect) events->Start(ModeName(options), "", options.directory);
    int status = 0;
    const std::vector<Found> found = Detect(events, status);
    const Found* chosen = nullptr;
    for (const Found& source : found) {
        if (!chosen && (options.from.empty() || options.from == KindName(source.kind)))
            chosen = &source;
    }
    if (events && !options.detect) events->Start(ModeName(options), chosen ? chosen->path : "", options.directory);
    if (status != 0) return status;
    SayFound(found, options, events);
    if (found.empty()) {
        const int none = ExitStatusOf(ExitCause::NoSource);
        Problem(events, none, "no source of the game found. Looked for:");
        Write(Stream::Err, PlacesLooked() + "Give the image's path (GAME.GOG), or --disc DIR for a mounted disc.\n");
        return none;
    }
    if (options.detect) return 0;
    if (!chosen) {
        const int none = ExitStatusOf(ExitCause::NoSource);
        Problem(events, none, std::string(NameOf(options.from.empty() ? "gog" : options.from)) + " was not found");
        return none;
    }
    if (!options.quiet) Write(Stream::Err, "Importing from " + std::string(NameOf(KindName(chosen->kind))) + ".\n");
    return ImportFrom(chosen->path, options, events, outcome);
}

int Run(const Options& options, Events* events, Outcome& outcome) {
    const std::string& given = !options.disc.empty() ? options.disc : options.image;
    if (given.empty()) return DetectAndImport(options, events, outcome);
    if (events) events->Start(ModeName(options), given, options.directory);
    return ImportFrom(given, options, events, outcome);
}

// With --json, a run ends with its result event, whatever the way out.
int Finished(Events* events, int status, const Outcome& outcome = {}) {
    if (events) events->Result(status, outcome.bytesDone, outcome.filesDone);
    return status;
}

// A usage error said as the run's events too, when --json was among the arguments.
int UsageError(const std::vector<std::string>& arguments, const std::string& message) {
    const int status = ExitStatusOf(ExitCause::Usage);
    Events events;
    const bool json = std::find(arguments.begin() + 1, arguments.end(), "--json") != arguments.end();
    if (json) events.Start("import", "", ".");
    Problem(json ? &events : nullptr, status, message);
    return json ? Finished(&events, status) : status;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Imports the DATA and FMV folders of Marrowgate from a disc image (GAME.GOG of the GOG\n"
                 "or Steam edition, any rip of the disc, or GOG's offline installer) into the current folder.",
                 "marrowgate-import"};
    Options options;
    auto* image = app.add_option("IMAGE", options.image, "the disc image: GAME.GOG, any file of a rip (.iso, .bin, .cue, .toc, .ccd, .mds, .nrg, .chd, .ecm), an archive holding one (.zip, .7z, .rar, .tar and its compressed kinds; any of its volumes), GOG's installer (setup_marrowgate_*.exe or its .bin slices), or a device; without it, the game is looked for");
    auto* member = app.add_option("--member", options.member, "in an archive of more than one disc, read the disc from this member (its sheet or image)")
                       ->type_name("NAME");
    member->needs(image);
    app.add_option("-C,--directory", options.directory, "write under DIR instead of the current folder")
        ->type_name("DIR");
    auto* disc = app.add_option("--disc", options.disc, "import from a game disc mounted at DIR")->type_name("DIR");
    auto* from = app.add_option("--from", options.from, "of the sources found, import from this one")
                     ->check(CLI::IsMember({"gog", "steam", "disc", "installer"}));
    auto* detect = app.add_flag("--detect", options.detect, "only print the sources found, one a line");
    disc->excludes(image)->excludes(from)->excludes(detect);
    image->excludes(from)->excludes(detect);
    auto* all = app.add_flag("--all", options.all, "extract the whole file system, not only DATA and FMV");
    auto* list = app.add_flag("--list", options.list, "print the paths that would be written, one a line; write nothing");
    auto* test = app.add_flag("--test", options.test,
                              "read every byte the import would write and check each sector's EDC; write nothing");
    disc->excludes(list)->excludes(all)->excludes(test);
    test->excludes(list);
    app.add_flag("-q,--quiet", options.quiet, "show nothing but errors");
    app.add_flag("--json", options.json, "print the run's events on standard output, one JSON object a line, and nothing else there");
    app.add_option("--threads", options.threads, "work on N threads: a CHD's hunks decoded on N, a cooked image's large files written on 2 when N is 2 or more (default: one a core)")
        ->type_name("N")
        ->check(CLI::Range(1u, kMostDecodeThreads));
    app.add_option("--completion", options.completion, "print the script that completes this program's options in SHELL")
        ->type_name("SHELL")
        ->check(CLI::IsMember(CompletionShells()));
    app.set_version_flag("--version", "marrowgate-import " MG_VERSION);
    app.footer(DetectionHelp() + "\n" + ExitStatusHelp() + kExitStatusNote);

    PrepareProcess();
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp&) {
        Write(Stream::Out, app.help());
        return 0;
    } catch (const CLI::CallForVersion&) {
        Write(Stream::Out, "marrowgate-import " MG_VERSION "\n");
        return 0;
    } catch (const CLI::ParseError& e) {
        return UsageError(arguments, std::string(e.what()) + "\nTry 'marrowgate-import --help'.");
    }

    if (!options.completion.empty()) {
        Write(Stream::Out, CompletionScript(app, options.completion));
        int error = 0;
        return FinishOutput(error) ? 0 : ExitStatusOf(ExitCause::StandardOutputFailed);
    }
    Events json;
    Events* events = options.json ? &json : nullptr;
    Outcome outcome;
    int status = ExitStatusOf(ExitCause::Internal);
    try {
        CatchStopRequests(g_stop);
        AllowMappedReads();  // the program may install the SIGBUS handler that guards them
        status = Run(options, events, outcome);
    } catch (const std::bad_alloc&) {
        Write(Stream::Err, "\n");  // past a progress line
        Problem(events, status, "out of memory");
    } catch (const std::exception& e) {
        Write(Stream::Err, "\n");
        Problem(events, status, e.what());
    }
    if (events && !events->started()) events->Start(ModeName(options), "", options.directory);
    status = Finished(events, status, outcome);
    // What was printed as output must have arrived, as for ls and tar.
    int error = 0;
    if (!FinishOutput(error)) {
        ReportProblem("standard output", "cannot write", error);
        return status != 0 ? status : ExitStatusOf(ExitCause::StandardOutputFailed);
    }
    return status;
}
