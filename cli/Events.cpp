/*
 * Writes the --json events, one JSON object a line on standard output. Each method builds an
 * ordered object whose first field is "type", and Emit turns it into one line: the dump turns
 * bytes that are not UTF-8 into U+FFFD and leaves other text as UTF-8, the remaining control
 * characters are escaped, and standard output is flushed after every line. The object keeps one
 * flag, whether Start was called; main reads it through started() to send a start event before the
 * result when none was sent.
 */
#include "Events.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "Console.h"

namespace {

using json = nlohmann::ordered_json;

// Sent as the "schema" field of the start event.
constexpr int kSchema = 1;

// Every control character escaped: the library escapes those below U+0020; DEL and the C1
// controls (U+0080 to U+009F, "\xC2\x80" to "\xC2\x9F" in UTF-8) are escaped here. Outside
// strings a line holds none of these bytes.
std::string EscapeRemainingControls(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        // At the end of the line, next is 0, so a lone 0xC2 byte is copied as it is.
        const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
        char escaped[8];
        if (c == 0x7F) {
            out += "\\u007f";
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", next);
            out += escaped;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Emit(const json& event) {
    // Bytes that are no UTF-8 (a name from a file system that is not) become U+FFFD.
    const std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace);
    Write(Stream::Out, EscapeRemainingControls(line) + "\n");
    std::fflush(stdout);
}

// A null path becomes JSON null.
json PathOrNull(const char* path) { return path ? json(path) : json(nullptr); }

}  // namespace

const char* KindName(mgi_source_kind kind) {
    switch (kind) {
    case MGI_SOURCE_GOG: return "gog";
    case MGI_SOURCE_STEAM: return "steam";
    case MGI_SOURCE_DISC: return "disc";
    case MGI_SOURCE_INSTALLER: return "installer";
    }
    // Reached only for a value outside the enum's four cases.
    return "unknown";
}

void Events::Start(const std::string& mode, const std::string& source, const std::string& output) {
    m_started = true;
    Emit({{"type", "start"}, {"schema", kSchema}, {"version", mgi_version()}, {"mode", mode},
          {"source", source.empty() ? json(nullptr) : json(source)}, {"output", output}});
}

void Events::Source(mgi_source_kind kind, const std::string& path) {
    Emit({{"type", "source"}, {"kind", KindName(kind)}, {"path", path}});
}

void Events::Plan(uint64_t bytesTotal, uint32_t filesTotal) {
    Emit({{"type", "plan"}, {"bytes_total", bytesTotal}, {"files_total", filesTotal}});
}

void Events::Progress(const mgi_progress& progress) {
    Emit({{"type", "progress"}, {"bytes_done", progress.bytes_done}, {"bytes_total", progress.bytes_total},
          {"files_done", progress.files_done}, {"files_total", progress.files_total}, {"path", progress.path}});
}

void Events::File(const std::string& path, uint64_t bytes) { Emit({{"type", "file"}, {"path", path}, {"bytes", bytes}}); }

void Events::Problem(int status, const char* path, const std::string& message) {
    Emit({{"type", "problem"}, {"status", status}, {"path", PathOrNull(path)}, {"message", message}});
}

void Events::Result(int status, uint64_t bytesDone, uint32_t filesDone) {
    // The message is the library's text for the status, not the run's own wording.
    Emit({{"type", "result"}, {"status", status}, {"message", mgi_status_text(status)}, {"bytes_done", bytesDone},
          {"files_done", filesDone}});
}
