#include "HunkPool.h"

#include <algorithm>
#include <cstring>

HunkDecoder::HunkDecoder(ChdFile& chd) : m_chd(chd) {
    for (int i = 0; i < 4; ++i) m_codecs[i] = MakeHunkCodec(chd.header.codecs[i]);
}

// Copies of earlier hunks are followed back (never forward, so a chain of them ends).
std::string HunkDecoder::Decode(uint64_t index, unsigned char* hunk) {
    const ChdHeader& header = m_chd.header;
    const std::string why = "hunk " + std::to_string(index) + " of the CHD ";
    std::memset(hunk, 0, header.hunkBytes);
    const MapEntry* entry = &m_chd.map[static_cast<size_t>(index)];
    for (uint64_t at = index; entry->type == kSelf; at = entry->offset, entry = &m_chd.map[static_cast<size_t>(at)]) {
        if (entry->offset >= at) return why + "cannot be decoded";
    }
    if (entry->type == kStored && entry->offset == 0) return {};  // not stored: zeros
    const bool stored = entry->type == kStored;
    if (!stored && (entry->type > kCodec3 || !m_codecs[entry->type])) return why + "cannot be decoded";  // a parent's hunks were refused when opened
    bool read;
    {
        std::lock_guard<std::mutex> reading(m_chd.reading);
        read = ReadRange(*m_chd.file, m_chd.fileSize, entry->offset, stored ? header.hunkBytes : entry->length, m_bytes);
    }
    if (!read) return why + "cannot be decoded";
    if (stored) {
        std::memcpy(hunk, m_bytes.data(), m_bytes.size());
    } else if (!m_codecs[entry->type]->Decode(reinterpret_cast<const unsigned char*>(m_bytes.data()), m_bytes.size(), hunk,
                                              header.hunkBytes / kFrameBytes)) {
        return why + "cannot be decoded";
    }
    if (m_chd.checked && Crc16(hunk, header.hunkBytes) != entry->crc) return why + "does not match its CRC";
    return {};
}

HunkPool::HunkPool(ChdFile& chd, unsigned threads)
    : m_chd(chd), m_perBatch(std::max<uint32_t>(1, kBatchBytes / chd.header.hunkBytes)) {
    threads = std::clamp(threads, 1u, kMostDecodeThreads);
    m_batches = (chd.header.hunks + m_perBatch - 1) / m_perBatch;
    m_slots.resize(size_t{2} * threads);
    for (Batch& slot : m_slots) {
        slot.hunks.resize(size_t{m_perBatch} * chd.header.hunkBytes);
        slot.faults.resize(m_perBatch);
    }
    for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back(&HunkPool::Work, this);
}

HunkPool::~HunkPool() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_workToDo.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

const HunkPool::Batch& HunkPool::Get(uint64_t number) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (number != m_first) {
        // The reader moved on (the batches before it are done with) or jumped: the window
        // starts at the batch asked for. Batches already decoded in it are kept. (The fuzz
        // targets read a CHD's batches in order: jumps come from the walk, in the suites.)
        m_first = number;
        m_workToDo.notify_all();
    }
    Batch& batch = m_slots[number % m_slots.size()];
    m_batchDone.wait(lock, [&] { return batch.number == number && batch.state == Batch::Done; });
    return batch;
}

bool HunkPool::NextWork(uint64_t& number, Batch*& slot) {
    const uint64_t end = std::min<uint64_t>(m_first + m_slots.size(), m_batches);
    for (number = m_first; number < end; ++number) {
        slot = &m_slots[number % m_slots.size()];
        if (slot->number == number || slot->state == Batch::Working) continue;  // there, or the slot is busy with one left behind
        return true;
    }
    return false;
}

void HunkPool::Work() {
    HunkDecoder decoder(m_chd);
    const uint32_t hunkBytes = m_chd.header.hunkBytes;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        uint64_t number = 0;
        Batch* slot = nullptr;
        m_workToDo.wait(lock, [&] { return m_stopping || NextWork(number, slot); });
        if (m_stopping) return;
        slot->number = number;
        slot->state = Batch::Working;
        lock.unlock();
        // Nobody else touches a slot while it is Working.
        const uint64_t first = number * m_perBatch;
        for (uint32_t i = 0; i < m_perBatch && !m_stopping; ++i) {
            const uint64_t hunk = first + i;
            slot->faults[i] = hunk < m_chd.header.hunks ? decoder.Decode(hunk, slot->hunks.data() + size_t{i} * hunkBytes) : "";
        }
        lock.lock();
        slot->state = Batch::Done;
        m_batchDone.notify_all();
        m_workToDo.notify_all();  // a slot this one held back may be free now
    }
}
