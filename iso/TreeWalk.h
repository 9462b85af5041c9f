// The walk of an ISO 9660 tree: folders depth first in record order, each file written,
// tested or listed as it is met (or gathered, for a reader that only reads forward), one
// large file at a time on a helper thread.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BackgroundJob.h"
#include "DirectoryRecord.h"
#include "FileSystem.h"
#include "FileWrite.h"
#include "IsoExtract.h"
#include "disc/Disc.h"

// One directory being walked: its extent and the block its next record lies in.
struct Directory {
    uint32_t start = 0;       // user-data offset of the extent
    uint32_t length = 0;      // data length
    uint64_t nextBlock = 0;   // offset, inside the extent, of the block to load next
    std::array<unsigned char, kBlockSize> block{};
    uint32_t blockBytes = 0;  // bytes of `block` that the image delivered
    uint32_t position = 0;    // next record inside `block`
    bool truncated = false;   // the image ended inside this directory
    size_t parentFilterPathLength = 0;  // where to cut the paths when this directory ends
    size_t parentOutputPathLength = 0;
    // Open while it is walked (not when only listing), and while files in it wait.
    std::shared_ptr<const OutputFolder> folder = std::make_shared<OutputFolder>();
    std::set<std::string> names;        // the names taken inside, case folded
};

class TreeWalk {
public:
    TreeWalk(FileReader& reader, ExtractFilter& filter, const ExtractOptions& options)
        : m_reader(reader), m_filter(filter), m_options(options), m_imageSize(reader.Size()),
          m_budget(OutputBudget(m_imageSize)),
          m_helperAllowed(!options.listOnly && !options.testOnly && ThreadsToUse(options.threads) >= 2),
          m_holdFiles(!options.listOnly && !options.testOnly && reader.ChecksAtEnd()) {}

    ExtractResult Run(const unsigned char* rootRecord);
    // Files read from a stream whose check comes at its end wait under their temporary
    // names: renamed once the check has passed (`sound`), else removed. The walk's result,
    // a rename that failed included.
    ExtractResult SettleHeldFiles(bool sound);

private:
    void Report(ExtractResult cause, ProblemPlace place, const std::string& where, int systemError = 0,
                const std::string& detail = {});
    void NoteTruncation(bool file);
    // Names a file whose data cannot all be read, with the cause: the image's end, a
    // damaged sector, or a sector outside the data tracks.
    void ReportUnread(const std::string& imagePath, const WriteOutcome& outcome);
    bool StopAsked() const { return m_options.stop && m_options.stop->load() != 0; }
    void ReportTruncation();
    bool LoadNextBlock(Directory& directory);
    bool NextRecord(Directory& directory, Record& record);
    void VisitRecord(const Record& record);
    void EnterDirectory(const Record& record, const std::string& name);
    void ExtractFile(const Record& record, const std::string& name);
    // A file's data read now, into `folder` (or only read, in test mode).
    void WriteFile(const Record& record, const std::string& name, const std::shared_ptr<const OutputFolder>& folder,
                   const std::string& relative, const std::string& imagePath);
    void WriteWaitingFiles();
    // Hands a file whose data the kernel can copy to the helper thread, when it is free.
    bool WriteInBackground(const Record& record, const std::string& name, const std::shared_ptr<const OutputFolder>& folder,
                           const std::string& relative, const std::string& imagePath);
    // Waits for the helper's file and notes its outcome (reading the file instead, where
    // the kernel would not copy it all).
    void FinishBackgroundFile();
    void NoteWritten(const WriteOutcome& outcome, const std::shared_ptr<const OutputFolder>& folder, const std::string& name,
                     const Record& record,
                     const std::string& relative,
                     const std::string& imagePath);
    void GatherSections(Record& record);
    bool ClaimBlocks(uint32_t extent, uint32_t length);
    bool FitsBudget(uint64_t size, const std::string& imagePath);
    void TestFile(const Record& record, const std::string& relative, const std::string& imagePath);
    std::string ImagePath(const std::string& identifier) const;
    void PushDirectory(uint32_t extent, uint32_t length, size_t parentFilterPathLength, size_t parentOutputPathLength);
    void PopDirectory();

    FileReader& m_reader;
    ExtractFilter& m_filter;
    const ExtractOptions& m_options;
    ExtractResult m_result = ExtractOk;
    std::vector<Directory> m_stack;
    // The folders' block ranges walked so far, start to end, ordered: an overlap test
    // costs O(log n), whatever the ranges claimed.
    struct CountingLess {
        uint64_t* comparisons;
        bool operator()(uint64_t a, uint64_t b) const {
            ++*comparisons;
            return a < b;
        }
    };
    uint64_t m_rangeComparisons = 0;
    std::map<uint64_t, uint64_t, CountingLess> m_walked{CountingLess{&m_rangeComparisons}};
    uint64_t m_imageSize;
    uint64_t m_budget;
    uint64_t m_spent = 0;  // bytes written (or read, in test mode) for files
    SectorCheck m_sectors;
    std::optional<Record> m_pending;  // a record read past a broken multi-extent chain
    std::vector<unsigned char> m_copyBuffer;
    // A reader that only reads forward cheaply (an installer's image, decompressed as it is
    // read) gets the files' data in the order the disc holds it: the walk gathers the
    // files, and they are read once it is done, or once this many wait.
    struct WaitingFile {
        Record record;
        std::string name, relative, imagePath;
        std::shared_ptr<const OutputFolder> folder;
    };
    std::vector<WaitingFile> m_waiting;
    size_t m_waitingFolders = 0;  // distinct folders held open by waiting files
    // With a second core, a helper thread writes one file (its data copied by the kernel)
    // while the walk writes the next: the kernel's copy takes a core's time.
    struct BackgroundFile {
        Record record;
        std::string name, relative, imagePath;
        std::shared_ptr<const OutputFolder> folder;
        std::vector<FileSpan> spans;
        WriteOutcome outcome{ExtractOk, 0};
    };
    bool m_helperAllowed = false;
    // Whether complete files wait for the stream's check at its end (SettleHeldFiles).
    bool m_holdFiles = false;
    struct HeldFile {
        std::shared_ptr<const OutputFolder> folder;
        std::string name, relative;
        uint64_t size;
    };
    std::vector<HeldFile> m_held;
    std::optional<BackgroundFile> m_background;  // the helper's file, until noted
    std::atomic<uint64_t> m_backgroundCopied{0};  // of its bytes, so far
    BackgroundJob m_helper;                      // last: it ends before what its job reads
    std::string m_filterPath = ".";  // the filter's view of the current directory
    std::string m_outputPath;        // the same, relative to the output root
    bool m_ended = false;            // the output is full, or a stop was asked for
    bool m_outputFull = false;       // a write failed for want of room (both threads may meet it)
    // An image that ends early is reported once, at the end, with what it lacks.
    bool m_truncated = false;
    uint32_t m_filesCut = 0;
    uint64_t m_needed = 0;  // the end of the furthest extent that the walk wanted
};
