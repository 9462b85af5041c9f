// The ISO 9660 tree walk (ECMA-119).
//
// Format, as far as this reader goes: logical blocks of 2048 bytes; the primary volume
// descriptor in block 16 (type 1, identifier "CD001") holds the root's directory record
// at offset 156. A directory is an extent of `data length` bytes filled with directory
// records; a record never crosses a block boundary and a zero length byte ends the
// records of its block only (the directory continues in the next block until its data
// length is used up). Only little-endian halves of both-endian numbers are read.
//
// The walk is depth first in record order. Each open directory keeps its current block
// on a stack. Nothing read from the image is trusted: records are checked against their
// block, identifiers against their record, extents against the 32-bit address space,
// folders against the blocks already walked (loops and shared subtrees) and the depth
// bound, and names against what is safe to create. A fault is reported and skipped; the
// walk goes on with the rest.
#include "TreeWalk.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include "OutputName.h"
#include "disc/LittleEndian.h"
#include "text/Utf8.h"

void TreeWalk::Report(ExtractResult cause, ProblemPlace place, const std::string& where, int systemError,
                      const std::string& detail) {
    if (m_result == ExtractOk) m_result = cause;
    if (m_options.observer) m_options.observer->OnProblem({cause, place, where, systemError, detail});
}

void TreeWalk::NoteTruncation(bool file) {
    if (m_result == ExtractOk) m_result = ExtractImageTruncated;
    m_truncated = true;
    if (file) ++m_filesCut;
}

void TreeWalk::ReportTruncation() {
    const uint64_t holds = m_reader.Size();
    std::string detail = holds == FileReader::kUnknownSize ? std::string() : "it holds " + std::to_string(holds) + " bytes of data, ";
    detail += "its folders and files need " + std::to_string(m_needed) + "; " + std::to_string(m_filesCut) +
              (m_filesCut == 1 ? " file was" : " files were") + " not imported";
    Report(ExtractImageTruncated, ProblemPlace::Image, "", 0, detail);
}

std::string TreeWalk::ImagePath(const std::string& identifier) const {
    std::string path = m_filterPath.size() > 2 ? m_filterPath.substr(2) + "/" : std::string();
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path + identifier;
}

// Marks a folder's blocks as walked; false when any of them was walked already. The
// walked ranges never overlap, so only the range starting last before `end` can.
bool TreeWalk::ClaimBlocks(uint32_t extent, uint32_t length) {
    const uint64_t first = extent;
    const uint64_t end = first + (uint64_t{length} + kBlockSize - 1) / kBlockSize;
    auto next = m_walked.lower_bound(end);
    if (next != m_walked.begin() && std::prev(next)->second > first) return false;
    m_walked.emplace_hint(next, first, end);
    return true;
}

bool TreeWalk::FitsBudget(uint64_t size, const std::string& imagePath) {
    if (m_spent + size <= m_budget) {
        m_spent += size;
        return true;
    }
    Report(ExtractOverBudget, ProblemPlace::InsideImage, imagePath, 0,
           std::to_string(m_spent) + " bytes of files so far, from an image of " + std::to_string(m_imageSize) +
               " bytes: what is left is skipped");
    m_ended = true;
    return false;
}

void TreeWalk::PushDirectory(uint32_t extent, uint32_t length, size_t parentFilterPathLength,
                             size_t parentOutputPathLength) {
    m_stack.emplace_back();
    Directory& directory = m_stack.back();
    directory.start = extent * kBlockSize;
    directory.length = length;
    directory.parentFilterPathLength = parentFilterPathLength;
    directory.parentOutputPathLength = parentOutputPathLength;
}

void TreeWalk::PopDirectory() {
    // The parent's paths are the child's, cut where the child's name began.
    m_filterPath.resize(m_stack.back().parentFilterPathLength);
    m_outputPath.resize(m_stack.back().parentOutputPathLength);
    m_stack.pop_back();
}

ExtractResult TreeWalk::Run(const unsigned char* rootRecord) {
    const uint32_t extent = LittleEndian32(rootRecord + kRecordExtent);
    const uint32_t length = LittleEndian32(rootRecord + kRecordDataLength);
    // Every directory holds at least its "." and ".." records.
    if (length == 0 || uint64_t{extent} * kBlockSize + length > kAddressSpace) {
        Report(ExtractMalformedRecord, ProblemPlace::InsideImage, "/");
        return m_result;
    }
    OutputFolder root;
    if (!m_options.listOnly && !m_options.testOnly) {
        const int error = root.Open(m_options.outputRoot);
        if (error != 0) {  // the output folder's fault: no image leads here (nor to the fuzzers)
            Report(ExtractOutputFailed, ProblemPlace::Output, m_options.outputRoot, error);
            return m_result;
        }
    }
    ClaimBlocks(extent, length);
    m_needed = uint64_t{extent} * kBlockSize + length;
    if (m_options.testOnly) m_reader.CheckSectors(&m_sectors);
    PushDirectory(extent, length, m_filterPath.size(), m_outputPath.size());
    m_stack.back().folder = std::make_shared<const OutputFolder>(std::move(root));
    while (!m_stack.empty() && !m_ended) {
        if (StopAsked()) {  // the caller's Stop, never the image's doing
            m_ended = true;
            Report(ExtractStopped, ProblemPlace::Image, "");
            break;
        }
        Record record;
        if (m_pending) {
            record = std::move(*m_pending);
            m_pending.reset();
        } else if (!NextRecord(m_stack.back(), record)) {
            PopDirectory();
            continue;
        }
        GatherSections(record);
        VisitRecord(record);
    }
    if (!m_waiting.empty()) WriteWaitingFiles();
    FinishBackgroundFile();
    if (m_truncated) ReportTruncation();
    if (m_options.testOnly) m_reader.CheckSectors(nullptr);
    if (m_options.stats) {
        m_options.stats->sectorsChecked = m_sectors.checked;
        m_options.stats->sectorsWithoutCodes = m_sectors.withoutCodes;
        m_options.stats->rangeComparisons = m_rangeComparisons;
    }
    return m_result;
}

bool TreeWalk::LoadNextBlock(Directory& directory) {
    if (directory.truncated || directory.nextBlock >= directory.length) return false;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, directory.length - directory.nextBlock));
    const uint32_t offset = static_cast<uint32_t>(directory.start + directory.nextBlock);
    directory.blockBytes = m_reader.Read(offset, want, directory.block.data());
    directory.position = 0;
    directory.nextBlock += kBlockSize;
    if (directory.blockBytes < want) {
        directory.truncated = true;
        NoteTruncation(false);
    }
    return directory.blockBytes > 0;
}

// Takes the next well-formed record of `directory`; false when it has no more.
bool TreeWalk::NextRecord(Directory& directory, Record& record) {
    for (;;) {
        if (directory.position >= directory.blockBytes && !LoadNextBlock(directory)) return false;
        const unsigned char* p = directory.block.data() + directory.position;
        const uint32_t room = directory.blockBytes - directory.position;
        const uint32_t length = p[kRecordLength];
        if (length == 0) {  // the rest of this block is padding
            directory.position = directory.blockBytes;
            continue;
        }
        if (length < kMinRecordLength || length > room) {
            // The record does not fit its block: nothing after it in the block can be trusted.
            if (!directory.truncated) Report(ExtractMalformedRecord, ProblemPlace::InsideImage, ImagePath(""));
            directory.position = directory.blockBytes;
            continue;
        }
        directory.position += length;
        const uint32_t idLength = p[kRecordIdLength];
        if (idLength == 0 || kRecordId + idLength > length) {
            Report(ExtractMalformedRecord, ProblemPlace::InsideImage, ImagePath(""));
            continue;
        }
        // A first byte below 0x20 marks "." (0x00) and ".." (0x01); a record starting with
        // another control byte is passed over too.
        if (p[kRecordId] < 0x20) continue;
        record.identifier.assign(reinterpret_cast<const char*>(p + kRecordId), idLength);
        record.extent = LittleEndian32(p + kRecordExtent);
        record.dataLength = LittleEndian32(p + kRecordDataLength);
        record.isDirectory = (p[kRecordFlags] & kFlagDirectory) != 0;
        record.multiExtent = (p[kRecordFlags] & kFlagMultiExtent) != 0;
        record.recorded = RecordedTime(p + kRecordDate);
        return true;
    }
}

void TreeWalk::VisitRecord(const Record& record) {
    // The filter sees every path as recorded; only what it accepts is checked further.
    if (!m_filter(m_filterPath + '\\' + record.identifier)) return;
    const std::string utf8 = NameAsUtf8(record.identifier, m_options.decodeName);
    const std::string name = record.isDirectory ? utf8 : OutputFileName(utf8);
    if (!IsSafeName(name) || IsTemporaryName(name)) {
        Report(ExtractUnsafeName, ProblemPlace::InsideImage, ImagePath(record.identifier));
        return;
    }
    // Two records that come to one name, as Windows compares names: the first one stays.
    if (!m_stack.back().names.insert(FoldCaseUtf8(name)).second) {
        Report(ExtractNameCollision, ProblemPlace::InsideImage, ImagePath(record.identifier));
        return;
    }
    if (record.brokenChain) {  // its sections read so far are not written as the file
        Report(ExtractMalformedRecord, ProblemPlace::InsideImage, ImagePath(record.identifier));
        return;
    }
    for (const Section& section : record.sections) {
        // An empty file reads nothing: whatever extent it names does not matter.
        if (section.length == 0 && !record.isDirectory) continue;
        if (uint64_t{section.extent} * kBlockSize + section.length > kAddressSpace) {
            Report(ExtractMalformedRecord, ProblemPlace::InsideImage, ImagePath(record.identifier));
            return;
        }
        m_needed = std::max(m_needed, uint64_t{section.extent} * kBlockSize + section.length);
    }
    if (record.isDirectory) {
        EnterDirectory(record, name);
    } else {
        ExtractFile(record, name);
    }
}

void TreeWalk::EnterDirectory(const Record& record, const std::string& name) {
    const std::string imagePath = ImagePath(record.identifier);
    // Before anything else: a folder that lies past the end of the image is no folder.
    if (record.dataLength == 0 || (m_imageSize != FileReader::kUnknownSize &&
                                   uint64_t{record.extent} * kBlockSize >= m_imageSize)) {
        Report(ExtractMalformedRecord, ProblemPlace::InsideImage, imagePath);
        return;
    }
    if (static_cast<int>(m_stack.size()) >= kMaxDirectoryDepth) {
        Report(ExtractTooDeep, ProblemPlace::InsideImage, imagePath);
        return;
    }
    if (!ClaimBlocks(record.extent, record.dataLength)) {
        Report(ExtractDirectoryLoop, ProblemPlace::InsideImage, imagePath);
        return;
    }
    OutputFolder folder;
    if (!m_options.listOnly && !m_options.testOnly) {
        const OutputFolder& parent = *m_stack.back().folder;
        const int error = parent.OpenSubfolder(name, folder);
        if (error != 0) {
            // A link where a folder goes is refused, whatever it points at. The output
            // folder's fault: no image leads here.
            Report(ExtractOutputFailed, ProblemPlace::Output, parent.PathOf(name), error == ELOOP ? 0 : error,
                   error == ELOOP ? "is a symbolic link" : "");
            m_ended = IsOutputFull(error);
            return;
        }
    }
    const size_t filterLength = m_filterPath.size();
    const size_t outputLength = m_outputPath.size();
    m_filterPath += '\\' + record.identifier;
    m_outputPath += (m_outputPath.empty() ? "" : std::string(1, kPathSeparator)) + name;
    if (m_options.observer) m_options.observer->OnDirectory(m_outputPath);
    PushDirectory(record.extent, record.dataLength, filterLength, outputLength);
    m_stack.back().folder = std::make_shared<const OutputFolder>(std::move(folder));
}

// A file's record starts a chain when it is flagged multi-extent: the next records of the
// same name are its further sections, up to one that is not flagged. A chain that breaks
// (another name, a folder, the folder's end) marks the file; the record that broke it is
// walked next as itself.
void TreeWalk::GatherSections(Record& record) {
    record.sections = {{record.extent, record.dataLength}};
    if (record.isDirectory) return;
    for (bool more = record.multiExtent; more;) {
        Record next;
        if (!NextRecord(m_stack.back(), next)) {
            record.brokenChain = true;
            return;
        }
        if (next.isDirectory || next.identifier != record.identifier) {
            record.brokenChain = true;
            m_pending = std::move(next);
            return;
        }
        record.sections.push_back({next.extent, next.dataLength});
        more = next.multiExtent;
    }
}

