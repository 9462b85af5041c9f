// An ECM encoder for the tests: what ECM drops from each sector is rebuilt by the test
// side's own sector writer and compared, so that a sector is stored without its codes only
// where they rebuild it exactly; everything else is stored as literal bytes.
#pragma once

#include <cstdint>

#include "IsoBuilder.h"

namespace test {

struct EcmCounts {
    uint64_t literalBytes = 0;
    uint64_t mode1 = 0, form1 = 0, form2 = 0;  // sectors stored without their codes
    uint32_t records = 0;
};

// `image` as an ECM file: raw sectors found at every 2352-byte step.
Bytes EncodeEcm(const Bytes& image, EcmCounts* counts = nullptr);

// The EDC of `data`, bit by bit: the CD's polynomial, reflected, from 0.
uint32_t BitwiseEdc(const Bytes& data);

}  // namespace test
