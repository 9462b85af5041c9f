/*
 * Serves reads at any position from a decoder that only runs forward. ReadAt copies from the kept
 * head or the current block, calls NextBlock to decode onward, and calls Restart to begin a new
 * pass when the position lies behind the block. CheckWhole decodes to the end and returns the
 * verdict NextBlock recorded there.
 */
#include "StreamSource.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes below this are kept after their first decoding, so reads there never need a new pass.
constexpr size_t kHeadBytes = 4 << 20;
constexpr size_t kBlockBytes = 1 << 20;

}  // namespace

StreamSource::StreamSource(Opener open, uint64_t size, std::string name)
    : m_open(std::move(open)), m_size(size), m_name(std::move(name)) {}

bool StreamSource::Restart() {
    // m_restarts starts at -1, so the first pass counts as none: with kMostRestarts 16, the
    // eighteenth call fails.
    if (++m_restarts > kMostRestarts) {
        m_fault = "the disc's files are read out of order more often than " + m_name + " can be decoded again (" +
                  std::to_string(kMostRestarts) + " times)";
        return false;
    }
    m_reader.reset();
    std::string why;
    m_reader = m_open(why);
    m_windowStart = m_windowEnd = 0;
    m_window.clear();
    m_ended = false;
    m_verdict.clear();
    if (!m_reader) m_fault = m_name + " cannot be read: " + why;
    return m_reader != nullptr;
}

bool StreamSource::NextBlock() {
    if (m_ended) return false;
    m_window.resize(kBlockBytes);
    const size_t got = m_reader->Read(m_window.data(), m_window.size());
    m_window.resize(got);
    m_windowStart = m_windowEnd;
    m_windowEnd += got;
    // The head grows only while blocks arrive in order at its current end; a later pass decoding
    // the same bytes again adds nothing.
    if (m_windowStart < kHeadBytes && m_head.size() == m_windowStart) {
        const size_t keep = static_cast<size_t>(std::min<uint64_t>(got, kHeadBytes - m_windowStart));
        m_head.insert(m_head.end(), m_window.begin(), m_window.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    // A block shorter than kBlockBytes ends the pass, and a fault from the decoder outranks a
    // short size as the verdict.
    if (got < kBlockBytes) {
        m_ended = true;
        const std::string why = m_reader->Fault();
        if (!why.empty()) {
            m_verdict = why;
        } else if (m_size != UINT64_MAX && m_windowEnd < m_size) {
            m_verdict = m_name + " ends after " + std::to_string(m_windowEnd) + " of its " + std::to_string(m_size) + " bytes";
        }
    }
    return got > 0;
}

size_t StreamSource::ReadAt(uint64_t position, void* buffer, size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    if (m_size != UINT64_MAX) {
        if (position >= m_size) return 0;
        size = static_cast<size_t>(std::min<uint64_t>(size, m_size - position));
    }
    size_t total = 0;
    m_fault.clear();
    while (total < size) {
        const uint64_t at = position + total;
        if (at < m_head.size()) {
            const size_t take = std::min<size_t>(size - total, m_head.size() - static_cast<size_t>(at));
            std::memcpy(out + total, m_head.data() + at, take);
            total += take;
        } else if (m_reader && at >= m_windowStart && at < m_windowEnd) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(size - total, m_windowEnd - at));
            std::memcpy(out + total, m_window.data() + (at - m_windowStart), take);
            total += take;
        } else if (!m_reader || at < m_windowStart) {
            if (!Restart()) break;
        } else if (m_ended || !NextBlock()) {
            m_fault = m_verdict;  // "" at a sound end
            break;
        }
    }
    return total;
}

std::string StreamSource::CheckWhole() {
    if (!m_reader && !Restart()) return m_fault;
    while (!m_ended) NextBlock();
    return m_verdict;
}
