// The C API as a caller meets it: what a run writes and tells, stops, bad calls, two runs
// at once, the status table and detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "TestFiles.h"
#include "marrowgate/import.h"

namespace {

using namespace test;

// What one run told its caller.
struct Heard {
    fs::path output;               // where an import writes: each file is checked as it is told
    std::string outputDir;         // what the options name, as long as they do
    int stopAtCall = 0;            // on_progress asks to stop at this call (1 for the first); 0: never
    std::vector<mgi_progress> progress;
    std::vector<std::string> progressPaths;
    std::vector<std::pair<std::string, uint64_t>> files;
    std::vector<std::tuple<int, std::string, std::string>> problems;  // status, path, message
    std::vector<std::string> incompleteWhenTold;
};

int OnProgress(void* user, const mgi_progress* progress) {
    auto& heard = *static_cast<Heard*>(user);
    heard.progress.push_back(*progress);
    heard.progressPaths.push_back(progress->path);
    return static_cast<int>(heard.progress.size()) == heard.stopAtCall;
}

void OnFile(void* user, const char* path, uint64_t bytes) {
    auto& heard = *static_cast<Heard*>(user);
    heard.files.emplace_back(path, bytes);
    if (heard.output.empty()) return;
    std::error_code error;
    if (fs::file_size(heard.output / path, error) != bytes) heard.incompleteWhenTold.push_back(path);
}

void OnProblem(void* user, const mgi_problem* problem) {
    static_cast<Heard*>(user)->problems.emplace_back(problem->status, problem->path ? problem->path : "(null)",
                                                     problem->message);
}

// A tree as path -> size and a hash of its content: short to print when it differs.
std::map<std::string, std::string> Summary(const std::map<std::string, std::string>& tree) {
    std::map<std::string, std::string> summary;
    for (const auto& [path, content] : tree)
        summary[path] = std::to_string(content.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(content));
    return summary;
}

mgi_options OptionsFor(Heard& heard, mgi_mode mode, const std::string& output) {
    heard.outputDir = output;
    mgi_options options{};
    options.version = MGI_OPTIONS_VERSION;
    options.output_dir = heard.outputDir.c_str();
    options.mode = mode;
    options.on_progress = OnProgress;
    options.on_file = OnFile;
    options.on_problem = OnProblem;
    options.user = &heard;
    return options;
}

// A disc with the game's folders, a large file among them, and a folder the import leaves.
class ApiRun : public ::testing::Test {
protected:
    void SetUp() override {
        m_big = std::string(20 << 20, 'b');  // several of the engine's largest reads
        for (size_t i = 0; i < m_big.size(); i += 4096) m_big[i] = static_cast<char>(i >> 12);
        const Bytes image = BuildImage({Dir("DATA", {File("CRED1.PCX;1", "credits"), File("BIG.DAT;1", m_big),
                                                     Dir("LEVELS", {File("L1.MAP;1", "level one")})}),
                                        Dir("FMV", {File("INTRO.AVI;1", "intro")}), Dir("OTHER", {File("X.TXT;1", "x")})});
        WriteBytes(m_scratch.path() / "GAME.GOG", image);
        m_image = Utf8(m_scratch.path() / "GAME.GOG");
    }

    std::string Output(const char* name) const { return Utf8(m_scratch.path() / name); }

    const std::map<std::string, std::string> kGameTree() const {
        return {{"DATA/", ""}, {"DATA/BIG.DAT", m_big}, {"DATA/CRED1.PCX", "credits"}, {"DATA/LEVELS/", ""},
                {"DATA/LEVELS/L1.MAP", "level one"}, {"FMV/", ""}, {"FMV/INTRO.AVI", "intro"}};
    }

    ScratchDir m_scratch{"api"};
    std::string m_big, m_image;
};

TEST_F(ApiRun, ImportsTellingEachFileOnceWhenCompleteAndTheProgressOfEach) {
    Heard heard;
    heard.output = Output("out");
    const mgi_options options = OptionsFor(heard, MGI_MODE_IMPORT, Utf8(heard.output));
    mgi_result result{};
    result.version = MGI_RESULT_VERSION;
    EXPECT_EQ(mgi_import_with_result(m_image.c_str(), &options, &result), 0);
    EXPECT_EQ(Summary(ReadTree(heard.output)), Summary(kGameTree()));
    for (const auto& problem : heard.problems) ADD_FAILURE() << std::get<2>(problem);
    EXPECT_TRUE(heard.incompleteWhenTold.empty());
    std::sort(heard.files.begin(), heard.files.end());
    const std::vector<std::pair<std::string, uint64_t>> files = {
        {"DATA/BIG.DAT", m_big.size()}, {"DATA/CRED1.PCX", 7}, {"DATA/LEVELS/L1.MAP", 9}, {"FMV/INTRO.AVI", 5}};
    EXPECT_EQ(heard.files, files);
    EXPECT_EQ(result.files_done, 4u);
    EXPECT_EQ(result.bytes_done, m_big.size() + 21);

    // Each file at hand at least once, the big one several times; never backwards; the last at the totals.
    for (const auto& file : files)
        EXPECT_NE(std::find(heard.progressPaths.begin(), heard.progressPaths.end(), file.first), heard.progressPaths.end()) << file.first;
    EXPECT_GE(std::count(heard.progressPaths.begin(), heard.progressPaths.end(), "DATA/BIG.DAT"), 3);
    EXPECT_LT(heard.progress.size(), 40u);  // bounded: not a call a sector
    for (size_t i = 1; i < heard.progress.size(); ++i) {
        EXPECT_GE(heard.progress[i].bytes_done, heard.progress[i - 1].bytes_done);
        EXPECT_EQ(heard.progress[i].bytes_total, m_big.size() + 21);
        EXPECT_EQ(heard.progress[i].files_total, 4u);
    }
    EXPECT_EQ(heard.progress.back().bytes_done, m_big.size() + 21);
    EXPECT_EQ(heard.progress.back().files_done, 4u);
}

TEST_F(ApiRun, ListAndTestWriteNothingAndMakeNoFolder) {
    Heard listed;
    const std::string none = Output("none");
    mgi_options options = OptionsFor(listed, MGI_MODE_LIST, none);
    options.whole_disc = 1;
    ASSERT_EQ(mgi_import(m_image.c_str(), &options), 0);
    std::vector<std::string> paths;
    for (const auto& file : listed.files) paths.push_back(file.first);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"DATA/", "DATA/BIG.DAT", "DATA/CRED1.PCX", "DATA/LEVELS/", "DATA/LEVELS/L1.MAP",
                                               "FMV/", "FMV/INTRO.AVI", "OTHER/", "OTHER/X.TXT"}));
    EXPECT_EQ(listed.progress.back().files_done, 5u);

    Heard tested;
    options = OptionsFor(tested, MGI_MODE_TEST, none);
    mgi_result result{};
    result.version = MGI_RESULT_VERSION;
    ASSERT_EQ(mgi_import_with_result(m_image.c_str(), &options, &result), 0);
    EXPECT_EQ(tested.files.size(), 4u);
    EXPECT_EQ(result.files_done, 4u);
    EXPECT_EQ(result.sectors_checked, 0u);  // a cooked image carries no codes
    EXPECT_FALSE(fs::exists(none));
}

// A stop asked for in the middle of the big file: 130, "interrupted" told once, no partial
// file, and what was complete before stays.
TEST_F(ApiRun, AStopEndsTheRunLeavingNoPartialFile) {
    Heard heard;
    heard.output = Output("stopped");
    heard.stopAtCall = 4;
    const mgi_options options = OptionsFor(heard, MGI_MODE_IMPORT, Utf8(heard.output));
    ASSERT_EQ(mgi_import(m_image.c_str(), &options), 130);
    ASSERT_EQ(heard.problems.size(), 1u);
    EXPECT_EQ(std::get<0>(heard.problems[0]), 130);
    EXPECT_NE(std::get<2>(heard.problems[0]).find("interrupted"), std::string::npos);
    for (const auto& entry : ReadTree(heard.output)) {
        EXPECT_EQ(entry.first.find(".mg-partial"), std::string::npos) << entry.first;
        EXPECT_NE(entry.first, "DATA/BIG.DAT");
    }
    EXPECT_LE(heard.progress.size(), 5u);  // nothing more after the stop than its own end
    for (const auto& file : heard.files) EXPECT_NE(file.first, "DATA/BIG.DAT");
}

TEST_F(ApiRun, TwoRunsAtOnceOnTwoThreadsBothSucceed) {
    Heard first, second;
    first.output = Output("one");
    second.output = Output("two");
    const mgi_options a = OptionsFor(first, MGI_MODE_IMPORT, Utf8(first.output));
    const mgi_options b = OptionsFor(second, MGI_MODE_IMPORT, Utf8(second.output));
    int statusA = -1, statusB = -1;
    std::thread one([&] { statusA = mgi_import(m_image.c_str(), &a); });
    std::thread two([&] { statusB = mgi_import(m_image.c_str(), &b); });
    one.join();
    two.join();
    EXPECT_EQ(statusA, 0);
    EXPECT_EQ(statusB, 0);
    EXPECT_EQ(Summary(ReadTree(first.output)), Summary(kGameTree()));
    EXPECT_EQ(Summary(ReadTree(second.output)), Summary(kGameTree()));
}

// Bad calls get a status and, where the options can be trusted, a problem; never a crash.
TEST_F(ApiRun, BadCallsGetAStatus) {
    const std::string missing = Output("NOPE.GOG");
    struct Case {
        const char* what;
        const char* source;
        unsigned version;
        int mode;
        unsigned threads;
        int status;
        size_t problems;
    } cases[] = {
        {"no source", nullptr, MGI_OPTIONS_VERSION, MGI_MODE_IMPORT, 0, 2, 1},
        {"options of another version", m_image.c_str(), 2, MGI_MODE_IMPORT, 0, 2, 0},
        {"no such mode", m_image.c_str(), MGI_OPTIONS_VERSION, 7, 0, 2, 1},
        {"too many threads", m_image.c_str(), MGI_OPTIONS_VERSION, MGI_MODE_IMPORT, 65, 2, 1},
        {"a missing source", missing.c_str(), MGI_OPTIONS_VERSION, MGI_MODE_IMPORT, 0, 3, 1},
    };
    for (const Case& c : cases) {
        Heard heard;
        mgi_options options = OptionsFor(heard, MGI_MODE_IMPORT, Output("bad"));
        options.version = c.version;
        std::memcpy(&options.mode, &c.mode, sizeof c.mode);  // as a C caller may store any int
        options.threads = c.threads;
        EXPECT_EQ(mgi_import(c.source, &options), c.status) << c.what;
        EXPECT_EQ(heard.problems.size(), c.problems) << c.what;
        EXPECT_TRUE(heard.files.empty()) << c.what;
    }
    Heard heard;
    const mgi_options options = OptionsFor(heard, MGI_MODE_IMPORT, Output("bad"));
    mgi_import(missing.c_str(), &options);
    ASSERT_EQ(heard.problems.size(), 1u);
    EXPECT_EQ(heard.problems[0], std::make_tuple(3, missing, missing + ": cannot open the image: No such file or directory"));
    EXPECT_FALSE(fs::exists(Output("bad")));

    EXPECT_EQ(mgi_import(missing.c_str(), nullptr), 3);  // no options: the defaults, told nothing
    mgi_result result{};
    result.version = MGI_RESULT_VERSION + 1;
    EXPECT_EQ(mgi_import_with_result(m_image.c_str(), nullptr, &result), 2);
    EXPECT_EQ(mgi_detect(nullptr), 2);
}

TEST(Api, StatusTextsAndVersion) {
    const std::pair<int, std::string> rows[] = {
        {0, "every folder and file was imported"}, {2, "usage error"}, {13, "no source of the game found"},
        {130, "interrupted (Ctrl-C, SIGINT; Ctrl-Break on Windows)"}, {-1, "unknown status"}, {21, "unknown status"},
        {1000, "unknown status"}};
    for (const auto& [status, text] : rows) EXPECT_EQ(mgi_status_text(status), text) << status;
    EXPECT_STRNE(mgi_version(), "");
}

#ifndef _WIN32
// Detection reads the places it is given through the environment; none found is 0 with a
// count of 0, and an index past the end gives nothing.
TEST(Api, DetectsASteamLibrary) {
    ScratchDir home("api-home");
    const fs::path image = home.path() / ".steam/steam/steamapps/common/Marrowgate (I)/GAME.GOG";
    fs::create_directories(image.parent_path());
    WriteBytes(image, BuildImage({Dir("DATA", {File("CRED1.PCX;1", "credits")})}));
    setenv("MARROWGATE_HOME", home.utf8().c_str(), 1);
    setenv("MARROWGATE_MEDIA_ROOT", home.utf8().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.utf8().c_str(), 1);
    unsetenv("WINEPREFIX");
    unsetenv("XDG_DATA_HOME");

    mgi_sources* sources = nullptr;
    ASSERT_EQ(mgi_detect(&sources), 0);
    ASSERT_EQ(mgi_sources_count(sources), 1u);
    EXPECT_EQ(mgi_sources_kind(sources, 0), MGI_SOURCE_STEAM);
    EXPECT_EQ(mgi_sources_path(sources, 0), Utf8(image));
    EXPECT_EQ(mgi_sources_path(sources, 1), nullptr);
    EXPECT_EQ(mgi_sources_kind(sources, 1), 0);
    mgi_sources_free(sources);

    fs::remove(image);
    ASSERT_EQ(mgi_detect(&sources), 0);
    EXPECT_EQ(mgi_sources_count(sources), 0u);
    mgi_sources_free(sources);
    EXPECT_EQ(mgi_sources_count(nullptr), 0u);
    mgi_sources_free(nullptr);
}
#endif

}  // namespace
