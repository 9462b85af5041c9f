// DiscReader: each request goes to the track that holds its first sector, and stops at
// that track's end; the next request goes on in the next track.
#include "DiscReader.h"

#include <algorithm>
#include <cstring>

#include "ByteSource.h"
#include "TrackReader.h"

uint32_t RecordedTrackStart(ByteSource& source, const TrackPlace& place) {
    unsigned char header[16] = {};
    // Only raw sectors carry a header. A short read, a missing sync pattern or a negative header
    // address keeps the container's address.
    if (place.format != SectorFormat::RawMode1Or2 || source.ReadAt(place.offset, header, sizeof header) != sizeof header ||
        std::memcmp(header, kSync, sizeof kSync) != 0)
        return place.firstLba;
    const int64_t address = HeaderAddress(header);
    return address >= 0 ? static_cast<uint32_t>(address) : place.firstLba;
}

namespace {

// The sectors of an audio track that its source holds.
uint64_t StoredSectors(ByteSource& source, const TrackPlace& place) {
    const uint64_t size = source.Size();
    // An unknown size or a zero stride counts as nothing stored. Otherwise only whole strides past
    // the offset count, so a trailing partial sector is dropped: 10 sectors of 2352 bytes plus 100
    // bytes give 10.
    const uint64_t stored = size == UINT64_MAX || place.stride == 0 ? 0 : size > place.offset ? (size - place.offset) / place.stride : 0;
    return std::min<uint64_t>(std::min(stored, place.sectors), kLongestDisc);
}

}  // namespace

DiscReader::DiscReader(std::vector<TrackOnDisc> tracks) {
    bool volumeFound = false;
    for (TrackOnDisc& track : tracks) {
        Span span;
        span.number = track.number;
        // Tracks can share a source, so each source is listed once; data sources are listed
        // separately for the checks that read only them.
        if (std::find(m_sources.begin(), m_sources.end(), track.source) == m_sources.end()) m_sources.push_back(track.source);
        if (track.data) {
            if (std::find(m_dataSources.begin(), m_dataSources.end(), track.source) == m_dataSources.end())
                m_dataSources.push_back(track.source);
            // Rewritten before the TrackReader is built, so the reader uses the header's address.
            track.place.firstLba = RecordedTrackStart(*track.source, track.place);
            span.reader = std::make_unique<TrackReader>(track.source, track.place);
            // The track reader takes disc offsets, so its size ends at the track's last byte;
            // rounding up to whole sectors gives the end address.
            span.end = (span.reader->Size() + kUserDataBytes - 1) / kUserDataBytes;
            if (!volumeFound) m_volumeStart = track.place.firstLba;
            volumeFound = true;
        } else {
            span.end = track.place.firstLba + StoredSectors(*track.source, track.place);
        }
        span.first = track.place.firstLba;
        // The container's length can extend the span but never cut it below what is stored;
        // kToTheEnd takes what is stored.
        span.claimedEnd = track.place.sectors == TrackPlace::kToTheEnd ? span.end
                                                                       : std::max(span.end, span.first + track.place.sectors);
        if (span.claimedEnd <= span.first) continue;  // an empty track
        m_size = std::max(m_size, span.reader ? span.reader->Size() : span.end * kUserDataBytes);
        m_spans.push_back(std::move(span));
    }
    // The sort is stable, so tracks that start at the same address keep the container's order for
    // Find.
    std::stable_sort(m_spans.begin(), m_spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
}

bool DiscReader::ReadsInOrder() {
    return std::any_of(m_sources.begin(), m_sources.end(), [](const auto& source) { return source->ReadsInOrder(); });
}

// Only data tracks are read, so only their sources are checked: an audio track's file in
// an archive is never decoded.
bool DiscReader::ChecksAtEnd() {
    return std::any_of(m_dataSources.begin(), m_dataSources.end(), [](const auto& source) { return source->ChecksAtEnd(); });
}

std::string DiscReader::CheckWhole() {
    for (const auto& source : m_dataSources) {
        const std::string why = source->CheckWhole();
        // The first data source that fails gives the reason; later sources are not read.
        if (!why.empty()) return why;
    }
    return {};
}

DiscReader::Span* DiscReader::Find(uint64_t offset) {
    const uint64_t sector = offset / kUserDataBytes;
    for (Span& span : m_spans) {
        // Inside the length the container claims but past what the file stores: returns null with
        // no reason, so the read ends as at the image's end.
        if (sector >= span.end && sector < span.claimedEnd) return nullptr;  // its file ends early: so does the image
        if (sector < span.first || sector >= span.end) continue;
        if (span.reader) return &span;
        m_unreadable = {static_cast<uint32_t>(sector), "in audio track " + std::to_string(span.number), true};
        return nullptr;
    }
    // An offset at or past m_size is the stream's end, and no reason is given.
    if (offset < m_size) m_unreadable = {static_cast<uint32_t>(sector), "between tracks (no sector is stored there)", true};
    return nullptr;
}

uint32_t DiscReader::Lend(uint32_t offset, uint32_t length, std::vector<unsigned char>& scratch,
                          std::vector<DataPiece>& pieces) {
    // Cleared before Find, which may leave a reason of its own.
    m_unreadable = {};
    pieces.clear();
    Span* span = Find(offset);
    if (!span) return 0;
    // Clamped at the track's end, so a request never crosses into the next track; the caller asks
    // again from there.
    const uint64_t end = std::min<uint64_t>(uint64_t{offset} + length, span->end * kUserDataBytes);
    const uint32_t lent = span->reader->Lend(offset, static_cast<uint32_t>(end - offset), scratch, pieces);
    m_unreadable = span->reader->LastUnreadable();
    return lent;
}

FileSpan DiscReader::SpanInFile(uint32_t offset, uint32_t length) {
    Span* span = Find(offset);
    m_unreadable = {};
    if (!span) return {};
    return span->reader->SpanInFile(offset, static_cast<uint32_t>(std::min<uint64_t>(length, span->end * kUserDataBytes - offset)));
}

uint32_t DiscReader::Read(uint32_t offset, uint32_t length, void* buffer) {
    m_unreadable = {};
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    while (total < length) {
        Span* span = Find(uint64_t{offset} + total);
        if (!span) break;
        const uint64_t at = uint64_t{offset} + total;
        // For example, a read of 4096 bytes at sector 99, in a track ending at 100, takes 2048
        // bytes here; the loop then finds the next track at sector 100.
        const uint64_t end = std::min<uint64_t>(uint64_t{offset} + length, span->end * kUserDataBytes);
        const uint32_t want = static_cast<uint32_t>(end - at);
        const uint32_t got = span->reader->Read(static_cast<uint32_t>(at), want, out + total);
        total += got;
        m_unreadable = span->reader->LastUnreadable();
        // A short read from the track reader ends the loop, keeping that reader's reason.
        if (got < want) break;
    }
    return total;
}

void DiscReader::CheckSectors(SectorCheck* check) {
    for (Span& span : m_spans) {
        // Audio spans have no reader and are not checked.
        if (span.reader) span.reader->CheckSectors(check);
    }
}
