// What marrowgate-import shows while the library works: a progress line on a terminal, the
// paths listed, one line per problem, and with --json the events of the run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "Events.h"
#include "marrowgate/import.h"

struct ConsoleSettings {
    bool showProgress = false;  // the progress line, on a terminal
    bool listPaths = false;     // --list: the paths on standard output
    bool quiet = false;         // notices (problems of status 0) not shown
};

// Takes the library's callbacks for one run (ApiOptions); `stop`, set by a signal, stops it.
class ConsoleRun {
public:
    ConsoleRun(std::string source, ConsoleSettings settings, Events* events, const std::atomic<int>& stop);

    // The options with this run's callbacks set; the rest as `base` has them.
    mgi_options ApiOptions(mgi_options base);

    void Finish();  // ends the progress line; says how many problems were not shown
    bool began() const { return m_began; }  // the totals were known: the source was read

private:
    static int OnProgress(void* user, const mgi_progress* progress);
    static void OnFile(void* user, const char* path, uint64_t bytes);
    static void OnProblem(void* user, const mgi_problem* problem);
    void Draw(const mgi_progress& progress, bool force);

    std::string m_source;
    ConsoleSettings m_settings;
    Events* m_events;
    const std::atomic<int>& m_stop;
    bool m_began = false;
    int m_problems = 0;
    bool m_lineShown = false;
    mgi_progress m_last{};
    std::string m_lastPath;
    std::chrono::steady_clock::time_point m_lastDraw{};
};

// The status a run ends with: a stop asked for by SIGTERM is 143, not the library's 130.
int StatusAfterStop(int status, const std::atomic<int>& stop);
