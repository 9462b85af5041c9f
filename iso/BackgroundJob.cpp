/*
 * Start stores a job and sets m_busy under m_lock, then wakes the worker thread, which is made on
 * the first Start. Run clears m_busy once the job returns. One condition variable signals both new
 * jobs and ended jobs, so every wait rechecks its own predicate. The destructor waits for the job
 * before telling the thread to stop.
 */
#include "BackgroundJob.h"

BackgroundJob::~BackgroundJob() {
    if (!m_thread.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Waiting for the job to end first means stopping never cuts a job short, since Run checks
        // m_stopping only between jobs.
        m_changed.wait(lock, [&] { return !m_busy; });
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool BackgroundJob::Busy() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_busy;
}

void BackgroundJob::Start(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_job = std::move(job);
        m_busy = true;
    }
    if (!m_thread.joinable()) m_thread = std::thread(&BackgroundJob::Run, this);
    m_changed.notify_all();
}

void BackgroundJob::Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return !m_busy; });
}

bool BackgroundJob::WaitFor(std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, most, [&] { return !m_busy; });
}

void BackgroundJob::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || m_busy; });
        if (m_stopping) return;
        std::function<void()> job = std::move(m_job);
        // The lock is released while the job runs, so Busy, Wait and WaitFor can answer meanwhile.
        lock.unlock();
        job();
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}
