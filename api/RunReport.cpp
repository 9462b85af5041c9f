/*
 * RunReport turns observer calls from an extraction or a disc copy into the caller's on_progress,
 * on_file and on_problem callbacks, each given the caller's user pointer. Paths are passed in '/'
 * form through ApiPath. Begin records the totals, byte writes are thinned to about one progress
 * call per mebibyte, and a start, a finish or a new file forces a call. A nonzero return from
 * on_progress sets stop, which the running extraction or copy checks. Problems reach the caller as
 * one status plus one formatted line.
 */
#include "RunReport.h"

#include <algorithm>

#include "ExitStatus.h"
#include "iso/FileSystem.h"
#include "text/Printable.h"

namespace {

// A bar moves smoothly at a call a mebibyte: a few hundred for a disc, never one a sector.
constexpr uint64_t kProgressStep = 1 << 20;

}  // namespace

// Where kPathSeparator is not '/', every separator is replaced; for example, "DATA\X.BIN" becomes
// "DATA/X.BIN". Elsewhere the path comes back unchanged.
std::string ApiPath(std::string path) {
    if (kPathSeparator != '/') std::replace(path.begin(), path.end(), kPathSeparator, '/');
    return path;
}

RunReport::RunReport(const mgi_options& options, std::string source) : m_options(options), m_source(std::move(source)) {}

// Called once the totals are known; the forced call shows the caller zero done out of the total
// before the first file starts.
void RunReport::Begin(uint64_t files, uint64_t bytes) {
    m_filesTotal = files;
    m_bytesTotal = bytes;
    Progress(true);
}

// The closing call is skipped for a run that did nothing and named no file, such as one that
// failed before writing anything.
void RunReport::Finish() {
    if (m_filesDone > 0 || m_bytesDone > 0 || !m_current.empty()) Progress(true);
}

void RunReport::Progress(bool force) {
    // With 512 KiB writes, the step of 1 << 20 lets every second write through. The mark moves
    // forward even when no callback is set.
    if (!force && m_bytesDone - m_bytesAtLastCall < kProgressStep) return;
    m_bytesAtLastCall = m_bytesDone;
    if (!m_options.on_progress) return;
    mgi_progress progress{};
    progress.bytes_done = m_bytesDone;
    // The total is never shown below what is done: 11 MB written against 10 MB counted shows 11 MB
    // as the total. files_total is capped at UINT32_MAX.
    progress.bytes_total = std::max(m_bytesTotal, m_bytesDone);
    progress.files_done = m_filesDone;
    progress.files_total = static_cast<uint32_t>(std::min<uint64_t>(m_filesTotal, UINT32_MAX));
    progress.path = m_current.c_str();
    if (m_options.on_progress(m_options.user, &progress) != 0) stop.store(1);
}

void RunReport::OnFile(const std::string& path, uint32_t) {
    m_current = ApiPath(path);
    Progress(true);
}

void RunReport::OnWaiting(const std::string& path) {
    m_current = ApiPath(path);
    Progress(true);
}

void RunReport::OnBytesWritten(uint32_t count) {
    m_bytesDone += count;
    Progress(false);
}

// m_bytesComplete grows only by whole finished files, while m_bytesDone also counts the bytes of a
// file still being written.
void RunReport::OnFileDone(const std::string& path, uint64_t size) {
    ++m_filesDone;
    m_bytesComplete += size;
    if (m_options.on_file) m_options.on_file(m_options.user, ApiPath(path).c_str(), size);
}

// In a listing, a folder goes to on_file with size 0 and is counted as neither a file nor bytes. A
// file is counted as done, as if written. Returning false once stop is set ends ListImage's loop.
bool RunReport::Listed(const std::string& path, uint64_t size, bool isFile) {
    m_current = ApiPath(path);
    if (m_options.on_file) m_options.on_file(m_options.user, m_current.c_str(), size);
    if (!isFile) return stop.load() == 0;
    ++m_filesDone;
    m_bytesDone += size;
    m_bytesComplete += size;
    Progress(true);
    return stop.load() == 0;
}

// An Image problem with no place falls back to the source's name. An InsideImage problem gets its
// path in '/' form and a message that begins with the source's name. An Output problem passes
// through unchanged.
void RunReport::OnProblem(const ExtractProblem& problem) {
    std::string what = ExtractResultMessage(problem.cause);
    if (!problem.detail.empty()) what += ": " + problem.detail;
    const int status = ExitStatusOf(problem.cause);
    switch (problem.place) {
    case ProblemPlace::Image:
        return Problem(status, problem.where.empty() ? m_source : problem.where, what, problem.systemError);
    case ProblemPlace::InsideImage:
        return Problem(status, ApiPath(problem.where),
                       Printable(m_source) + ": " + ProblemLine(problem.where, what, problem.systemError));
    case ProblemPlace::Output: return Problem(status, problem.where, what, problem.systemError);
    }
}

void RunReport::OnCopyProblem(DiscCopyResult cause, const std::string& where, const std::string& what, int systemError) {
    Problem(ExitStatusOf(cause), where, what, systemError);
}

void RunReport::Problem(int status, const std::string& where, const std::string& what, int systemError) {
    Problem(status, where, ProblemLine(where, what, systemError));
}

// With no on_problem set, the problem is dropped. An empty path is passed as a null pointer, and
// both pointers point into strings that this call keeps alive only until the callback returns.
void RunReport::Problem(int status, const std::string& path, const std::string& message) {
    if (!m_options.on_problem) return;
    mgi_problem problem{};
    problem.status = status;
    problem.path = path.empty() ? nullptr : path.c_str();
    problem.message = message.c_str();
    m_options.on_problem(m_options.user, &problem);
}
