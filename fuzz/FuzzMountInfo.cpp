// Fuzz target: Linux's mount table (/proc/self/mountinfo), as the kernel escapes it: parsed,
// then read from a file (as MARROWGATE_MOUNTINFO stands in for the kernel's) to find what
// is mounted at the root.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "detect/MountTable.h"

namespace {

// The table's file, which MARROWGATE_MOUNTINFO names in place of the kernel's.
std::string TableFile() {
    static const std::string file = [] {
        std::string path = FuzzScratchFolder("mounts") + "/mountinfo";
        setenv("MARROWGATE_MOUNTINFO", path.c_str(), 1);
        return path;
    }();
    return file;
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
    WriteFuzzFile(TableFile(), data, size);
    const auto root = FindMount("/");
    if (root && (root->mountPoint != "/" || root->root != "/")) __builtin_trap();  // the root's entry, whole
    return 0;
}
