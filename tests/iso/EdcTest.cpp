// The sector EDC against a plain bit-by-bit CRC, the ECC against the parity checks it must
// pass, the CHD's CRC-16 against its check value, and what a sector's codes say.
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "RawSector.h"
#include "disc/Edc.h"
#ifdef MG_CHD
#include "disc/containers/chd/ChdFormat.h"
#endif

namespace {

uint32_t BitByBit(const unsigned char* data, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xD8018001u : 0);
    }
    return crc;
}

TEST(Edc, MatchesTheBitByBitCrcForEveryLengthAndAlignment) {
    std::mt19937 random(1207);
    std::vector<unsigned char> data(2100);
    for (auto& byte : data) byte = static_cast<unsigned char>(random());
    for (size_t start = 0; start < 8; ++start) {
        for (size_t size : {0, 1, 7, 8, 9, 63, 2064}) {
            EXPECT_EQ(ComputeEdc(data.data() + start, size), BitByBit(data.data() + start, size)) << start << " " << size;
        }
    }
}

// Every method this processor runs (the table anywhere; PCLMULQDQ or PMULL where it has
// them) gives the bit-by-bit EDC: on random sectors, and on every length around the
// folding's steps of 16 and 64 bytes.
TEST(Edc, EveryMethodThatRunsAgrees) {
    std::mt19937 random(2352);
    std::vector<unsigned char> data(2100 * 64 + 2352);  // room past the last for the longest size
    for (auto& byte : data) byte = static_cast<unsigned char>(random());
    int methods = 0;
    for (EdcMethod method : kEdcMethods) {
        if (!EdcMethodRuns(method)) continue;
        ++methods;
        for (size_t sector = 0; sector < 64; ++sector) {
            const unsigned char* start = data.data() + sector * 2100 + sector % 16;
            for (size_t size : {size_t{2064}, size_t{2056}, size_t{2332}}) {
                ASSERT_EQ(ComputeEdcWith(method, start, size), BitByBit(start, size))
                    << EdcMethodName(method) << ", sector " << sector << ", " << size << " bytes";
            }
        }
        for (size_t size = 0; size <= 300; ++size) {
            ASSERT_EQ(ComputeEdcWith(method, data.data() + 3, size), BitByBit(data.data() + 3, size))
                << EdcMethodName(method) << ", " << size << " bytes";
        }
    }
    EXPECT_GE(methods, 1);
    std::printf("EDC methods checked here: %d (ComputeEdc uses %s)\n", methods, EdcMethodName(FastestEdcMethod()));
}

TEST(Edc, ASectorIsSoundDamagedOrWithoutCodes) {
    std::vector<unsigned char> user(2048, 0x42), raw(kRawSectorSize);
    MakeRawMode1Sector(16, user.data(), raw.data());
    EXPECT_EQ(CheckMode1Sector(raw.data()), SectorCodes::Sound);
    raw[100] ^= 1;
    EXPECT_EQ(CheckMode1Sector(raw.data()), SectorCodes::Damaged);
    std::fill(raw.begin() + 2064, raw.end(), 0);
    EXPECT_EQ(CheckMode1Sector(raw.data()), SectorCodes::Absent);
}

// ECMA-130's P and Q words are codewords of a Reed-Solomon code over GF(2^8) whose checks
// are s0 = c0 + c1 + ... and s1 = c0 a^(n-1) + c1 a^(n-2) + ... (a: alpha), both zero; the
// two parity bytes that make them zero are the only ones. Each word's bytes, as ECMA-130
// picks them from the sector: P's 86 columns of 24 bytes, Q's 52 diagonals of 43.
unsigned char Alpha(unsigned char x) { return static_cast<unsigned char>((x << 1) ^ ((x & 0x80) ? 0x1D : 0)); }

void ExpectParityChecksHold(const unsigned char* raw, const char* what) {
    std::vector<unsigned char> sector(raw, raw + kRawSectorSize);
    if (sector[15] == 2) std::fill(sector.begin() + 12, sector.begin() + 16, 0);  // Mode 2: the header counts as zero
    const unsigned char* from = sector.data() + 12;
    struct Word { uint32_t count, length, mult, inc, parity; };
    for (const Word& w : {Word{86, 24, 2, 86, 2076}, Word{52, 43, 86, 88, 2248}}) {
        for (uint32_t major = 0; major < w.count; ++major) {
            std::vector<unsigned char> word;
            for (uint32_t minor = 0; minor < w.length; ++minor) {
                const uint32_t index = ((major >> 1) * w.mult + (major & 1) + minor * w.inc) % (w.count * w.length);
                word.push_back(from[index]);
            }
            word.push_back(sector[w.parity + major]);
            word.push_back(sector[w.parity + w.count + major]);
            unsigned char s0 = 0, s1 = 0;
            for (unsigned char c : word) {
                s0 ^= c;
                s1 = static_cast<unsigned char>(Alpha(s1) ^ c);
            }
            ASSERT_EQ(s0 | s1, 0) << what << ": " << (w.count == 86 ? "P" : "Q") << " word " << major;
        }
    }
}

TEST(Ecc, EveryParityWordPassesItsChecks) {
    std::mt19937 random(2076);
    std::vector<unsigned char> raw(kRawSectorSize);
    for (int sector = 0; sector < 32; ++sector) {
        for (auto& byte : raw) byte = static_cast<unsigned char>(random());
        raw[15] = sector % 2 ? 2 : 1;
        const std::vector<unsigned char> before(raw);
        ComputeEcc(raw.data());
        EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 2076, before.begin())) << "only the parity changes";
        ExpectParityChecksHold(raw.data(), raw[15] == 2 ? "Mode 2" : "Mode 1");
    }
}

#ifdef MG_CHD
// CRC-16/CCITT-FALSE's check value, and a byte at a time for every length around its steps.
TEST(Crc16, MatchesItsCheckValueAndTheBytewiseCrc) {
    EXPECT_EQ(Crc16(reinterpret_cast<const unsigned char*>("123456789"), 9), 0x29B1);
    std::mt19937 random(16);
    std::vector<unsigned char> data(100);
    for (auto& byte : data) byte = static_cast<unsigned char>(random());
    for (size_t size = 0; size <= data.size(); ++size) {
        uint16_t crc = 0xFFFF;
        for (size_t i = 0; i < size; ++i) {
            crc ^= static_cast<uint16_t>(data[i] << 8);
            for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        ASSERT_EQ(Crc16(data.data(), size), crc) << size << " bytes";
    }
}
#endif

}  // namespace
