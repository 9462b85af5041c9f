// RAR 4's blocks: each a header (CRC-16 as the low half of the CRC-32 of what follows it,
// type, flags, size) and, for a file, its data.
#include "RarWriter.h"

#include <algorithm>
#include <cstdint>

#include "disc/Crc32.h"

namespace test {

namespace {

void Put16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}
void Put32(Bytes& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A block: `body` is what follows the size field.
void PutBlock(Bytes& out, unsigned char type, uint16_t flags, const Bytes& body) {
    Bytes header;
    header.push_back(type);
    Put16(header, flags);
    Put16(header, static_cast<uint32_t>(7 + body.size()));
    header.insert(header.end(), body.begin(), body.end());
    Put16(out, Crc32(header.data(), header.size()) & 0xFFFF);
    out.insert(out.end(), header.begin(), header.end());
}

}  // namespace

std::vector<Bytes> StoredRar4(const std::vector<std::pair<std::string, Bytes>>& files, size_t volumeData) {
    const bool inVolumes = volumeData > 0;
    std::vector<Bytes> volumes;
    Bytes out;
    size_t room = 0;
    const auto begin = [&] {
        out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
        // the archive's header (reserved fields): a volume, and which is the first
        PutBlock(out, 0x73, inVolumes ? (volumes.empty() ? 0x0101 : 0x0001) : 0, Bytes(6, 0));
        room = inVolumes ? volumeData : SIZE_MAX;
    };
    const auto end = [&](bool more) {
        PutBlock(out, 0x7B, 0x4000 | (more ? 0x0001 : 0), Bytes());  // the end, and whether a volume follows
        volumes.push_back(std::move(out));
    };
    begin();
    for (const auto& [name, data] : files) {
        std::string stored = name;
        for (char& c : stored) {
            if (c == '/') c = '\\';
        }
        size_t at = 0;
        do {
            if (room == 0) {
                end(true);
                begin();
            }
            const size_t part = std::min(room, data.size() - at);
            const bool before = at > 0, after = at + part < data.size();
            Bytes body;
            Put32(body, static_cast<uint32_t>(part));         // packed, in this volume
            Put32(body, static_cast<uint32_t>(data.size()));  // unpacked
            body.push_back(0);                                // MS-DOS
            // A part's CRC, but the last part's is the whole file's.
            Put32(body, after ? Crc32(data.data() + at, part) : Crc32(data.data(), data.size()));
            Put32(body, 0x5A210000);  // 2025-01-01, as DOS keeps time
            body.push_back(20);       // needs RAR 2.0 to unpack
            body.push_back(0x30);     // stored
            Put16(body, static_cast<uint32_t>(stored.size()));
            Put32(body, 0x20);  // archive attribute
            body.insert(body.end(), stored.begin(), stored.end());
            PutBlock(out, 0x74, 0x8000 | (before ? 0x01 : 0) | (after ? 0x02 : 0), body);
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + part));
            at += part;
            room -= part;
        } while (at < data.size());
    }
    end(false);
    return volumes;
}

}  // namespace test
