// The walk's files: written now, gathered to be read in the disc's order, handed to the
// helper thread, or read whole and checked (test mode); each outcome noted once.
#include "TreeWalk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

void TreeWalk::ExtractFile(const Record& record, const std::string& name) {
    const std::string relative = m_outputPath.empty() ? name : m_outputPath + kPathSeparator + name;
    const std::string imagePath = ImagePath(record.identifier);
    if (m_options.listOnly) {
        const uint64_t size = FileSize(record);
        if (m_options.observer) m_options.observer->OnFile(relative, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)));
        for (const Section& section : record.sections) {
            // Each file's last byte is read to tell whether it is there; a stream that only
            // reads forward cheaply (an installer's) is told by its size, not decoded twice.
            const uint64_t end = uint64_t{section.extent} * kBlockSize + section.length;
            if (m_reader.ReadsInOrder()) {
                if (end > m_imageSize) {
                    ReportUnread(imagePath, {ExtractImageTruncated, 0, {}});
                    break;
                }
                continue;
            }
            unsigned char last;
            if (section.length > 0 && m_reader.Read(section.extent * kBlockSize + section.length - 1, 1, &last) != 1) {
                ReportUnread(imagePath, UnreadableOutcome(m_reader));
                break;
            }
        }
        return;
    }
    const std::shared_ptr<const OutputFolder>& folder = m_stack.back().folder;
    if (!m_reader.ReadsInOrder()) return WriteFile(record, name, folder, relative, imagePath);
    constexpr size_t kMostWaiting = 4096, kMostWaitingFolders = 64;
    if (m_waiting.empty() || m_waiting.back().folder != folder) ++m_waitingFolders;
    m_waiting.push_back({record, name, relative, imagePath, folder});
    if (m_waiting.size() >= kMostWaiting || m_waitingFolders >= kMostWaitingFolders) WriteWaitingFiles();
}

// The files gathered, read in the order of their data on the disc.
void TreeWalk::WriteWaitingFiles() {
    std::stable_sort(m_waiting.begin(), m_waiting.end(), [](const WaitingFile& a, const WaitingFile& b) {
        return a.record.sections.front().extent < b.record.sections.front().extent;
    });
    for (const WaitingFile& file : m_waiting) {
        if (m_ended) break;
        if (StopAsked()) {  // the caller's Stop, never the image's doing
            m_ended = true;
            Report(ExtractStopped, ProblemPlace::Image, "");
            break;
        }
        WriteFile(file.record, file.name, file.folder, file.relative, file.imagePath);
    }
    m_waiting.clear();
    m_waitingFolders = 0;
}

void TreeWalk::WriteFile(const Record& record, const std::string& name, const std::shared_ptr<const OutputFolder>& folder,
                         const std::string& relative, const std::string& imagePath) {
    const uint64_t size = FileSize(record);
    if (m_options.observer) m_options.observer->OnFile(relative, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)));
    if (!FitsBudget(size, imagePath)) return;
    if (m_options.testOnly) return TestFile(record, relative, imagePath);
    if (WriteInBackground(record, name, folder, relative, imagePath)) return;
    NoteWritten(WriteSections(m_reader, record.sections, *folder, name, record.recorded, m_options, m_copyBuffer, !m_holdFiles),
                folder, name, record, relative, imagePath);
    if (m_background && !m_helper.Busy()) FinishBackgroundFile();  // a full disk there ends the walk soon
}

bool TreeWalk::WriteInBackground(const Record& record, const std::string& name, const std::shared_ptr<const OutputFolder>& folder,
                                 const std::string& relative, const std::string& imagePath) {
    // A file this large whose bytes are all in the image takes an image past the fuzz
    // inputs' limit (64 KiB for the walk): the helper's path is the suites'.
    constexpr uint64_t kWorthHandingOver = 256 * 1024;
    if (!m_helperAllowed || FileSize(record) < kWorthHandingOver || m_helper.Busy()) return false;
    std::vector<FileSpan> spans;
    for (const Section& section : record.sections) {
        const FileSpan span = m_reader.SpanInFile(section.extent * kBlockSize, section.length);
        if (span.descriptor < 0 || span.size != section.length) return false;
        spans.push_back(span);
    }
    FinishBackgroundFile();
    m_background = BackgroundFile{record, name, relative, imagePath, folder, std::move(spans)};
    m_backgroundCopied = 0;
    m_helper.Start([this] {
        BackgroundFile& file = *m_background;
        file.outcome = WriteSpans(file.spans, *file.folder, file.name, file.record.recorded, m_options, m_backgroundCopied);
    });
    return true;
}

void TreeWalk::FinishBackgroundFile() {
    if (!m_background) return;
    // The observer hears from the walk's thread alone; it is told the walk still works
    // (so that a stop can be asked for) while the helper writes a large file.
    uint64_t told = 0;  // of the helper's bytes
    const std::string& path = m_background->relative;
    const auto tell = [&] {  // true when there were bytes to tell
        const uint64_t copied = m_backgroundCopied.load();
        if (!m_options.observer || told >= copied) return false;
        m_options.observer->OnWaiting(path);
        for (; told < copied; told += kLargestCopy)
            m_options.observer->OnBytesWritten(static_cast<uint32_t>(std::min<uint64_t>(copied - told, kLargestCopy)));
        told = copied;
        return true;
    };
    while (!m_helper.WaitFor(std::chrono::milliseconds(50))) {
        if (!tell() && m_options.observer) m_options.observer->OnWaiting(path);
    }
    if (m_background->outcome.cause == ExtractOk && !m_background->outcome.unfinished) tell();
    BackgroundFile file = std::move(*m_background);
    m_background.reset();
    if (file.outcome.cause == ExtractStopped && m_ended) return;  // the walk has said so
    if (file.outcome.unfinished) {
        if (m_ended) return;
        return NoteWritten(WriteSections(m_reader, file.record.sections, *file.folder, file.name, file.record.recorded,
                                         m_options, m_copyBuffer, !m_holdFiles),
                           file.folder, file.name, file.record, file.relative, file.imagePath);
    }
    NoteWritten(file.outcome, file.folder, file.name, file.record, file.relative, file.imagePath);
}

void TreeWalk::NoteWritten(const WriteOutcome& outcome, const std::shared_ptr<const OutputFolder>& folder, const std::string& name,
                           const Record& record, const std::string& relative, const std::string& imagePath) {
    switch (outcome.cause) {
    case ExtractOk:
        if (m_holdFiles) m_held.push_back({folder, name, relative, FileSize(record)});
        else if (m_options.observer) m_options.observer->OnFileDone(relative, FileSize(record));
        break;
    case ExtractImageTruncated:
    case ExtractDamagedSector:
    case ExtractOutsideData: ReportUnread(imagePath, outcome); break;
    case ExtractStopped:
        m_ended = true;
        Report(ExtractStopped, ProblemPlace::Image, "");
        break;
    default:  // the output folder's faults (a full disk, a link in the way): no image leads here
        if (m_outputFull && IsOutputFull(outcome.systemError)) break;  // said once, for the file met first
        Report(outcome.cause, ProblemPlace::Output, folder->PathOf(name), outcome.systemError);
        m_outputFull = IsOutputFull(outcome.systemError);
        m_ended = m_ended || m_outputFull;
    }
}

// Reads the whole file, as an import would, and names the sectors whose codes fail.
void TreeWalk::TestFile(const Record& record, const std::string& relative, const std::string& imagePath) {
    const WriteOutcome outcome = CopySections(m_reader, record.sections, nullptr, m_options, m_copyBuffer);
    if (outcome.cause == ExtractStopped) {
        m_ended = true;
        Report(ExtractStopped, ProblemPlace::Image, "");
        return;
    }
    if (outcome.cause != ExtractOk) ReportUnread(imagePath, outcome);
    if (m_sectors.damaged.empty()) {
        if (outcome.cause == ExtractOk && m_options.observer) m_options.observer->OnFileDone(relative, FileSize(record));
        return;
    }
    std::string sectors;
    for (uint32_t sector : m_sectors.damaged) sectors += (sectors.empty() ? "its EDC does not match: sector " : ", ") + std::to_string(sector);
    ReportUnread(imagePath, {ExtractDamagedSector, 0, sectors});
    m_sectors.damaged.clear();
}

void TreeWalk::ReportUnread(const std::string& imagePath, const WriteOutcome& outcome) {
    if (outcome.cause == ExtractImageTruncated) {
        NoteTruncation(true);  // summed up once more at the end, with what the image holds
        Report(ExtractImageTruncated, ProblemPlace::InsideImage, imagePath, 0, "its data runs past the image's end");
        return;
    }
    Report(outcome.cause, ProblemPlace::InsideImage, imagePath, 0, outcome.damage);
}

ExtractResult TreeWalk::SettleHeldFiles(bool sound) {
    for (const HeldFile& file : m_held) {
        if (!sound) {  // an archive's or ECM file's own check failed: the suites' case (no fuzz target walks those)
            file.folder->Discard(file.name);
            continue;
        }
        const int error = file.folder->Commit(file.name);
        if (error != 0) {  // the output folder's fault: no image leads here
            file.folder->Discard(file.name);
            Report(ExtractOutputFailed, ProblemPlace::Output, file.folder->PathOf(file.name), error);
        } else if (m_options.observer) {
            m_options.observer->OnFileDone(file.relative, file.size);
        }
    }
    m_held.clear();
    return m_result;
}
