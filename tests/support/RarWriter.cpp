// RAR 4's blocks: each a header (CRC-16 as the low half of the CRC-32 of what follows it,
// type, flags, size) and, for a file, its data.
#include "RarWriter.h"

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

Bytes StoredRar4(const std::vector<std::pair<std::string, Bytes>>& files) {
    Bytes out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    PutBlock(out, 0x73, 0, Bytes(6, 0));  // the archive's header: reserved fields
    for (const auto& [name, data] : files) {
        std::string stored = name;
        for (char& c : stored) {
            if (c == '/') c = '\\';
        }
        Bytes body;
        Put32(body, static_cast<uint32_t>(data.size()));  // packed
        Put32(body, static_cast<uint32_t>(data.size()));  // unpacked
        body.push_back(0);                                // MS-DOS
        Put32(body, Crc32(data.data(), data.size()));
        Put32(body, 0x5A210000);  // 2025-01-01, as DOS keeps time
        body.push_back(20);       // needs RAR 2.0 to unpack
        body.push_back(0x30);     // stored
        Put16(body, static_cast<uint32_t>(stored.size()));
        Put32(body, 0x20);  // archive attribute
        body.insert(body.end(), stored.begin(), stored.end());
        PutBlock(out, 0x74, 0x8000, body);
        out.insert(out.end(), data.begin(), data.end());
    }
    PutBlock(out, 0x7B, 0x4000, Bytes());  // the end
    return out;
}

}  // namespace test
