// The coders' properties of 7z and zip archives, read from their headers: 7z's header
// (after the 32-byte start header; packed itself when its first byte is 0x17, then
// unpacked here, bounded, when LZMA or LZMA2 packs it), each zip entry's local header
// with its LZMA or PPMd properties, and xz's block headers, found through each stream's
// index.
#include "DecoderLimits.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <vector>

#include <lzma.h>

#include "disc/LittleEndian.h"

namespace {

constexpr uint64_t kMostHeader = 16 << 20;  // a 7z header lists files: a rip's takes a few KiB

std::string Mib(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

bool TooLarge(const std::string& what, uint64_t bytes, std::string& why) {
    if (bytes <= kMostDecoderMemory) return false;
    why = what + " of " + Mib(bytes) + ", more than the " + Mib(kMostDecoderMemory) + " read here";
    return true;
}

// LZMA2's one byte of properties: its dictionary's size (40: 4 GiB less one).
uint64_t Lzma2Dictionary(unsigned char properties) {
    const unsigned bits = properties & 0x3F;
    return bits >= 40 ? UINT64_MAX : (uint64_t{2} | (bits & 1)) << (bits / 2 + 11);
}

uint64_t Le64(const unsigned char* p) { return LittleEndian32(p) | uint64_t{LittleEndian32(p + 4)} << 32; }

// Reads a 7z header's fields; any read past its end fails the parse, never the check.
class Fields {
public:
    explicit Fields(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
    bool Byte(unsigned& value) {
        if (m_at >= m_bytes.size()) return false;
        value = m_bytes[m_at++];
        return true;
    }
    // 7z's NUMBER: the first byte's leading ones count the bytes that follow.
    bool Number(uint64_t& value) {
        unsigned first;
        if (!Byte(first)) return false;
        int extra = 0;
        while (extra < 8 && (first & (0x80u >> extra))) ++extra;
        uint64_t low = 0;
        for (int i = 0; i < extra; ++i) {
            unsigned b;
            if (!Byte(b)) return false;
            low |= uint64_t{b} << (8 * i);
        }
        const uint64_t high = extra < 8 ? first & ((0x80u >> extra) - 1) : 0;
        value = low + (extra < 8 ? high << (8 * extra) : 0);
        return true;
    }
    bool Skip(uint64_t count) {
        if (count > m_bytes.size() - m_at) return false;
        m_at += static_cast<size_t>(count);
        return true;
    }
    const unsigned char* Here() const { return m_bytes.data() + m_at; }
    size_t Left() const { return m_bytes.size() - m_at; }

private:
    std::vector<unsigned char> m_bytes;
    size_t m_at = 0;
};

struct Coder {
    std::vector<unsigned char> id, properties;
    bool Is(std::initializer_list<unsigned char> coderId) const {
        return id.size() == coderId.size() && std::equal(coderId.begin(), coderId.end(), id.begin());
    }
};

struct Streams {
    uint64_t packPosition = 0;
    std::vector<uint64_t> packSizes;
    std::vector<Coder> coders;          // of every folder
    std::vector<uint64_t> unpackSizes;  // of every folder's out streams
};

enum Id : unsigned { kEnd = 0, kHeader = 1, kArchiveProperties = 2, kAdditionalStreams = 3, kMainStreams = 4, kPackInfo = 6,
                     kUnpackInfo = 7, kSubStreams = 8, kSize = 9, kCrc = 10, kFolder = 11, kUnpackSizes = 12, kEncodedHeader = 0x17 };

bool SkipDigests(Fields& f, uint64_t count) {
    unsigned all;
    if (!f.Byte(all)) return false;
    uint64_t defined = count;
    if (!all) {  // 7-Zip defines every digest it lists: only a hand-made header leaves some out
        defined = 0;
        for (uint64_t i = 0; i < (count + 7) / 8; ++i) {
            unsigned bits;
            if (!f.Byte(bits)) return false;
            for (; bits; bits &= bits - 1) ++defined;
        }
    }
    return f.Skip(defined * 4);
}

bool ReadFolder(Fields& f, Streams& s, uint64_t& outStreams) {
    uint64_t coders, totalIn = 0, totalOut = 0;
    if (!f.Number(coders) || coders == 0 || coders > 64) return false;
    for (uint64_t i = 0; i < coders; ++i) {
        unsigned flags;
        if (!f.Byte(flags) || (flags & 0x80)) return false;
        Coder coder;
        const size_t idSize = flags & 0x0F;
        if (f.Left() < idSize) return false;
        coder.id.assign(f.Here(), f.Here() + idSize);
        f.Skip(idSize);
        uint64_t in = 1, out = 1;
        if ((flags & 0x10) && (!f.Number(in) || !f.Number(out) || in > 64 || out > 64)) return false;
        totalIn += in;
        totalOut += out;
        if (flags & 0x20) {
            uint64_t size;
            if (!f.Number(size) || size > f.Left()) return false;
            coder.properties.assign(f.Here(), f.Here() + size);
            f.Skip(size);
        }
        s.coders.push_back(coder);
    }
    for (uint64_t i = 0; i + 1 < totalOut; ++i) {  // bind pairs
        uint64_t a, b;
        if (!f.Number(a) || !f.Number(b)) return false;
    }
    const uint64_t packed = totalIn - (totalOut - 1);
    for (uint64_t i = 0; packed > 1 && i < packed; ++i) {
        uint64_t index;
        if (!f.Number(index)) return false;
    }
    outStreams += totalOut;
    return true;
}

// StreamsInfo, as far as the coders: what the folders pack with and where.
bool ReadStreams(Fields& f, Streams& s) {
    for (unsigned id; f.Byte(id);) {
        if (id == kEnd || id == kSubStreams) return true;
        if (id == kPackInfo) {
            uint64_t count;
            if (!f.Number(s.packPosition) || !f.Number(count) || count > 1 << 20) return false;
            for (unsigned sub; f.Byte(sub) && sub != kEnd;) {
                if (sub == kSize) {
                    for (uint64_t i = 0; i < count; ++i) {
                        uint64_t size;
                        if (!f.Number(size)) return false;
                        s.packSizes.push_back(size);
                    }
                } else if (sub != kCrc || !SkipDigests(f, count)) {
                    return false;
                }
            }
        } else if (id == kUnpackInfo) {
            unsigned sub, external;
            uint64_t folders, outStreams = 0;
            if (!f.Byte(sub) || sub != kFolder || !f.Number(folders) || folders > 1 << 20 || !f.Byte(external) || external)
                return false;
            for (uint64_t i = 0; i < folders; ++i) {
                if (!ReadFolder(f, s, outStreams)) return false;
            }
            if (!f.Byte(sub) || sub != kUnpackSizes) return false;
            for (uint64_t i = 0; i < outStreams; ++i) {
                uint64_t size;
                if (!f.Number(size)) return false;
                s.unpackSizes.push_back(size);
            }
            while (f.Byte(sub) && sub != kEnd) {
                if (sub != kCrc || !SkipDigests(f, folders)) return false;
            }
        } else {
            return false;
        }
    }
    return false;
}

// A coder's memory, where it is one that allocates by its properties; false when too much.
// `whose`: "a 7z entry" or "a 7z header", for the reason given.
bool CoderFits(const Coder& coder, const std::string& whose, std::string& why) {
    const std::vector<unsigned char>& p = coder.properties;
    if (coder.Is({0x03, 0x01, 0x01}) && p.size() >= 5) return !TooLarge(whose + " with an LZMA dictionary", LittleEndian32(&p[1]), why);
    if (coder.Is({0x21}) && p.size() >= 1) return !TooLarge(whose + " with an LZMA2 dictionary", Lzma2Dictionary(p[0]), why);
    if (coder.Is({0x03, 0x04, 0x01}) && p.size() >= 5) return !TooLarge(whose + " with PPMd memory", LittleEndian32(&p[1]), why);
    return true;
}

// The encoded header unpacked: one LZMA or LZMA2 folder (7-Zip packs it with LZMA), bounded;
// false when it cannot be.
bool UnpackHeader(ByteSource& archive, const Streams& s, std::vector<unsigned char>& header) {
    if (s.coders.size() != 1 || s.packSizes.size() != 1 || s.unpackSizes.size() != 1) return false;
    const Coder& coder = s.coders[0];
    lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (coder.Is({0x03, 0x01, 0x01}) && coder.properties.size() == 5) filters[0].id = LZMA_FILTER_LZMA1;
    if (coder.Is({0x21}) && coder.properties.size() == 1) filters[0].id = LZMA_FILTER_LZMA2;
    if (filters[0].id == LZMA_VLI_UNKNOWN) return false;
    if (s.packSizes[0] > kMostHeader || s.unpackSizes[0] > kMostHeader) return false;
    std::vector<unsigned char> packed(static_cast<size_t>(s.packSizes[0]));
    if (archive.ReadAt(32 + s.packPosition, packed.data(), packed.size()) != packed.size()) return false;
    if (lzma_properties_decode(&filters[0], nullptr, coder.properties.data(), coder.properties.size()) != LZMA_OK) return false;
    header.assign(static_cast<size_t>(s.unpackSizes[0]), 0);
    // LZMA1 in 7z has no end mark: decoding stops once the header's size is out.
    lzma_stream stream = LZMA_STREAM_INIT;
    bool done = false;
    if (lzma_raw_decoder(&stream, filters) == LZMA_OK) {
        stream.next_in = packed.data();
        stream.avail_in = packed.size();
        stream.next_out = header.data();
        stream.avail_out = header.size();
        lzma_ret result = LZMA_OK;
        while (result == LZMA_OK && stream.avail_out > 0 && stream.avail_in > 0) result = lzma_code(&stream, LZMA_RUN);
        done = stream.avail_out == 0 && (result == LZMA_OK || result == LZMA_STREAM_END);
    }
    lzma_end(&stream);
    free(filters[0].options);
    return done;
}

bool SevenZipFits(ByteSource& archive, std::string& why) {
    unsigned char start[32];
    if (archive.ReadAt(0, start, sizeof start) != sizeof start) return true;
    // libarchive reads the header as far as it goes, whatever size the start header claims
    // (past the file's end too): so is it measured here, as far as it goes, bounded.
    const uint64_t offset = Le64(start + 12), size = std::min(Le64(start + 20), kMostHeader);
    if (size == 0 || offset > UINT64_MAX - 32) return true;
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    bytes.resize(archive.ReadAt(32 + offset, bytes.data(), bytes.size()));
    Fields fields(std::move(bytes));
    unsigned id;
    if (!fields.Byte(id)) return true;
    if (id == kEncodedHeader) {
        Streams packing;
        std::vector<unsigned char> header;
        if (!ReadStreams(fields, packing)) return true;
        // Whatever packs the header, libarchive allocates what it asks for before any entry.
        for (const Coder& coder : packing.coders) {
            if (!CoderFits(coder, "a 7z header", why)) return false;
        }
        if (!UnpackHeader(archive, packing, header)) return true;
        fields = Fields(std::move(header));
        if (!fields.Byte(id)) return true;
    }
    if (id != kHeader) return true;
    for (unsigned part; fields.Byte(part) && part != kEnd;) {
        if (part == kArchiveProperties) {  // 7-Zip writes none: an archive of another writer's
            for (unsigned type; fields.Byte(type) && type != kEnd;) {
                uint64_t length;
                if (!fields.Number(length) || !fields.Skip(length)) return true;
            }
        } else if (part == kAdditionalStreams || part == kMainStreams) {
            Streams streams;
            if (!ReadStreams(fields, streams)) return true;
            for (const Coder& coder : streams.coders) {
                if (!CoderFits(coder, "a 7z entry", why)) return false;
            }
            if (part == kMainStreams) return true;
        } else {
            return true;
        }
    }
    return true;
}

// xz's variable-length integers: 7 bits a byte, low first, at most 9 bytes.
bool XzNumber(const std::vector<unsigned char>& bytes, size_t& at, uint64_t& value) {
    value = 0;
    for (int i = 0; i < 9 && at < bytes.size(); ++i) {
        const unsigned char b = bytes[at++];
        value |= uint64_t{b & 0x7Fu} << (7 * i);
        if (!(b & 0x80)) return true;
    }
    return false;
}

// A block header's LZMA2 dictionary (filter 0x21, one byte of properties), where it has one.
bool XzBlockFits(ByteSource& archive, uint64_t at, std::string& why) {
    unsigned char size;
    if (archive.ReadAt(at, &size, 1) != 1 || size == 0) return false;
    std::vector<unsigned char> header((size + 1u) * 4u);
    if (archive.ReadAt(at, header.data(), header.size()) != header.size()) return false;
    size_t p = 2;
    uint64_t ignored;
    if ((header[1] & 0x40) && !XzNumber(header, p, ignored)) return false;  // packed size
    if ((header[1] & 0x80) && !XzNumber(header, p, ignored)) return false;  // unpacked size
    for (unsigned filter = 0; filter <= (header[1] & 3u); ++filter) {
        uint64_t id, length;
        if (!XzNumber(header, p, id) || !XzNumber(header, p, length) || length > header.size() - p) return false;
        if (id == 0x21 && length == 1) {
            if (TooLarge("an xz block with an LZMA2 dictionary", Lzma2Dictionary(header[p]), why)) return false;
        }
        p += static_cast<size_t>(length);
    }
    return true;
}

// xz (a .tar.xz, or a zip entry packed by xz, in [start, end)): every block's dictionary,
// the blocks found from each stream's index, walking the streams back from the end. A
// stream whose index cannot be followed is refused: liblzma would allocate a block's
// dictionary before it reads the index.
bool XzFits(ByteSource& archive, uint64_t start, uint64_t end, std::string& why) {
    const auto unreadable = [&] {
        why = "an xz stream whose index cannot be read";
        return false;
    };
    constexpr unsigned kMostStreams = 1000, kMostBlocks = 100000;
    constexpr uint64_t kMostPadding = 1 << 20;
    uint64_t padding = 0;
    unsigned streams = 0;
    while (end > start) {
        unsigned char word[12];
        if (end - start < 4 || archive.ReadAt(end - 4, word, 4) != 4) return unreadable();
        if (LittleEndian32(word) == 0) {  // stream padding
            end -= 4;
            if ((padding += 4) > kMostPadding) return unreadable();
            continue;
        }
        if (++streams > kMostStreams || end - start < 24 || archive.ReadAt(end - 12, word, 12) != 12 || word[10] != 'Y' ||
            word[11] != 'Z')
            return unreadable();
        const uint64_t indexSize = (uint64_t{LittleEndian32(word + 4)} + 1) * 4;
        if (indexSize > kMostHeader || indexSize > end - start - 24) return unreadable();
        std::vector<unsigned char> index(static_cast<size_t>(indexSize));
        const uint64_t indexAt = end - 12 - indexSize;
        if (archive.ReadAt(indexAt, index.data(), index.size()) != index.size() || index[0] != 0) return unreadable();
        size_t p = 1;
        uint64_t count;
        if (!XzNumber(index, p, count) || count > kMostBlocks) return unreadable();
        std::vector<uint64_t> blocks;
        uint64_t total = 0;
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t unpadded, unpacked;
            if (!XzNumber(index, p, unpadded) || !XzNumber(index, p, unpacked) || unpadded > indexAt) return unreadable();
            blocks.push_back((unpadded + 3) & ~uint64_t{3});
            total += blocks.back();
        }
        if (total > indexAt - start || indexAt - start - total < 12) return unreadable();
        const uint64_t streamAt = indexAt - total - 12;
        unsigned char magic[6];
        if (archive.ReadAt(streamAt, magic, 6) != 6 || std::memcmp(magic, "\xFD" "7zXZ\0", 6) != 0) return unreadable();
        uint64_t block = streamAt + 12;
        for (const uint64_t size : blocks) {
            if (!XzBlockFits(archive, block, why)) return why.empty() ? unreadable() : false;
            block += size;
        }
        end = streamAt;
    }
    return true;
}

// A zip entry whose local header is at `local`: its LZMA (14) or PPMd (98) properties, at
// the start of its data, or its xz (95) blocks; `packed` is its size, UINT64_MAX when unknown.
bool ZipEntryFits(ByteSource& archive, uint64_t local, unsigned method, uint64_t packed, std::string& why) {
    if (method != 14 && method != 98 && method != 95) return true;
    unsigned char header[30];
    if (archive.ReadAt(local, header, sizeof header) != sizeof header || std::memcmp(header, "PK\x03\x04", 4) != 0) return true;
    const uint64_t data = local + 30 + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
    if (method == 95) {
        if (packed != UINT64_MAX) return XzFits(archive, data, data + packed, why);
        why = "a zip entry in xz whose size neither its header nor the central directory gives";
        return false;
    }
    unsigned char props[9];
    if (archive.ReadAt(data, props, sizeof props) != sizeof props) return true;
    if (method == 14 && TooLarge("a zip entry with an LZMA dictionary", LittleEndian32(&props[5]), why)) return false;
    const uint64_t ppmdMemory = uint64_t{((props[0] | props[1] << 8) >> 4 & 0xFFu) + 1} << 20;
    return !(method == 98 && TooLarge("a zip entry with PPMd memory", ppmdMemory, why));
}

// The packed size of each entry the central directory lists, by its local header's offset,
// as far as the directory can be read.
std::map<uint64_t, uint64_t> ZipDirectorySizes(ByteSource& archive, uint64_t size) {
    std::map<uint64_t, uint64_t> sizes;
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(size, 22 + 65535));
    std::vector<unsigned char> end(tail);
    if (archive.ReadAt(size - tail, end.data(), tail) != tail) return sizes;
    size_t at = tail - 22 + 1;
    do {
        --at;
    } while (at > 0 && std::memcmp(&end[at], "PK\x05\x06", 4) != 0);
    if (std::memcmp(&end[at], "PK\x05\x06", 4) != 0) return sizes;
    const unsigned entries = end[at + 10] | end[at + 11] << 8;
    uint64_t central = LittleEndian32(&end[at + 16]);
    for (unsigned i = 0; i < entries; ++i) {
        unsigned char record[46];
        if (archive.ReadAt(central, record, sizeof record) != sizeof record || std::memcmp(record, "PK\x01\x02", 4) != 0) break;
        const unsigned nameSize = record[28] | record[29] << 8, extraSize = record[30] | record[31] << 8,
                       commentSize = record[32] | record[33] << 8;
        const uint64_t packed = LittleEndian32(&record[20]);
        sizes[LittleEndian32(&record[42])] = packed == 0xFFFFFFFF ? UINT64_MAX : packed;  // else in zip64's extra field
        central += sizeof record + nameSize + extraSize + commentSize;
    }
    return sizes;
}

// Zip: every entry libarchive may decode. It reads those the central directory lists or,
// where its own checks find the directory wanting, the local headers in turn; so every
// local header in the file is looked at (the whole file is read once more), its size taken
// from the directory where the header leaves it to a descriptor after the data.
bool ZipFits(ByteSource& archive, std::string& why) {
    const uint64_t size = archive.Size();
    if (size == UINT64_MAX || size < 22) return true;
    const std::map<uint64_t, uint64_t> listed = ZipDirectorySizes(archive, size);
    std::vector<unsigned char> chunk(1 << 20);
    for (uint64_t at = 0; at < size;) {
        const size_t got = archive.ReadAt(at, chunk.data(), chunk.size());
        if (got < 4) break;
        for (const unsigned char* p = chunk.data(); (p = static_cast<const unsigned char*>(
                                                         std::memchr(p, 'P', chunk.data() + got - 3 - p))) != nullptr;
             ++p) {
            if (std::memcmp(p, "PK\x03\x04", 4) != 0) continue;
            const uint64_t local = at + static_cast<uint64_t>(p - chunk.data());
            unsigned char header[30];
            if (archive.ReadAt(local, header, sizeof header) != sizeof header) continue;
            const unsigned method = header[8] | header[9] << 8, flags = header[6] | header[7] << 8;
            uint64_t packed = LittleEndian32(&header[18]);
            if ((flags & 8) || packed == 0xFFFFFFFF) {
                const auto entry = listed.find(local);
                packed = entry == listed.end() ? UINT64_MAX : entry->second;
            }
            if (!ZipEntryFits(archive, local, method, packed, why)) return false;
        }
        at += got - 3;  // a signature across the chunks' seam is found in the next
    }
    return true;
}

}  // namespace

bool WithinDecoderLimits(ByteSource& archive, std::string& why) {
    unsigned char magic[6] = {};
    archive.ReadAt(0, magic, sizeof magic);
    if (std::memcmp(magic, "7z\xBC\xAF\x27\x1C", 6) == 0) return SevenZipFits(archive, why);
    if (std::memcmp(magic, "PK", 2) == 0) return ZipFits(archive, why);
    if (std::memcmp(magic, "\xFD" "7zXZ\0", 6) == 0) return XzFits(archive, 0, archive.Size(), why);
    return true;
}
