#include "ImportTask.h"

#include <marrowgate/import.h>

ImportTask::ImportTask(std::string source, std::string outputDir, ProgressHandler onProgress, FinishHandler onFinished)
    : m_source(std::move(source)),
      m_outputDir(std::move(outputDir)),
      m_onProgress(std::move(onProgress)),
      m_onFinished(std::move(onFinished)),
      m_thread(&ImportTask::Run, this) {}

ImportTask::~ImportTask() {
    m_stop = true;
    m_thread.join();
    // Deliveries still queued would reach a task that is gone.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_progressSource != 0) g_source_remove(m_progressSource);
    if (m_outcomeSource != 0) g_source_remove(m_outcomeSource);
}

void ImportTask::Run() {
    mgi_options options{};
    options.version = MGI_OPTIONS_VERSION;
    options.output_dir = m_outputDir.c_str();
    options.on_progress = &ImportTask::OnEngineProgress;
    options.on_problem = &ImportTask::OnEngineProblem;
    options.user = this;
    const int status = mgi_import(m_source.c_str(), &options);

    std::lock_guard<std::mutex> lock(m_mutex);
    m_outcome.status = status;
    m_outcome.stopped = m_stop && status == 130;
    if (m_outcome.cause.empty() && status != 0) m_outcome.cause = mgi_status_text(status);
    m_outcomeSource = g_idle_add(&ImportTask::DeliverOutcome, this);
}

int ImportTask::OnEngineProgress(void* self, const mgi_progress* progress) {
    auto* task = static_cast<ImportTask*>(self);
    std::lock_guard<std::mutex> lock(task->m_mutex);
    task->m_progress = {progress->bytes_done, progress->bytes_total, progress->files_done, progress->files_total,
                        progress->path != nullptr ? progress->path : ""};
    // One delivery waits at a time; it takes the latest figures when the main loop runs it.
    if (task->m_progressSource == 0) task->m_progressSource = g_idle_add(&ImportTask::DeliverProgress, task);
    return task->m_stop ? 1 : 0;
}

void ImportTask::OnEngineProblem(void* self, const mgi_problem* problem) {
    auto* task = static_cast<ImportTask*>(self);
    std::lock_guard<std::mutex> lock(task->m_mutex);
    if (problem->status != 0 && task->m_outcome.cause.empty() && problem->message != nullptr) {
        task->m_outcome.cause = problem->message;
    }
}

gboolean ImportTask::DeliverProgress(gpointer self) {
    auto* task = static_cast<ImportTask*>(self);
    ImportProgress progress;
    {
        std::lock_guard<std::mutex> lock(task->m_mutex);
        progress = task->m_progress;
        task->m_progressSource = 0;
    }
    task->m_onProgress(progress);
    return G_SOURCE_REMOVE;
}

gboolean ImportTask::DeliverOutcome(gpointer self) {
    auto* task = static_cast<ImportTask*>(self);
    ImportOutcome outcome;
    {
        std::lock_guard<std::mutex> lock(task->m_mutex);
        outcome = task->m_outcome;
        task->m_outcomeSource = 0;
        // A progress delivery queued behind the outcome would show a finished import as running.
        if (task->m_progressSource != 0) g_source_remove(task->m_progressSource);
        task->m_progressSource = 0;
    }
    // The handler may destroy the task: it runs from a copy, and nothing of the task is touched after.
    const FinishHandler onFinished = task->m_onFinished;
    onFinished(outcome);
    return G_SOURCE_REMOVE;
}
