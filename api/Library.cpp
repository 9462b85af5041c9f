// The C entry points: each call checked, run, and kept from throwing across the API.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ExitStatus.h"
#include "ImportRun.h"
#include "Version.h"
#include "detect/Detection.h"
#include "disc/Disc.h"
#include "marrowgate/import.h"

// Opaque to C callers, who reach it only through the mgi_sources_* calls. found keeps the order in
// which mgi_detect adds entries: GOG, Steam and disc, each only when found, then every installer.
struct mgi_sources {
    std::vector<std::pair<mgi_source_kind, std::string>> found;
};

namespace {

// Shorthand so that each entry point returns the table's status for a cause.
int Status(ExitCause cause) { return ExitStatusOf(cause); }

// Runs `work`, turning what it throws into the status and problem the program gives.
template <typename Work>
int Guarded(RunReport* report, Work work) {
    // bad_alloc is caught before std::exception, from which it derives, so it gets the fixed text
    // "out of memory". With no report, only the status 1 comes back and no problem is told. A
    // throw of anything not derived from std::exception is not caught here.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        if (report) report->Problem(Status(ExitCause::Internal), "", "out of memory");
    } catch (const std::exception& e) {
        if (report) report->Problem(Status(ExitCause::Internal), "", e.what());
    }
    return Status(ExitCause::Internal);
}

// A usage problem in the options, or "" when they will do.
std::string UsageProblem(const mgi_options& options) {
    // A C caller may store any int there, which is no value of the enum in C++: read as an int.
    static_assert(sizeof options.mode == sizeof(int), "mgi_mode is an int");
    // Copying the bytes reads the field as a plain int without loading an enum value; for example,
    // mode 7 gives "mode 7 is none of import, test and list".
    int mode = 0;
    std::memcpy(&mode, &options.mode, sizeof mode);
    if (mode != MGI_MODE_IMPORT && mode != MGI_MODE_TEST && mode != MGI_MODE_LIST)
        return "mode " + std::to_string(mode) + " is none of import, test and list";
    // Only an upper bound is checked here; zero passes.
    if (options.threads > kMostDecodeThreads)
        return "threads: " + std::to_string(options.threads) + " is more than " + std::to_string(kMostDecodeThreads);
    return {};
}

}  // namespace

extern "C" {

const char* mgi_version(void) { return MG_VERSION; }

// Never returns null, so a C caller can print the result directly.
const char* mgi_status_text(int status) {
    const char* text = ExitStatusText(status);
    return text ? text : "unknown status";
}

// With no place to put the list, the call is a usage error (2) and nothing is written. *sources is
// cleared first, so a call that throws leaves the caller holding null.
int mgi_detect(mgi_sources** sources) {
    if (!sources) return Status(ExitCause::Usage);
    *sources = nullptr;
    return Guarded(nullptr, [&] {
        const FoundSources found = FindSources();
        // The unique_ptr frees the list if an emplace_back throws. After release the caller owns
        // the list and frees it with mgi_sources_free.
        auto list = std::make_unique<mgi_sources>();
        const std::pair<mgi_source_kind, const std::string*> fixed[] = {
            {MGI_SOURCE_GOG, &found.gog}, {MGI_SOURCE_STEAM, &found.steam}, {MGI_SOURCE_DISC, &found.disc}};
        for (const auto& [kind, path] : fixed) {
            if (!path->empty()) list->found.emplace_back(kind, *path);
        }
        for (const std::string& installer : found.installers) list->found.emplace_back(MGI_SOURCE_INSTALLER, installer);
        *sources = list.release();
        return 0;
    });
}

// A null list counts as empty, so the kind and path lookups treat any index on it as out of range.
size_t mgi_sources_count(const mgi_sources* sources) { return sources ? sources->found.size() : 0; }

// An out-of-range index gives kind 0 here and a null path from mgi_sources_path.
mgi_source_kind mgi_sources_kind(const mgi_sources* sources, size_t index) {
    return index < mgi_sources_count(sources) ? sources->found[index].first : static_cast<mgi_source_kind>(0);
}

const char* mgi_sources_path(const mgi_sources* sources, size_t index) {
    return index < mgi_sources_count(sources) ? sources->found[index].second.c_str() : nullptr;
}

// Deleting null does nothing, so freeing a list that mgi_detect left null is allowed.
void mgi_sources_free(mgi_sources* sources) { delete sources; }

int mgi_import(const char* source, const mgi_options* options) { return mgi_import_with_result(source, options, nullptr); }

int mgi_import_with_result(const char* source, const mgi_options* options, mgi_result* result) {
    return mgi_import_member(source, nullptr, options, result);
}

int mgi_import_member(const char* source, const char* member, const mgi_options* options, mgi_result* result) {
    // A null options pointer means zero-initialised options stamped with the current version, so
    // the version check below passes.
    mgi_options defaults{};
    defaults.version = MGI_OPTIONS_VERSION;
    if (!options) options = &defaults;
    // Options of another version have another layout: not even their callbacks can be trusted.
    if (options->version != MGI_OPTIONS_VERSION) return Status(ExitCause::Usage);
    if (result && result->version != MGI_RESULT_VERSION) return Status(ExitCause::Usage);
    // The outer guard, which has no report, catches a throw while building the RunReport. The
    // inner guard reports its throws through the report's on_problem.
    return Guarded(nullptr, [&] {
        RunReport report(*options, source ? source : "");
        const int status = Guarded(&report, [&] {
            // A null source is checked first, so UsageProblem only ever judges the options of a
            // call that has a source.
            const std::string usage = !source ? std::string("no source given") : UsageProblem(*options);
            if (!usage.empty()) {
                report.Problem(Status(ExitCause::Usage), "", usage);
                return Status(ExitCause::Usage);
            }
            RunCounts counts;
            const int status = ImportSource(source, member ? member : "", *options, report, counts);
            // The sector counts are filled only when ImportSource returns. The byte and file
            // counts below are filled even after a caught throw, from whatever the report had
            // counted by then.
            if (result) {
                result->sectors_checked = counts.sectorsChecked;
                result->sectors_without_codes = counts.sectorsWithoutCodes;
            }
            return status;
        });
        if (result) {
            result->bytes_done = report.bytesDone();
            result->files_done = report.filesDone();
        }
        return status;
    });
}

}  // extern "C"
