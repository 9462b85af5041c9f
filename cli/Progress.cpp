// ConsoleRun: progress on stderr, listings on stdout, problems as single lines.
#include "Progress.h"

#include <algorithm>
#include <csignal>

#include "Console.h"
#include "Report.h"
#include "text/Printable.h"

namespace {

// Problems after the 20th are only counted; Finish says how many were not shown.
constexpr int kMaxProblemLines = 20;

// A path of the library's ('/'-separated) as the system writes it: on Windows with '\',
// but for a folder's final '/', which --list has always printed.
std::string Shown(std::string path) {
#ifdef _WIN32
    // On Windows every '/' but a final one becomes '\': "DATA/MAPS/" is shown as "DATA\MAPS/" and
    // "DATA/A.BIN" as "DATA\A.BIN".
    const bool folder = !path.empty() && path.back() == '/';
    std::replace(path.begin(), path.end() - (folder ? 1 : 0), '/', '\\');
#endif
    return Printable(path);
}
// These are 128 plus the signal's number, SIGINT 2 and SIGTERM 15, as shells report a process
// ended by a signal.
constexpr int kInterrupted = 130, kTerminated = 143;

}  // namespace

int StatusAfterStop(int status, const std::atomic<int>& stop) {
    // Only 130 changes, and only when the stop came from SIGTERM; every other status passes
    // through.
    return status == kInterrupted && stop.load() == SIGTERM ? kTerminated : status;
}

ConsoleRun::ConsoleRun(std::string source, ConsoleSettings settings, Events* events, const std::atomic<int>& stop)
    : m_source(std::move(source)), m_settings(settings), m_events(events), m_stop(stop) {}

mgi_options ConsoleRun::ApiOptions(mgi_options base) {
    base.on_progress = OnProgress;
    base.on_file = OnFile;
    base.on_problem = OnProblem;
    // The callbacks cast user back to this object, so it must outlive the library's run.
    base.user = this;
    return base;
}

int ConsoleRun::OnProgress(void* user, const mgi_progress* progress) {
    auto& run = *static_cast<ConsoleRun*>(user);
    if (run.m_events) {
        // The plan event is sent once, before the first progress event, with the totals of the
        // first call.
        if (!run.m_began) run.m_events->Plan(progress->bytes_total, progress->files_total);
        run.m_events->Progress(*progress);
    }
    run.m_began = true;
    run.Draw(*progress, false);
    // A nonzero return asks the library to stop.
    return run.m_stop.load() != 0;
}

void ConsoleRun::OnFile(void* user, const char* path, uint64_t bytes) {
    auto& run = *static_cast<ConsoleRun*>(user);
    // With --json the path goes only into a file event, so standard output holds nothing but JSON.
    if (run.m_events) run.m_events->File(path, bytes);
    else if (run.m_settings.listPaths) Write(Stream::Out, Shown(path) + "\n");
}

void ConsoleRun::OnProblem(void* user, const mgi_problem* problem) {
    auto& run = *static_cast<ConsoleRun*>(user);
    const int status = StatusAfterStop(problem->status, run.m_stop);
    if (run.m_events) run.m_events->Problem(status, problem->path, problem->message);
    // With --quiet a notice is still sent as an event above; only its line is left out.
    if (status == 0 && run.m_settings.quiet) return;  // a notice
    // The count grows even for lines not shown, so Finish knows how many were left out.
    if (++run.m_problems > kMaxProblemLines) return;
    // The progress line is erased first so the problem gets a line of its own; the next Draw
    // writes the progress line again.
    if (run.m_lineShown) Write(Stream::Err, EraseLine());
    run.m_lineShown = false;
    ReportError(problem->message);
}

void ConsoleRun::Draw(const mgi_progress& progress, bool force) {
    // The progress and a copy of its path are kept even when nothing is drawn, so Finish can draw
    // the final state.
    m_last = progress;
    m_lastPath = progress.path;
    if (!m_settings.showProgress) return;
    const auto now = std::chrono::steady_clock::now();
    // Unless forced, the line is drawn at most once every 100 ms.
    if (!force && now - m_lastDraw < std::chrono::milliseconds(100)) return;
    m_lastDraw = now;
    const uint64_t total = progress.bytes_total;
    // With no total the line shows 100%; 50 of 200 bytes gives 25.
    const int percent = total ? static_cast<int>(progress.bytes_done * 100 / total) : 100;
    std::string line = "[" + std::to_string(percent) + "%] " + Megabytes(progress.bytes_done) + "/" + Megabytes(total) +
                       " MB, " + std::to_string(progress.files_done) + "/" + std::to_string(progress.files_total) +
                       " files  " + Shown(m_lastPath);
    // The line is cut one column short of the terminal's width, counted in bytes.
    const size_t width = TerminalWidth() - 1;
    if (line.size() > width) line.resize(width);
    Write(Stream::Err, EraseLine() + line);
    m_lineShown = true;
}

void ConsoleRun::Finish() {
    if (m_problems > kMaxProblemLines)
        ReportProblem(m_source, std::to_string(m_problems - kMaxProblemLines) + " more problems not shown");
    // Nothing is summed up when the line is off, or when none was drawn and no file was done.
    if (!m_settings.showProgress || (!m_lineShown && m_last.files_done == 0)) return;  // nothing to sum up
    mgi_progress last = m_last;
    last.path = m_lastPath.c_str();
    // The forced draw shows the final counts without the 100 ms wait, and the newline ends the
    // line.
    Draw(last, true);
    Write(Stream::Err, "\n");
}
