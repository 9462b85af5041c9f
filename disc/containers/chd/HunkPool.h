// Decoding a CHD's hunks: one at a time where it is asked for, or ahead of the reader on
// a pool of threads, in batches of neighbouring hunks delivered in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChdFormat.h"
#include "HunkCodec.h"
#include "disc/Disc.h"

// What every decoder of one CHD reads: its file, header and map. The file is read by one
// thread at a time.
struct ChdFile {
    std::shared_ptr<ByteSource> file;
    uint64_t fileSize = 0;
    ChdHeader header;
    std::vector<MapEntry> map;
    bool checked = false;  // the map gives each hunk's CRC-16 (compressed CHDs); uncompressed ones have none
    std::mutex reading;
};

// Decodes hunks; a thread keeps one of its own (the codecs keep state between hunks).
class HunkDecoder {
public:
    explicit HunkDecoder(ChdFile& chd);
    // Decodes hunk `index` into `hunk` (header.hunkBytes); "" or why it cannot be had.
    std::string Decode(uint64_t index, unsigned char* hunk);

private:
    ChdFile& m_chd;
    std::unique_ptr<HunkCodec> m_codecs[4];
    std::string m_bytes;
};

// A batch is the hunks of about this many bytes; each thread has two batches in flight.
constexpr uint32_t kBatchBytes = 256 * 1024;

// Hunks decoded ahead of the reader on `threads` threads: the batch asked for and those
// after it, at most two a thread, so memory stays bounded whatever the CHD's size. A
// batch asked for outside them starts the decoding afresh there. Destroying the pool
// stops its threads after the hunk each is decoding.
class HunkPool {
public:
    struct Batch {
        uint64_t number = UINT64_MAX;
        std::vector<unsigned char> hunks;
        std::vector<std::string> faults;  // each hunk's: "" when it decoded
        enum State { Empty, Working, Done } state = Empty;
    };

    HunkPool(ChdFile& chd, unsigned threads);
    ~HunkPool();
    HunkPool(const HunkPool&) = delete;
    HunkPool& operator=(const HunkPool&) = delete;

    uint32_t HunksPerBatch() const { return m_perBatch; }
    // Batch `number`, decoded: it stays as it is until the next call.
    const Batch& Get(uint64_t number);

private:
    void Work();
    // The next batch of the window a thread may decode, and its slot; false when none.
    bool NextWork(uint64_t& number, Batch*& slot);

    ChdFile& m_chd;
    uint32_t m_perBatch;
    uint64_t m_batches;
    std::vector<Batch> m_slots;  // batch n lives in slot n % size
    uint64_t m_first = 0;        // the window: batches m_first to m_first + m_slots.size() - 1
    std::atomic<bool> m_stopping{false};  // read between hunks without the lock
    std::mutex m_lock;
    std::condition_variable m_workToDo, m_batchDone;
    std::vector<std::thread> m_threads;
};
