#include "EcmWriter.h"

#include <cstring>

#include "RawSector.h"

namespace test {

namespace {

// Record types: 0 literal, 1 Mode 1, 2 Mode 2 Form 1, 3 Mode 2 Form 2.
struct Run {
    int type;
    uint64_t count;
};

void PutHead(Bytes& out, int type, uint64_t count) {
    uint64_t less = count - 1;
    unsigned char c = static_cast<unsigned char>(type | ((less & 0x1F) << 2));
    less >>= 5;
    while (true) {
        if (less != 0) c |= 0x80;
        out.push_back(c);
        if (less == 0) break;
        c = static_cast<unsigned char>(less & 0x7F);
        less >>= 7;
    }
}

int FromBcd(unsigned char b) { return (b >> 4) * 10 + (b & 15); }

// The disc address a raw header records, or -1.
int64_t AddressOf(const unsigned char* raw) {
    return (int64_t{FromBcd(raw[12])} * 60 + FromBcd(raw[13])) * 75 + FromBcd(raw[14]) - 150;
}

// Which record type stores this 2352-byte sector exactly: 0 when none does.
int TypeOf(const unsigned char* raw) {
    static const unsigned char sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    if (std::memcmp(raw, sync, 12) != 0) return 0;
    const int64_t lba = AddressOf(raw);
    if (lba < 0) return 0;
    unsigned char made[kRawSectorSize];
    if (raw[15] == 1) {
        MakeRawMode1Sector(static_cast<uint32_t>(lba), raw + 16, made);
        return std::memcmp(made, raw, kRawSectorSize) == 0 ? 1 : 0;
    }
    if (raw[15] != 2) return 0;
    if (raw[18] & 0x20) {
        MakeRawForm2Sector(static_cast<uint32_t>(lba), raw + 24, made);
        return std::memcmp(made, raw, kRawSectorSize) == 0 ? 3 : 0;
    }
    MakeRawForm1Sector(static_cast<uint32_t>(lba), raw + 24, made);
    return std::memcmp(made, raw, kRawSectorSize) == 0 ? 2 : 0;
}

// Appends what one unit of `type` stores of the sector at `raw`.
void PutUnit(Bytes& out, int type, const unsigned char* raw) {
    switch (type) {
    case 1: out.insert(out.end(), raw + 12, raw + 15); out.insert(out.end(), raw + 16, raw + 16 + 2048); break;
    case 2: out.insert(out.end(), raw + 20, raw + 24 + 2048); break;
    case 3: out.insert(out.end(), raw + 20, raw + 24 + 2324); break;
    }
}

}  // namespace

uint32_t BitwiseEdc(const Bytes& data) {
    uint32_t edc = 0;
    for (unsigned char byte : data) {
        edc ^= byte;
        for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ ((edc & 1) ? 0xD8018001u : 0u);
    }
    return edc;
}

Bytes EncodeEcm(const Bytes& image, EcmCounts* counts) {
    EcmCounts counted;
    // Each piece of the image: literal bytes, or a sector of a type; runs of a kind become one record.
    struct Piece {
        int type;
        size_t at, size;
    };
    std::vector<Piece> pieces;
    const auto add = [&](int type, size_t at, size_t size) {
        if (!pieces.empty() && pieces.back().type == type && (type != 0 || pieces.back().at + pieces.back().size == at)) {
            pieces.back().size += size;
            return;
        }
        pieces.push_back({type, at, size});
    };
    size_t at = 0;
    for (; at + kRawSectorSize <= image.size(); at += kRawSectorSize) {
        const int type = TypeOf(image.data() + at);
        if (type >= 2) add(0, at, 16);  // a Mode 2 sector's sync and header travel as they are
        add(type, at, type == 0 ? kRawSectorSize : 1);  // a sector's `at` is where its run starts
    }
    if (at < image.size()) add(0, at, image.size() - at);

    Bytes out = {'E', 'C', 'M', 0};
    for (const Piece& piece : pieces) {
        PutHead(out, piece.type, piece.size);
        ++counted.records;
        if (piece.type == 0) {
            out.insert(out.end(), image.begin() + static_cast<std::ptrdiff_t>(piece.at),
                       image.begin() + static_cast<std::ptrdiff_t>(piece.at + piece.size));
            counted.literalBytes += piece.size;
            continue;
        }
        for (size_t i = 0; i < piece.size; ++i) PutUnit(out, piece.type, image.data() + piece.at + i * kRawSectorSize);
        (piece.type == 1 ? counted.mode1 : piece.type == 2 ? counted.form1 : counted.form2) += piece.size;
    }
    PutHead(out, 0, uint64_t{1} << 32);  // the end: count less one is 0xFFFFFFFF
    const uint32_t edc = BitwiseEdc(image);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(edc >> (8 * i)));
    if (counts) *counts = counted;
    return out;
}

}  // namespace test
