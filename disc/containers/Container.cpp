// The one table of containers, and what they share. A new format is a module and a line here.
#include "Container.h"

#include <cerrno>

#include "Ecm.h"
#include "Sheet.h"

#ifndef MG_CHD
// A build without the CHD reader's libraries still knows a CHD, and says what to do.
namespace {
bool LooksLikeChd(const FileHead& head) { return head.first.compare(0, sizeof kChdMagic - 1, kChdMagic) == 0; }
bool RefuseChd(const FileHead& head, DiscFiles&, DiscLayout&, DiscProblem& problem) {
    return Refuse(problem, head.path,
                  "a CHD image, which this build does not read (marrowgate-import for Linux does; "
                  "\"chdman extractcd\" makes a .cue and .bin of it)");
}
}  // namespace
const ContainerFormat kChd = {"a CHD", LooksLikeChd, nullptr, ".chd", RefuseChd};
#endif

bool LooksLikeArchive(const FileHead& head) {
    const std::string& b = head.first;
    const auto starts = [&](const char* magic, size_t size) { return b.compare(0, size, magic, size) == 0; };
    return starts("PK\x03\x04", 4) || starts("PK\x05\x06", 4) || starts("PK\x07\x08", 4) ||  // zip
           starts("7z\xBC\xAF\x27\x1C", 6) ||                                              // 7z
           starts("Rar!\x1A\x07", 6) ||                                                    // RAR 4 and 5
           starts("\x1F\x8B", 2) || starts("BZh", 3) || starts("\xFD" "7zXZ\x00", 6) ||     // gzip, bzip2, xz
           starts("\x28\xB5\x2F\xFD", 4) ||                                                // Zstandard
           (b.size() >= 262 && b.compare(257, 5, "ustar") == 0);                           // tar
}

#ifndef MG_ARCHIVES
// A build without libarchive still knows an archive by its first bytes, and says what to do.
namespace {
bool RefuseArchive(const FileHead& head, DiscFiles&, DiscLayout&, DiscProblem& problem) {
    return Refuse(problem, head.path, "an archive, which this build does not read (marrowgate-import for Linux does): extract it first");
}
}  // namespace
const ContainerFormat kArchive = {"an archive", LooksLikeArchive, nullptr, nullptr, RefuseArchive};
std::string ArchiveStart(const std::string& path) { return path; }
#endif

namespace {

const ContainerFormat* const kContainers[] = {
    &kChd,
    &kAlcohol,
    &kCloneCd,
    &kNero,
    &kTocFile,  // before the cue sheet: both may start with CATALOG
    &kCueSheet,
    &kArchive,
    &kInnoSetup,
    &kBareImage,
    nullptr,
};

// Sizes as people read them: bytes, KiB or MiB, rounded up so that a size over a limit
// never reads as the limit. Each limit is far past the fuzz inputs' 64 to 256 KiB: only the
// suites' large files reach the words.
std::string SizeText(uint64_t bytes) {
    if (bytes < 10 * 1024) return std::to_string(bytes) + " bytes";
    if (bytes < 10 * 1024 * 1024 && bytes % (1 << 20) != 0) return std::to_string((bytes + 1023) / 1024) + " KiB";
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

}  // namespace

const ContainerFormat* const* Containers() { return kContainers; }

bool Refuse(DiscProblem& problem, const std::string& path, const std::string& why) {
    problem = {DiscFault::BadContainer, path, 0, why};
    return false;
}

std::string OverLimit(const char* kind, uint64_t limit, uint64_t size) {
    return std::string(kind) + " is at most " + SizeText(limit) + "; this one is " + SizeText(size);
}

bool DiscFiles::Open(const std::string& path, FileHead& head, DiscProblem& problem) {
    const auto found = m_opened.find(path);
    if (found != m_opened.end()) {
        head = found->second;
        return true;
    }
    head = {};
    head.path = path;
    if (!m_store->Open(path, head.source, head.size, problem)) {
        // A sheet names game.bin where only its ECM file, game.bin.ecm, is there.
        const std::string ecm = problem.systemError == ENOENT ? ExistingPath(*m_store, path + ".ecm") : std::string();
        DiscProblem ignored;
        if (ecm.empty() || !m_store->Open(ecm, head.source, head.size, ignored)) return false;
        head.path = ecm;
        problem = {};
    }
    if (!ReadHead(head, problem)) return false;
    m_opened[path] = head;
    return true;
}

bool DiscFiles::ReadHead(FileHead& head, DiscProblem& problem) {
    char buffer[kHeadBytes];
    head.first.assign(buffer, head.source->ReadAt(0, buffer, sizeof buffer));
    // A stream that cannot even give its start (a member packed by a method not read) says why.
    const std::string fault = head.first.size() < sizeof buffer ? head.source->Fault() : std::string();
    if (!fault.empty()) return Refuse(problem, head.path, fault);
    if (IsEcm(head.first)) {
        // Decoded as it is read: every container sees the image it holds.
        std::string why;
        head.source = OpenEcm(head.source, head.path, why);
        if (!head.source) return Refuse(problem, head.path, why);
        head.size = head.source->Size();
        head.first.assign(buffer, head.source->ReadAt(0, buffer, sizeof buffer));
    }
    return true;
}

std::string FileTail(const FileHead& head) {
    char buffer[16];
    if (!head.source || head.size == UINT64_MAX || head.size < sizeof buffer) return {};
    return std::string(buffer, head.source->ReadAt(head.size - sizeof buffer, buffer, sizeof buffer));
}
