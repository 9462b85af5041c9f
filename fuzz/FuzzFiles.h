// What the fuzz targets that read files share: a scratch folder of their own, inputs
// written as files, and inputs that hold a set of files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

// A folder of this process's own under $TMPDIR (else /tmp), made once: "mgNAME-XXXXXX".
inline std::string FuzzScratchFolder(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mg" + name + "-XXXXXX";
    return std::string(mkdtemp(&pattern[0]));
}

inline void WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// An input that holds `count` files after its first byte: their sizes but the first's (4
// bytes each, little-endian), then the first file (what the others leave), then the others,
// each cut short where the input ends. Empty when the sizes do not fit.
inline std::vector<std::pair<const uint8_t*, size_t>> FuzzFileSet(const uint8_t* data, size_t size, size_t count) {
    size_t at = 1;
    std::vector<uint64_t> sizes;
    for (size_t i = 1; i < count; ++i, at += 4) {
        if (at + 4 > size) return {};
        sizes.push_back(uint64_t{data[at]} | uint64_t{data[at + 1]} << 8 | uint64_t{data[at + 2]} << 16 | uint64_t{data[at + 3]} << 24);
    }
    uint64_t others = 0;
    for (uint64_t bytes : sizes) others += bytes;
    const size_t first = static_cast<size_t>(std::max<uint64_t>(size - at, others) - others);
    std::vector<std::pair<const uint8_t*, size_t>> files = {{data + at, first}};
    at += first;
    for (uint64_t bytes : sizes) {
        const size_t taken = static_cast<size_t>(std::min<uint64_t>(bytes, size - at));
        files.push_back({data + at, taken});
        at += taken;
    }
    return files;
}
