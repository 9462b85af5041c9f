// An installer's file decompressed on a thread of its own, a few blocks ahead of the
// reader, so that decoding and what the reader does with the bytes (checking, writing)
// overlap.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StoredFile.h"

class DecodeAhead {
public:
    struct Block {
        std::vector<unsigned char> bytes;  // empty: the file ended, or `why` it cannot go on
        std::string why;
        bool damaged = false;  // the stream's digests, once its last byte is read, did not match
    };

    // Reads `stream`, `size` bytes in all, in blocks of `blockBytes`, at most `ahead` of them
    // waiting for the reader.
    DecodeAhead(std::unique_ptr<FileStream> stream, uint64_t size, size_t blockBytes, size_t ahead);
    // Stops the thread after the block it is decoding.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The next block, once decoded. `spent`, the reader's last block, is decoded into again.
    Block Next(std::vector<unsigned char> spent);

private:
    void Decode();

    std::unique_ptr<FileStream> m_stream;  // the thread's alone
    const uint64_t m_size;
    const size_t m_blockBytes, m_ahead;
    std::deque<Block> m_ready;
    std::vector<std::vector<unsigned char>> m_spare;
    bool m_stopping = false;
    std::mutex m_lock;
    std::condition_variable m_readyChanged;
    std::thread m_thread;  // last: it starts once the rest is ready
};
