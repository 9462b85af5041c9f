// One import on a thread of its own. What it reports reaches the window through GLib's
// main loop, so the window is touched from the main loop alone.
#pragma once

#include <glib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct ImportProgress {
    uint64_t bytesDone = 0, bytesTotal = 0;
    uint32_t filesDone = 0, filesTotal = 0;
    std::string path;  // the file at hand
};

struct ImportOutcome {
    int status = 0;      // marrowgate-import's exit status
    bool stopped = false;  // ended by Stop
    std::string cause;   // the first problem that decided the status, as the program prints it
};

class ImportTask {
public:
    using ProgressHandler = std::function<void(const ImportProgress&)>;
    using FinishHandler = std::function<void(const ImportOutcome&)>;

    // Starts importing `source` into `outputDir` at once. `onProgress` and `onFinished` run
    // on the main loop; `onFinished` once, last.
    ImportTask(std::string source, std::string outputDir, ProgressHandler onProgress, FinishHandler onFinished);
    // Stops the import and waits for its thread: what it was writing is removed.
    ~ImportTask();
    ImportTask(const ImportTask&) = delete;
    ImportTask& operator=(const ImportTask&) = delete;

    // Asks the import to end; it does within a second, leaving no partial file.
    void Stop() { m_stop = true; }

private:
    void Run();
    static int OnEngineProgress(void* self, const struct mgi_progress* progress);
    static void OnEngineProblem(void* self, const struct mgi_problem* problem);
    static gboolean DeliverProgress(gpointer self);
    static gboolean DeliverOutcome(gpointer self);

    const std::string m_source, m_outputDir;
    ProgressHandler m_onProgress;
    FinishHandler m_onFinished;
    std::atomic<bool> m_stop{false};

    std::mutex m_mutex;  // guards what follows, written by the worker
    ImportProgress m_progress;
    guint m_progressSource = 0;  // a delivery of m_progress waiting on the main loop
    guint m_outcomeSource = 0;
    ImportOutcome m_outcome;

    std::thread m_thread;  // last: started once everything above is ready
};
