// Fuzz target: Linux's mount table (/proc/self/mountinfo), as the kernel escapes it: parsed,
// then read from a file (as MARROWGATE_MOUNTINFO stands in for the kernel's) to find what
// is mounted at the root.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "detect/MountTable.h"

namespace {

std::string TableFile() {
    static std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mgmounts-XXXXXX";
        std::string folder = mkdtemp(&pattern[0]);
        std::string file = folder + "/mountinfo";
        setenv("MARROWGATE_MOUNTINFO", file.c_str(), 1);
        return file;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const auto& entry : ParseMountInfo(text)) {
        total += entry.mountPoint.size() + entry.root.size() + entry.type.size() + entry.source.size();
        (void)IsDiscFileSystem(entry.type);
    }
    if (total > size) __builtin_trap();  // unescaping only shortens fields, which never overlap
    FILE* file = std::fopen(TableFile().c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const auto root = FindMount("/");
    if (root && (root->mountPoint != "/" || root->root != "/")) __builtin_trap();  // the root's entry, whole
    return 0;
}
