/*
 * Writes a file's data to the output. Each chunk is first offered to a kernel copy (CopySpan)
 * where the reader can point at its bytes in a plain file; otherwise the bytes are lent from the
 * reader and written with WritePieces. WriteTemporary wraps any filling in the temporary-name
 * scheme: create, fill, set the time, close, commit, and discard on failure. WriteSections runs
 * CopySections under it. WriteSpans uses the kernel alone and flags the outcome unfinished when
 * the kernel stops.
 */
#include "FileWrite.h"

#include <algorithm>
#include <cerrno>

#include "disc/DataPiece.h"

namespace {

// Copies what it can of the `length` bytes at `offset` to `output` inside the kernel, where
// they lie as they are in a plain file; false in `kernelCopies` once it will not.
uint32_t CopyInKernel(FileReader& reader, uint32_t offset, uint32_t length, FILE* output, bool& kernelCopies, int& error) {
    // The chunk is capped at kLargestCopy so that stop checks and progress come at least every 8
    // MiB.
    const FileSpan span = reader.SpanInFile(offset, std::min(length, kLargestCopy));
    // These bytes are not held as they are in a plain file. Returning 0 with no error sends the
    // caller to the read path, and kernelCopies stays true so the next chunk is offered again.
    if (span.descriptor < 0) return 0;
    const auto copied = static_cast<uint32_t>(CopySpan(output, span, error));
    // Once the kernel copies nothing, the remaining chunks of these sections are only read and
    // written.
    if (copied == 0) kernelCopies = false;
    return copied;
}

// Fills the file `name` of `folder` by `fill`, under its temporary name until it is
// complete (and, with `commit`, renamed then); a file that cannot be completed leaves nothing.
template <typename Fill>
WriteOutcome WriteTemporary(const OutputFolder& folder, const std::string& name, int64_t recorded,
                            const ExtractOptions& options, bool commit, Fill fill) {
    FILE* output = folder.CreateTemporary(name);
    if (!output) return {ExtractOutputFailed, errno};
    WriteOutcome outcome = fill(output);
    // Only a complete file gets the recorded time, and only its close error replaces the outcome;
    // an earlier failure keeps its own cause.
    const bool filled = outcome.cause == ExtractOk && !outcome.unfinished;
    if (filled && options.keepTimes && recorded != kNoTime) SetFileTime(output, recorded);
    if (std::fclose(output) != 0 && filled) outcome = {ExtractOutputFailed, errno};
    // Without `commit`, a complete file stays under its temporary name for the caller.
    if (commit && outcome.cause == ExtractOk && !outcome.unfinished) {
        const int error = folder.Commit(name);
        if (error != 0) outcome = {ExtractOutputFailed, error};
    }
    if (outcome.cause != ExtractOk || outcome.unfinished) folder.Discard(name);
    return outcome;
}

}  // namespace


WriteOutcome UnreadableOutcome(FileReader& reader) {
    const FileReader::Unreadable unreadable = reader.LastUnreadable();
    // The reader recorded no unreadable sector, so the short read is taken as the image ending.
    if (unreadable.sector == FileReader::kNoSector) return {ExtractImageTruncated, 0};
    return {unreadable.outsideData ? ExtractOutsideData : ExtractDamagedSector, 0,
            "sector " + std::to_string(unreadable.sector) + ": " + unreadable.why};
}

WriteOutcome CopySections(FileReader& reader, const std::vector<Section>& sections, FILE* output,
                          const ExtractOptions& options, std::vector<unsigned char>& scratch) {
    std::vector<DataPiece> pieces;
    // With no output (test mode), no kernel copy is tried and the bytes are still read through
    // Lend, so every byte an import would write is checked.
    bool kernelCopies = output != nullptr;
    for (const Section& section : sections) {
        uint32_t offset = section.extent * kBlockSize;
        for (uint32_t remaining = section.length; remaining > 0;) {
            if (options.stop && options.stop->load() != 0) return {ExtractStopped, 0};
            int error = 0;
            uint32_t got = kernelCopies ? CopyInKernel(reader, offset, remaining, output, kernelCopies, error) : 0;
            // The reader is used only when the kernel copied nothing without an error; a copy
            // error goes straight to the checks below.
            if (got == 0 && error == 0) {
                got = reader.Lend(offset, std::min(remaining, kLargestLend), scratch, pieces);
                if (got == 0) return UnreadableOutcome(reader);
                error = output ? WritePieces(output, pieces) : 0;
            }
            // Lent memory the system could not read: a mapped image cut short under us.
            if (error == EFAULT) return {ExtractImageTruncated, 0};
            if (error != 0) return {ExtractOutputFailed, error};
            // Progress is counted the same way whether the kernel copied the chunk or it was read
            // and written.
            if (options.observer) options.observer->OnBytesWritten(got);
            offset += got;
            remaining -= got;
        }
    }
    return {ExtractOk, 0};
}

WriteOutcome WriteSections(FileReader& reader, const std::vector<Section>& sections, const OutputFolder& folder,
                           const std::string& name, int64_t recorded, const ExtractOptions& options,
                           std::vector<unsigned char>& scratch, bool commit) {
    return WriteTemporary(folder, name, recorded, options, commit,
                          [&](FILE* output) { return CopySections(reader, sections, output, options, scratch); });
}

WriteOutcome WriteSpans(const std::vector<FileSpan>& spans, const OutputFolder& folder, const std::string& name,
                        int64_t recorded, const ExtractOptions& options, std::atomic<uint64_t>& copied) {
    return WriteTemporary(folder, name, recorded, options, true, [&](FILE* output) -> WriteOutcome {
        for (const FileSpan& span : spans) {
            for (uint64_t done = 0; done < span.size;) {
                if (options.stop && options.stop->load() != 0) return {ExtractStopped, 0};
                int error = 0;
                const uint64_t got = CopySpan(output, {span.descriptor, span.offset + done, std::min<uint64_t>(span.size - done, kLargestCopy)}, error);
                if (error != 0) return {ExtractOutputFailed, error};
                // The kernel copied nothing, so the file is flagged unfinished. WriteTemporary
                // discards the temporary, and the caller reads the file instead.
                if (got == 0) return {ExtractOk, 0, {}, true};
                done += got;
                // The atomic total lets the walk report progress while this runs on another
                // thread.
                copied += got;
            }
        }
        return {ExtractOk, 0};
    });
}
