// A source of bytes that can only be decoded forward from its start (an ECM file, an
// archive's member) read at positions: its first MiB are kept (where a disc keeps its
// volume descriptors and folders) and the last block decoded; a read further on decodes
// forward to it, and a read further back decodes again from the start, a bounded number of
// times. Its check (a CRC, a trailing EDC) is known only once its last byte is decoded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ByteSource.h"

// One pass over the decoded bytes.
class ForwardReader {
public:
    virtual ~ForwardReader() = default;
    // Decodes up to `size` of the bytes that follow; fewer only at the end or on a fault.
    virtual size_t Read(unsigned char* out, size_t size) = 0;
    // Why the stream cannot go on, or why its check failed at its end; "" when it is sound.
    virtual std::string Fault() const = 0;
};

class StreamSource : public ByteSource {
public:
    // Starts a new pass; null with `why` set when it cannot.
    using Opener = std::function<std::unique_ptr<ForwardReader>(std::string& why)>;

    // `size`: the decoded size, UINT64_MAX when unknown. `name` names it in messages.
    StreamSource(Opener open, uint64_t size, std::string name);

    size_t ReadAt(uint64_t position, void* buffer, size_t size) override;
    std::string Fault() override { return m_fault; }
    uint64_t Size() override { return m_size; }
    bool ReadsInOrder() override { return true; }
    bool ChecksAtEnd() override { return true; }
    // Decodes what is left and says why the stream fails its check, or ends before its size.
    std::string CheckWhole() override;

    // How often the stream was decoded again from its start, for tests.
    int Restarts() const { return m_restarts; }

    // The most passes a source may take after its first.
    static constexpr int kMostRestarts = 16;

private:
    bool Restart();
    bool NextBlock();

    const Opener m_open;
    const uint64_t m_size;
    const std::string m_name;
    std::unique_ptr<ForwardReader> m_reader;
    std::vector<unsigned char> m_head;    // the first bytes
    std::vector<unsigned char> m_window;  // the last block: [m_windowStart, m_windowEnd)
    uint64_t m_windowStart = 0, m_windowEnd = 0;
    bool m_ended = false;  // the pass has reached the stream's end
    std::string m_verdict;  // once it has: why the stream fails, or ""
    int m_restarts = -1;
    std::string m_fault;  // why the last read stopped short
};
