// ISO 9660 directory records (ECMA-119 9.1): their fields, and a record as the walk keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kBlockSize = 2048;
constexpr uint32_t kDescriptorOffset = 16 * kBlockSize;
constexpr uint32_t kRootRecordOffset = 156;  // inside the primary volume descriptor
constexpr uint64_t kAddressSpace = uint64_t{1} << 32;

// Directory record fields (ECMA-119 9.1).
constexpr size_t kRecordLength = 0;
constexpr size_t kRecordExtent = 2;
constexpr size_t kRecordDataLength = 10;
constexpr size_t kRecordDate = 18;  // 7 bytes: years since 1900, month, day, h, min, s, GMT offset
constexpr size_t kRecordFlags = 25;
constexpr size_t kRecordIdLength = 32;
constexpr size_t kRecordId = 33;
constexpr size_t kMinRecordLength = 34;  // the fixed part and at least one identifier byte
constexpr unsigned char kFlagDirectory = 0x02;
constexpr unsigned char kFlagMultiExtent = 0x80;  // not the file's last section
static_assert(kRootRecordOffset + kMinRecordLength <= kBlockSize, "root record inside the descriptor");

constexpr int64_t kNoTime = INT64_MIN;

// One extent of a file's data.
struct Section {
    uint32_t extent;
    uint32_t length;
};

struct Record {
    std::string identifier;
    uint32_t extent = 0;
    uint32_t dataLength = 0;
    bool isDirectory = false;
    bool multiExtent = false;    // more sections of this file follow, in the next records
    int64_t recorded = kNoTime;  // seconds since 1970, UTC
    // A file's sections, in record order: one, or those of a multi-extent chain.
    std::vector<Section> sections;
    bool brokenChain = false;    // its multi-extent chain broke off
};

// The bytes of a file's sections together.
uint64_t FileSize(const Record& record);

// A directory record's recording date (ECMA-119 9.1.5) at `p` in seconds since 1970, UTC;
// kNoTime when the fields are out of range (all zero means "not recorded").
int64_t RecordedTime(const unsigned char* p);
