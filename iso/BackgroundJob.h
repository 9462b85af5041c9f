// One job at a time on a thread of its own, while the caller goes on with other work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundJob {
public:
    BackgroundJob() = default;
    // Waits for the job, then ends the thread.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Whether a job runs; Start only when none does.
    bool Busy();
    // Runs `job` on the thread (started with the first job).
    void Start(std::function<void()> job);
    // Waits until the job has ended: what it wrote is then the caller's to read.
    void Wait();
    // Waits at most `most` for the job to end; true when it has.
    bool WaitFor(std::chrono::milliseconds most);

private:
    void Run();

    std::function<void()> m_job;
    bool m_busy = false, m_stopping = false;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_thread;
};
