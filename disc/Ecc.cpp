// The ECC of a raw sector, which CHD files strip from the sectors they store and we restore.
#include "Edc.h"

#include <cstring>

namespace {

// One set of parity words over the 2340 bytes from the header on (P: 86 words of 24 bytes,
// Q: 52 of 43), and where each word's bytes lie: at[minor][major]. `width` rounds the words
// up to whole vectors; the lanes past the last word read byte 0, and their sums go unused.
template <uint32_t majorCount, uint32_t minorCount, uint32_t width>
struct ParityWords {
    static_assert(width >= majorCount && width % 16 == 0, "whole vectors");
    static constexpr uint32_t kCount = majorCount, kLength = minorCount, kWidth = width;
    uint16_t at[minorCount][width] = {};
    ParityWords(uint32_t majorMult, uint32_t minorInc) {
        const uint32_t size = majorCount * minorCount;
        for (uint32_t major = 0; major < majorCount; ++major) {
            uint32_t index = (major >> 1) * majorMult + (major & 1);
            for (uint32_t minor = 0; minor < minorCount; ++minor) {
                at[minor][major] = static_cast<uint16_t>(index);
                index += minorInc;
                if (index >= size) index -= size;
            }
        }
    }
};

// GF(2^8) with x^8+x^4+x^3+x^2+1: multiplying by alpha (eccF), and dividing by alpha+1 (eccB);
// and the two sets of words.
struct EccTables {
    unsigned char eccF[256];
    unsigned char eccB[256];
    ParityWords<86, 24, 96> p{2, 86};
    ParityWords<52, 43, 64> q{86, 88};
    EccTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            eccF[i] = static_cast<unsigned char>(j);
            eccB[i ^ j] = static_cast<unsigned char>(i);
        }
    }
};

const EccTables& GetEccTables() {
    static const EccTables tables;
    return tables;
}

// Multiplying by alpha without a table, so that a row of words is stepped at once (the
// compiler turns the loop below into vector code).
inline unsigned char TimesAlpha(unsigned char x) {
    return static_cast<unsigned char>((x << 1) ^ (-(x >> 7) & 0x1D));
}

// Each word's parity comes of a Horner sum of its bytes. Taken a word at a time, every step
// waits for the one before; the words are independent, so they are stepped together, a row
// of bytes (one of each word) at a time.
template <typename Words>
void ComputeParity(const unsigned char* source, const Words& words, unsigned char* dest) {
    constexpr uint32_t width = Words::kWidth;
    unsigned char a[width] = {}, b[width] = {};
    for (uint32_t minor = 0; minor < Words::kLength; ++minor) {
        unsigned char row[width];
        for (uint32_t major = 0; major < width; ++major) row[major] = source[words.at[minor][major]];
        for (uint32_t major = 0; major < width; ++major) {
            a[major] = TimesAlpha(a[major] ^ row[major]);
            b[major] ^= row[major];
        }
    }
    const EccTables& t = GetEccTables();
    for (uint32_t major = 0; major < Words::kCount; ++major) {
        const unsigned char parity = t.eccB[t.eccF[a[major]] ^ b[major]];
        dest[major] = parity;
        dest[major + Words::kCount] = parity ^ b[major];
    }
}

}  // namespace

void ComputeEcc(unsigned char* raw) {
    // Mode 2 takes the header as zero: its sectors may move (the address is not protected).
    unsigned char header[4];
    std::memcpy(header, raw + 12, 4);
    if (raw[15] == 2) std::memset(raw + 12, 0, 4);
    const EccTables& t = GetEccTables();
    ComputeParity(raw + 12, t.p, raw + 2076);  // P
    ComputeParity(raw + 12, t.q, raw + 2248);  // Q, over P too
    std::memcpy(raw + 12, header, 4);
}
