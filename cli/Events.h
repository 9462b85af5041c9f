// marrowgate-import --json: one JSON object a line on standard output, each flushed as it
// is written, and nothing else there. The schema is events.schema.json beside this file;
// its field set only grows.
#pragma once

#include <cstdint>
#include <string>

#include "marrowgate/import.h"

class Events {
public:
    // `mode`: "import", "test", "list" or "detect"; `source` "" while unknown.
    void Start(const std::string& mode, const std::string& source, const std::string& output);
    void Source(mgi_source_kind kind, const std::string& path);
    void Plan(uint64_t bytesTotal, uint32_t filesTotal);
    void Progress(const mgi_progress& progress);
    void File(const std::string& path, uint64_t bytes);
    void Problem(int status, const char* path, const std::string& message);
    void Result(int status, uint64_t bytesDone, uint32_t filesDone);

    bool started() const { return m_started; }

private:
    bool m_started = false;
};

// The name of a source's kind in events and in --from: "gog", "steam", "disc", "installer".
const char* KindName(mgi_source_kind kind);
