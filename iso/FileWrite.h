// Writing a file's data: read from the image and written, or copied by the kernel where
// the image holds it as it is, always under a temporary name until complete.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "DirectoryRecord.h"
#include "FileSystem.h"
#include "IsoExtract.h"
#include "disc/FileReader.h"

struct WriteOutcome {
    ExtractResult cause;
    int systemError;
    std::string damage = {};  // which sector a file's data cannot come from, and why
    bool unfinished = false;  // the kernel would not copy it all: nothing is left of it, to be read instead
};

// Between looks at a stop request, and progress.
constexpr uint32_t kLargestCopy = 8 << 20;


// What a read that stopped short of a file's data means for the file.
WriteOutcome UnreadableOutcome(FileReader& reader);

// Reads the sections' bytes, in order, and writes them to `output` (none in test mode).
WriteOutcome CopySections(FileReader& reader, const std::vector<Section>& sections, FILE* output,
                          const ExtractOptions& options, std::vector<unsigned char>& scratch);

// Copies the sections' bytes, in order, into the file `name` of `folder`. Without `commit`
// the complete file stays under its temporary name, for the caller to commit or discard.
WriteOutcome WriteSections(FileReader& reader, const std::vector<Section>& sections, const OutputFolder& folder,
                           const std::string& name, int64_t recorded, const ExtractOptions& options,
                           std::vector<unsigned char>& scratch, bool commit = true);

// Copies spans of plain files into the file `name` of `folder`, in the kernel alone: it
// touches no reader, so it may run on a thread of its own. What the kernel will not copy
// leaves the file unfinished. `copied` counts the bytes as they go, for the walk to tell
// while it waits.
WriteOutcome WriteSpans(const std::vector<FileSpan>& spans, const OutputFolder& folder, const std::string& name,
                        int64_t recorded, const ExtractOptions& options, std::atomic<uint64_t>& copied);
