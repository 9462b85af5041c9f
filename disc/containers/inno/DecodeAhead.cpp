#include "DecodeAhead.h"

#include <algorithm>

DecodeAhead::DecodeAhead(std::unique_ptr<FileStream> stream, uint64_t size, size_t blockBytes, size_t ahead)
    : m_stream(std::move(stream)), m_size(size), m_blockBytes(blockBytes), m_ahead(std::max<size_t>(1, ahead)),
      m_thread(&DecodeAhead::Decode, this) {}

DecodeAhead::~DecodeAhead() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_readyChanged.notify_all();
    m_thread.join();
}

DecodeAhead::Block DecodeAhead::Next(std::vector<unsigned char> spent) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (spent.capacity() > 0) m_spare.push_back(std::move(spent));
    m_readyChanged.wait(lock, [&] { return !m_ready.empty(); });
    Block block = std::move(m_ready.front());
    m_ready.pop_front();
    m_readyChanged.notify_all();
    return block;
}

// Decodes until the file ends or fails; then it waits to be stopped. Every block it hands
// over is full but the last, which is empty or short.
void DecodeAhead::Decode() {
    uint64_t decoded = 0;
    std::string why;  // of the last block
    for (bool more = true; more;) {
        std::vector<unsigned char> bytes;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_readyChanged.wait(lock, [&] { return m_stopping || m_ready.size() < m_ahead; });
            if (m_stopping) return;
            if (!m_spare.empty()) {  // blocks come back only past the first few: fuzz inputs are smaller
                bytes = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        Block block;
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(m_blockBytes, m_size - decoded)));
        const size_t got = bytes.empty() ? 0 : m_stream->Read(bytes.data(), bytes.size(), block.why);
        more = got > 0 && got == bytes.size() && decoded + got < m_size;
        bytes.resize(got);
        decoded += got;
        block.bytes = std::move(bytes);
        block.damaged = m_stream->Checked() && m_stream->Damaged();
        why = block.why;
        std::lock_guard<std::mutex> lock(m_lock);
        m_ready.push_back(std::move(block));
        m_readyChanged.notify_all();
    }
    // A reader that asks again past the end or a fault gets an empty block, and the fault.
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_readyChanged.wait(lock, [&] { return m_stopping || m_ready.empty(); });
        if (m_stopping) return;
        m_ready.push_back(Block{{}, why, false});
        m_readyChanged.notify_all();
    }
}
