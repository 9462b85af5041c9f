// A chunk starts with "zlb\x1a" where its data entry points; its stored bytes follow,
// running on from the end of one slice into the next slice's data. LZMA1 chunks start
// with 5 bytes of properties, LZMA2 chunks with one (the dictionary size); zlib and
// bzip2 chunks are whole streams of their formats.
#include "ChunkStream.h"

#include <algorithm>
#include <functional>
#include <cstring>

#include "disc/ByteSource.h"
#include "disc/LittleEndian.h"

#ifdef MG_CODECS
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#endif

namespace {

// Each chunk must begin with these four bytes where its data entry points; Open compares them
// before any decoding starts.
constexpr char kChunkSignature[4] = {'z', 'l', 'b', '\x1a'};
// When a chunk runs on into the next slice, reading resumes this many bytes into that slice, so
// the next slice's own header bytes are never taken as chunk data.
constexpr size_t kSliceDataStart = 12;           // after a slice's signature and size
constexpr size_t kDecodedBuffer = 256 * 1024;
constexpr size_t kStoredBuffer = 64 * 1024;
// A dictionary larger than any installer's compression settings give (Inno Setup's
// largest preset takes 64 MiB) is refused rather than allocated.
constexpr uint64_t kLargestDictionary = uint64_t{256} << 20;

}  // namespace

// The chunk's stored bytes, in order, across slices. Which slice and where come from the
// setup header, under its CRC32, which a mutated header fails first: the faults of a
// missing or short slice are the suites' (a dropped or cut slice), not the fuzzers'.
class RawChunk {
public:
    // Starts in the entry's first slice with chunkSize bytes left to read; Open then adds the
    // signature's length and sets the position.
    RawChunk(const InstallerData& data, const SetupDataEntry& entry)
        : m_data(data), m_slice(entry.firstSlice), m_left(entry.chunkSize) {}

    // Checks the chunk's signature where it starts; false with `why`.
    bool Open(const SetupDataEntry& entry, std::string& why) {
        // A slice index past the list, or a slice without a source, fails before anything is read;
        // the number in the message counts slices from one.
        if (m_slice >= m_data.slices.size() || !m_data.slices[m_slice].source) {
            why = "a file's data lies in slice " + std::to_string(m_slice + 1) + ", which is not there";
            return false;
        }
        // The chunk offset counts from m_data.start, so the same start applies whichever slice the
        // chunk begins in.
        m_at = m_data.start + entry.chunkOffset;
        char signature[sizeof kChunkSignature];
        // chunkSize does not count the signature. Adding its four bytes lets Read take the
        // signature through the same accounting and still leaves exactly chunkSize bytes after it.
        m_left += sizeof signature;
        // A short read with `why` still empty means the chunk's size ran out first; a short slice
        // has already set `why`.
        if (Read(reinterpret_cast<unsigned char*>(signature), sizeof signature, why) != sizeof signature) {
            if (why.empty()) why = "a chunk starts past the end of its data";
            return false;
        }
        if (std::memcmp(signature, kChunkSignature, sizeof signature) != 0) {
            why = "no chunk where a file's data entry points (byte " + std::to_string(m_data.start + entry.chunkOffset) +
                  " of " + m_data.slices[m_slice].path + ")";
            return false;
        }
        return true;
    }

    // Up to `size` of its next bytes: fewer at its end (`why` empty) or where its slices
    // end before it does (`why` says so).
    size_t Read(unsigned char* out, size_t size, std::string& why) {
        size_t total = 0;
        // Each pass reads from at most one slice, taking the least of what the caller still wants,
        // what the slice still holds and what the chunk still has.
        while (total < size && m_left > 0) {
            const InstallerData::Slice& slice = m_data.slices[m_slice];
            // At a slice's end, reading moves to the next slice at kSliceDataStart. For example,
            // with slice.end at 1000 and 30 bytes still due, byte 1000 of this slice is never read
            // and the next byte comes from offset 12 of the following slice.
            if (m_at >= slice.end) {
                if (m_slice + 1 >= m_data.slices.size() || !m_data.slices[m_slice + 1].source) {
                    why = "a chunk runs past the end of the installer's last slice (" + slice.path + ")";
                    return total;
                }
                ++m_slice;
                m_at = kSliceDataStart;
                continue;
            }
            const size_t want = static_cast<size_t>(std::min<uint64_t>({size - total, slice.end - m_at, m_left}));
            const size_t got = slice.source->ReadAt(m_at, out + total, want);
            total += got, m_at += got, m_left -= got;
            // A source that returns less than asked means the file is shorter than the header
            // recorded; the bytes that were read are still returned.
            if (got < want) {
                why = "the installer ends early: " + slice.path + " is shorter than it records";
                return total;
            }
        }
        return total;
    }

private:
    const InstallerData& m_data;
    size_t m_slice;
    uint64_t m_at = 0;
    uint64_t m_left;
};

// The input buffer of kStoredBuffer bytes is shared by every compressed decoder through Fill. The
// stored decoder reads straight into the caller's buffer instead.
Decoder::Decoder(ByteInput input) : m_input(std::move(input)), m_in(kStoredBuffer) {}

// Refills only once every byte in m_in has been consumed. It returns false when the input gives
// nothing, either at the chunk's end (`why` empty) or at a fault (`why` set).
bool Decoder::Fill(std::string& why) {
    if (m_inAt < m_inEnd) return true;
    m_inAt = 0;
    m_inEnd = m_input(m_in.data(), m_in.size(), why);
    return m_inEnd > 0;
}

namespace {

class StoredDecoder : public Decoder {
public:
    using Decoder::Decoder;
    // Stored data needs no buffer: the chunk's bytes are the decoded bytes.
    size_t Decode(unsigned char* out, size_t size, std::string& why) override { return m_input(out, size, why); }
};

#ifdef MG_CODECS

class ZlibDecoder : public Decoder {
public:
    // A failed init leaves m_ok false, so Decode returns nothing and reports the zlib fault on its
    // first call.
    explicit ZlibDecoder(ByteInput input) : Decoder(std::move(input)) { m_ok = inflateInit(&m_stream) == Z_OK; }
    ~ZlibDecoder() override { inflateEnd(&m_stream); }
    size_t Decode(unsigned char* out, size_t size, std::string& why) override {
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<uInt>(size);
        // The loop runs until the output is full, the stream ends, the input runs dry or zlib
        // reports an error. A call after Z_STREAM_END returns 0.
        while (m_ok && !m_ended && m_stream.avail_out > 0) {
            if (!Fill(why)) break;
            m_stream.next_in = m_in.data() + m_inAt;
            m_stream.avail_in = static_cast<uInt>(m_inEnd - m_inAt);
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            // Whatever inflate left in avail_in stays in m_in for the next call. For example, with
            // 100 bytes offered and 30 left unused, m_inAt moves forward by 70.
            m_inAt = m_inEnd - m_stream.avail_in;
            if (status == Z_STREAM_END) m_ended = true;
            else if (status != Z_OK) m_ok = false;
        }
        if (!m_ok) why = "a chunk does not decompress (zlib)";
        // The count is what was written this call, which may be fewer than `size` at the stream's
        // end or at a fault.
        return size - m_stream.avail_out;
    }

private:
    z_stream m_stream{};
    bool m_ok = false, m_ended = false;
};

class Bzip2Decoder : public Decoder {
public:
    // The zero arguments are bzip2's verbosity and its "small" memory mode, both off. As with
    // zlib, a failed init shows as a fault on the first Decode.
    explicit Bzip2Decoder(ByteInput input) : Decoder(std::move(input)) { m_ok = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK; }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&m_stream); }
    size_t Decode(unsigned char* out, size_t size, std::string& why) override {
        m_stream.next_out = reinterpret_cast<char*>(out);
        m_stream.avail_out = static_cast<unsigned>(size);
        // Works exactly as the zlib loop does; bytes bzip2 did not take stay buffered in m_in.
        while (m_ok && !m_ended && m_stream.avail_out > 0) {
            if (!Fill(why)) break;
            m_stream.next_in = reinterpret_cast<char*>(m_in.data() + m_inAt);
            m_stream.avail_in = static_cast<unsigned>(m_inEnd - m_inAt);
            const int status = BZ2_bzDecompress(&m_stream);
            m_inAt = m_inEnd - m_stream.avail_in;
            if (status == BZ_STREAM_END) m_ended = true;
            else if (status != BZ_OK) m_ok = false;
        }
        if (!m_ok) why = "a chunk does not decompress (bzip2)";
        return size - m_stream.avail_out;
    }

private:
    bz_stream m_stream{};
    bool m_ok = false, m_ended = false;
};

class LzmaDecoder : public Decoder {
public:
    // `needed`: the most of the chunk that will be read, which no dictionary need exceed.
    LzmaDecoder(ByteInput input, bool lzma2, uint64_t needed) : Decoder(std::move(input)), m_lzma2(lzma2), m_needed(needed) {}
    ~LzmaDecoder() override { lzma_end(&m_stream); }
    size_t Decode(unsigned char* out, size_t size, std::string& why) override {
        // The properties are read only on the first call, from the chunk's first bytes. If they
        // fail, every later call also returns 0, because Begin is never retried and the stream was
        // never set up.
        if (!m_started && !Begin(why)) return 0;
        m_stream.next_out = out;
        m_stream.avail_out = size;
        // Unlike the other decoders, a codec error stops only this call; it sets `why` and returns
        // the bytes produced before it.
        while (!m_ended && m_stream.avail_out > 0) {
            if (!Fill(why)) break;
            m_stream.next_in = m_in.data() + m_inAt;
            m_stream.avail_in = m_inEnd - m_inAt;
            const lzma_ret status = lzma_code(&m_stream, LZMA_RUN);
            m_inAt = m_inEnd - m_stream.avail_in;
            if (status == LZMA_STREAM_END) {
                m_ended = true;
            } else if (status != LZMA_OK) {
                why = m_lzma2 ? "a chunk does not decompress (LZMA2)" : "a chunk does not decompress (LZMA)";
                break;
            }
        }
        return size - m_stream.avail_out;
    }

private:
    bool Begin(std::string& why) {
        m_started = true;
        unsigned char properties[5];
        // LZMA1 has five property bytes: one packs lc, lp and pb, and four give the dictionary
        // size in little-endian order. LZMA2 has one byte that encodes only the dictionary size.
        const size_t count = m_lzma2 ? 1 : 5;
        for (size_t i = 0; i < count; ++i) {
            if (!Fill(why)) {
                if (why.empty()) why = "a chunk ends inside its LZMA properties";
                return false;
            }
            properties[i] = m_in[m_inAt++];
        }
        lzma_options_lzma options{};
        uint64_t dictionary = 0;
        if (m_lzma2) {
            if (properties[0] > 40) return Refuse("a chunk's LZMA2 dictionary size is malformed", why);
            // The byte p gives (2 or 3) << (p / 2 + 11), where its low bit picks 3. So p = 0 gives
            // 4096, p = 1 gives 6144 and p = 18 gives 2 MiB; 40 stands for the largest size.
            dictionary = properties[0] == 40 ? UINT32_MAX : (uint64_t{2} | (properties[0] & 1)) << (properties[0] / 2 + 11);
        } else {
            if (properties[0] >= 9 * 5 * 5) return Refuse("a chunk's LZMA properties are malformed", why);
            // The byte is (pb * 5 + lp) * 9 + lc. For example, 93 splits into lc = 3, lp = 0 and
            // pb = 2; values of 225 and above are refused.
            options.lc = properties[0] % 9, options.lp = properties[0] / 9 % 5, options.pb = properties[0] / 45;
            dictionary = LittleEndian32(properties + 1);
        }
        // What is read of the chunk is all that can be referred back to: no larger
        // dictionary is needed, whatever the chunk asks for.
        dictionary = std::max<uint64_t>(LZMA_DICT_SIZE_MIN, std::min(dictionary, m_needed));
        if (dictionary > kLargestDictionary)  // the sizes it is bounded by lie under the header's CRC32
            return Refuse("a chunk asks for a " + std::to_string(dictionary >> 20) + " MiB dictionary, more than any installer's", why);
        options.dict_size = static_cast<uint32_t>(dictionary);
        // A raw decoder, with no container header; the list ends with the LZMA_VLI_UNKNOWN entry
        // that liblzma requires.
        const lzma_filter filters[] = {{m_lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_raw_decoder(&m_stream, filters) != LZMA_OK) return Refuse("a chunk's LZMA properties are not supported", why);
        return true;
    }
    static bool Refuse(const std::string& reason, std::string& why) {
        why = reason;
        return false;
    }

    bool m_lzma2;
    uint64_t m_needed;
    lzma_stream m_stream = LZMA_STREAM_INIT;
    bool m_started = false, m_ended = false;
};

#endif

// `needed` counts the skipped bytes before the file as well as the file itself. Only the LZMA
// decoders use it.
std::unique_ptr<Decoder> MakeDecoder(ChunkCompression compression, std::shared_ptr<RawChunk> raw, uint64_t needed) {
    // The lambda shares ownership of the RawChunk, which keeps it alive for as long as the decoder
    // is, even after Start's local pointer goes away.
    ByteInput input = [raw](unsigned char* out, size_t size, std::string& why) { return raw->Read(out, size, why); };
    switch (compression) {
    case ChunkCompression::Stored: return std::make_unique<StoredDecoder>(std::move(input));
#ifdef MG_CODECS
    case ChunkCompression::Zlib: return std::make_unique<ZlibDecoder>(std::move(input));
    case ChunkCompression::Bzip2: return std::make_unique<Bzip2Decoder>(std::move(input));
    case ChunkCompression::Lzma1: return std::make_unique<LzmaDecoder>(std::move(input), false, needed);
    case ChunkCompression::Lzma2: return std::make_unique<LzmaDecoder>(std::move(input), true, needed);
#else
    default: break;
#endif
    }
    (void)needed;
    return nullptr;  // a build without the codecs: the fuzz build has them
}

}  // namespace

// A zlib decoder over any byte input, not only a chunk. Without the codecs it returns nullptr.
std::unique_ptr<Decoder> Inflate(ByteInput input) {
#ifdef MG_CODECS
    return std::make_unique<ZlibDecoder>(std::move(input));
#else
    (void)input;
    return nullptr;
#endif
}

// Callers can ask this before decoding: a build without the codecs reads only stored chunks.
bool CanDecompress(ChunkCompression compression) {
#ifdef MG_CODECS
    (void)compression;
    return true;
#else
    return compression == ChunkCompression::Stored;
#endif
}

// Rewrites each 0xe8 or 0xe9 byte's following 4-byte operand, using positions counted across calls
// in m_position. It returns how many leading bytes are final; the rest must be offered again at
// the front of the next call.
size_t CallFilter::Apply(unsigned char* data, size_t size, bool last) {
    constexpr uint64_t kBlock = 0x10000;
    size_t i = 0;
    while (i < size) {
        const uint64_t position = m_position + i;
        // An operand that would cross a 64 KiB boundary is left alone. For example, at position
        // 65532, 65536 − 65532 = 4 < 5, so the byte is skipped.
        if ((data[i] != 0xe8 && data[i] != 0xe9) || kBlock - position % kBlock < 5) {
            ++i;
            continue;
        }
        // If fewer than five bytes remain and more data is coming, the bytes from i onward are
        // held back. m_position advances only to i, so they are seen again with their operand
        // complete.
        if (size - i < 5) {
            if (last) break;  // the file ends inside it: left as it stands
            m_position += i;
            return i;
        }
        unsigned char* address = data + i + 1;
        // Only operands whose top byte is 0x00 or 0xff change. The low 24 bits become the stored
        // value minus the position after the operand, modulo 2^24. For example, at position 0x100,
        // bytes 10 02 00 00 hold 0x210; subtracting 0x105 gives 0x10B, written as 0B 01 00.
        if (address[3] == 0x00 || address[3] == 0xff) {
            const uint32_t end = static_cast<uint32_t>((position + 5) & 0xffffff);
            const uint32_t relative = (address[0] | uint32_t{address[1]} << 8 | uint32_t{address[2]} << 16) - end;
            address[0] = static_cast<unsigned char>(relative);
            address[1] = static_cast<unsigned char>(relative >> 8);
            address[2] = static_cast<unsigned char>(relative >> 16);
            // When bit 23 of the result is set, the top byte is inverted, turning 0x00 into 0xff
            // and 0xff into 0x00.
            if (relative & 0x800000) address[3] = static_cast<unsigned char>(~address[3]);
        }
        i += 5;
    }
    m_position += size;
    return size;
}

// An entry that is not compressed is read as stored whatever the installer's compression is. The
// digest is SHA-256 for SHA-256 entries and SHA-1 for every other kind.
ChunkStream::ChunkStream(const InstallerData& data, const SetupDataEntry& entry, ChunkCompression compression)
    : m_data(data), m_entry(entry), m_compression(entry.compressed ? compression : ChunkCompression::Stored),
      m_digest(entry.checksumKind == ChecksumKind::Sha256 ? DigestKind::Sha256 : DigestKind::Sha1) {}

ChunkStream::~ChunkStream() = default;

// m_started is set before anything can fail, so a failed start is not tried again: Read then finds
// no decoder and returns 0.
bool ChunkStream::Start(std::string& why) {
    m_started = true;
    auto raw = std::make_shared<RawChunk>(m_data, m_entry);
    if (!raw->Open(m_entry, why)) return false;
    m_decoder = MakeDecoder(m_compression, raw, m_entry.fileOffset + m_entry.fileSize);
    if (!m_decoder) {  // a build without the codecs (the fuzz build has them)
        why = "its data is compressed in a way this build does not read";
        return false;
    }
    // A chunk may hold several files back to back. The fileOffset bytes before this one are
    // decoded and thrown away before any are kept.
    m_skip = m_entry.fileOffset;
    m_buffer.resize(kDecodedBuffer);
    return true;
}

bool ChunkStream::Refill(std::string& why) {
    // Bytes the filter kept back lie after m_bufferEnd: they go first.
    const size_t held = m_heldEnd - m_bufferEnd;
    std::memmove(m_buffer.data(), m_buffer.data() + m_bufferEnd, held);
    m_bufferAt = m_bufferEnd = 0;
    m_heldEnd = held;
    // Repeats until the filter releases at least one byte. While bytes are being skipped, they are
    // decoded into the buffer's start and then dropped.
    while (m_bufferEnd == 0) {
        const uint64_t fileLeft = m_entry.fileSize - m_decodedOfFile;
        const size_t want = static_cast<size_t>(m_skip > 0 ? std::min<uint64_t>(m_skip, m_buffer.size())
                                                           : std::min<uint64_t>(fileLeft, m_buffer.size() - m_heldEnd));
        if (want == 0) return false;  // the buffer holds all that is left and cannot take more
        unsigned char* into = m_buffer.data() + (m_skip > 0 ? 0 : m_heldEnd);
        // Only the file's remaining bytes are asked for, so decoding never runs past the file's
        // end into the next file of the chunk.
        const size_t got = m_decoder->Decode(into, want, why);
        if (got == 0) {
            if (why.empty()) why = "a chunk ends before the file it holds does";
            return false;
        }
        if (m_skip > 0) {
            m_skip -= got;
            continue;
        }
        m_decodedOfFile += got;
        m_heldEnd += got;
        const bool last = m_decodedOfFile == m_entry.fileSize;
        // Only bytes the filter has finished are counted as available and added to the digest; the
        // held-back tail waits beyond m_bufferEnd for the next Refill.
        m_bufferEnd = m_entry.callFilter ? m_filter.Apply(m_buffer.data(), m_heldEnd, last) : m_heldEnd;
        m_digest.Add(m_buffer.data(), m_bufferEnd);
    }
    return true;
}

size_t ChunkStream::Read(unsigned char* out, size_t size, std::string& why) {
    if (!m_started && !Start(why)) return 0;
    // After a failed start, later reads return 0 without reporting the reason again.
    if (!m_decoder) return 0;
    size_t total = 0;
    while (total < size && m_delivered < m_entry.fileSize) {
        if (m_bufferAt == m_bufferEnd && !Refill(why)) break;
        const size_t take = std::min(size - total, m_bufferEnd - m_bufferAt);
        std::memcpy(out + total, m_buffer.data() + m_bufferAt, take);
        total += take, m_bufferAt += take, m_delivered += take;
    }
    // The checksum is compared once, as the file's last byte goes out. A mismatch only sets
    // m_damaged; the bytes have already been delivered.
    if (m_delivered == m_entry.fileSize && !m_checked) {
        m_checked = true;
        if (m_digest.Finish() != m_entry.checksum) m_damaged = true;
    }
    return total;
}
