// What one run tells its caller: the engine's files, bytes and problems turned into the
// callbacks of mgi_options, on the caller's own thread, with paths as the API gives them
// ('/'-separated, relative to the output) and messages as marrowgate-import prints them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "DiscCopy.h"
#include "marrowgate/import.h"

class RunReport : public DiscCopyObserver {
public:
    RunReport(const mgi_options& options, std::string source);

    // Set when on_progress asks to stop; the engine stops before its next record or read.
    std::atomic<int> stop{0};

    // The totals for the progress, and the first call of on_progress.
    void Begin(uint64_t files, uint64_t bytes);
    // The last call of on_progress, when anything was done.
    void Finish();

    void OnFile(const std::string& path, uint32_t size) override;
    void OnBytesWritten(uint32_t count) override;
    void OnWaiting(const std::string& path) override;
    void OnFileDone(const std::string& path, uint64_t size) override;
    void OnProblem(const ExtractProblem& problem) override;
    void OnCopyProblem(DiscCopyResult cause, const std::string& where, const std::string& what, int systemError) override;

    // A problem of the run itself: its status, the path it concerns ("" for none), and
    // its line, which names that path (made printable) itself.
    void Problem(int status, const std::string& path, const std::string& message);
    // "WHERE: WHAT[: reason]" for `where`, with that status.
    void Problem(int status, const std::string& where, const std::string& what, int systemError);

    // A path to list (list mode): on_file at once, and a file counted done; folders end in
    // '/'. False when the caller asked to stop.
    bool Listed(const std::string& path, uint64_t size, bool isFile);

    // Of the files complete (or, testing, read whole and sound).
    uint64_t bytesDone() const { return m_bytesComplete; }
    uint32_t filesDone() const { return m_filesDone; }
    const std::string& source() const { return m_source; }

private:
    void Progress(bool force);

    const mgi_options& m_options;
    std::string m_source;
    uint64_t m_filesTotal = 0, m_bytesTotal = 0;
    uint64_t m_bytesDone = 0, m_bytesAtLastCall = 0;
    uint64_t m_bytesComplete = 0;
    uint32_t m_filesDone = 0;
    std::string m_current;  // the file at hand, as the API gives it
};

// A path of the engine's, relative to the output and with the platform's separator, as the
// API gives it: '/'-separated.
std::string ApiPath(std::string path);
