// Rips inside archives: the archive's members are a store of files like a folder's, and
// the rip is found in it as a player would find it: the sheet, or the only file the size
// of an image, at any depth. Its files are read as the archive delivers them, forward,
// nothing of them written to disk.
#include <algorithm>
#include <map>

#include "ArchiveSet.h"
#include "DecoderLimits.h"
#include "Volumes.h"
#include "disc/containers/Container.h"
#include "disc/containers/Sheet.h"

namespace {

const char* const kSheets[] = {".cue", ".toc", ".ccd", ".mds"};
// Files beside a rip that are never its image, whatever their size.
const char* const kNotImages[] = {".txt", ".nfo", ".diz", ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".pdf", ".htm", ".html",
                                  ".sfv", ".md5", ".sha1", ".url", ".doc", ".rtf", ".xml", ".json", ".log", ".m3u", ".sub"};
constexpr uint64_t kSmallestImage = 17 * 2048;  // up to the volume descriptor

bool EndsWithAny(const std::string& name, const char* const* begin, const char* const* end) {
    return std::any_of(begin, end, [&](const char* extension) { return HasExtension(name, extension); });
}

// The archive's members as a store, under the archive's own path: "game.7z/Game/game.cue".
class ArchiveStore : public FileStore {
public:
    ArchiveStore(std::shared_ptr<ArchiveSet> set, std::string prefix) : m_set(std::move(set)), m_prefix(std::move(prefix)) {
        const auto& members = m_set->members();
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i].safe && members[i].regular) m_index.emplace(members[i].name, i);
        }
    }
    bool Exists(const std::string& path) override { return Find(path) != m_index.end(); }
    bool Visit(const std::string& folder, const std::function<bool(const std::string&)>& visit) override {
        if (folder.compare(0, m_prefix.size(), m_prefix) != 0) return false;
        const std::string inside = folder.substr(m_prefix.size());
        for (const auto& [name, index] : m_index) {
            if (name.compare(0, inside.size(), inside) == 0 && name.find('/', inside.size()) == std::string::npos &&
                visit(name.substr(inside.size())))
                return true;
        }
        return false;
    }
    bool Open(const std::string& path, std::shared_ptr<ByteSource>& source, uint64_t& size, DiscProblem& problem) override {
        const auto found = Find(path);
        if (found == m_index.end()) {
            problem = {DiscFault::NotOpened, path, ENOENT, ""};
            return false;
        }
        const ArchiveMember& member = m_set->members()[found->second];
        if (member.encrypted) return Refuse(problem, path, "password-protected: it cannot be read without its password");
        source = m_set->Member(found->second);
        size = member.size;
        return true;
    }

private:
    std::map<std::string, size_t>::const_iterator Find(const std::string& path) const {
        if (path.compare(0, m_prefix.size(), m_prefix) != 0) return m_index.end();
        return m_index.find(path.substr(m_prefix.size()));
    }
    std::shared_ptr<ArchiveSet> m_set;
    const std::string m_prefix;
    std::map<std::string, size_t> m_index;  // safe, regular members by name
};

std::string Listed(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string text;
    for (size_t i = 0; i < names.size() && i < 8; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > 8) text += ", and " + std::to_string(names.size() - 8) + " more";
    return text;
}

// The member the disc is read from: the sheet, or the only image-sized file. False with
// why there is none to choose.
bool ChooseRip(const ArchiveSet& set, const std::string& asked, std::string& rip, std::string& why) {
    if (!asked.empty()) {  // --member, the user's word: no fuzz target names one
        std::vector<std::string> names;
        for (const ArchiveMember& member : set.members()) {
            if (!member.regular || !member.safe) continue;
            if (member.name == asked) {
                rip = member.name;
                return true;
            }
            names.push_back(member.name);
        }
        why = "no member named " + asked + " (it holds " + (names.empty() ? std::string("none") : Listed(names)) + ")";
        return false;
    }
    std::vector<std::string> sheets, images, others;
    for (const ArchiveMember& member : set.members()) {
        if (!member.regular || !member.safe) continue;
        if (EndsWithAny(member.name, std::begin(kSheets), std::end(kSheets))) sheets.push_back(member.name);
        else if (member.size >= kSmallestImage && !EndsWithAny(member.name, std::begin(kNotImages), std::end(kNotImages)))
            images.push_back(member.name);
        else others.push_back(member.name);
    }
    const std::vector<std::string>& choice = sheets.empty() ? images : sheets;
    if (choice.size() == 1) {
        rip = choice.front();
        return true;
    }
    if (choice.empty()) {
        why = set.members().empty() ? "an archive with nothing in it"
              : others.empty()      ? "an archive without a disc image in it: only folders, links, or names that lead outside it"
                                    : "an archive without a disc image in it: it holds " + Listed(others);
        return false;
    }
    why = "an archive of more than one disc: " + Listed(choice) + "; name one with --member";
    return false;
}

// An archive that claims more than a disc holds, or more than any disc's data could be
// packed into its size, is refused before anything of it is decoded.
bool Plausible(const ArchiveSet& set, uint64_t packed, std::string& why) {
    constexpr uint64_t kMostRatio = 20000;  // a disc of nothing but zeros packs to less; no real rip does
    uint64_t claimed = 0;
    for (const ArchiveMember& member : set.members()) {
        if (!member.regular || member.size == UINT64_MAX) continue;
        if (member.size > MostMemberBytes()) {
            why = member.name + " claims " + std::to_string(member.size) + " bytes, more than any disc holds";
            return false;
        }
        claimed += member.size;
    }
    if (packed > 0 && claimed / kMostRatio > packed) {
        why = "its members claim " + std::to_string(claimed) + " bytes, more than " + std::to_string(kMostRatio) +
              " times its own size: no disc packs that small";
        return false;
    }
    return true;
}

bool ReadArchive(const FileHead& head, DiscFiles& files, DiscLayout& layout, DiscProblem& problem) {
    const ArchiveVolumes volumes = VolumesOnDisk(head.path);
    if (volumes.paths.empty()) {  // named by a later volume whose first is gone: the fuzz targets' names are fixed
        problem = {DiscFault::NotOpened, volumes.next, ENOENT, "the first volume of the set"};
        return false;
    }
    std::vector<std::shared_ptr<ByteSource>> sources;
    for (const std::string& volume : volumes.paths) {
        FileHead opened;
        if (volume == head.path) opened = head;
        else if (!files.Open(volume, opened, problem)) return false;
        sources.push_back(opened.source);
    }
    auto set = std::make_shared<ArchiveSet>(volumes.paths, sources, volumes.joined, volumes.next);
    std::string why;
    if (set->stream() && !WithinDecoderLimits(*set->stream(), why)) return Refuse(problem, head.path, why);
    if (!set->List(why)) {
        if (!volumes.next.empty() && volumes.paths.size() > 1) why += " (is a volume missing? looked for " + volumes.next + ")";
        return Refuse(problem, head.path, why);
    }
    std::string rip;
    if (!ChooseRip(*set, files.options().member, rip, why)) return Refuse(problem, head.path, why);
    uint64_t packed = 0;
    for (const auto& source : sources) packed += source->Size();
    if (!Plausible(*set, packed, why)) return Refuse(problem, head.path, why);
    const std::string prefix = head.path + "/";
    DiscFiles inside(files.options(), std::make_shared<ArchiveStore>(set, prefix));
    FileHead ripHead;
    if (!inside.Open(prefix + rip, ripHead, problem)) return false;
    // A CHD is chosen by its size, an image's, or by --member: both past what fuzzing gives.
    if (ripHead.first.compare(0, sizeof kChdMagic - 1, kChdMagic) == 0)
        return Refuse(problem, prefix + rip, "a CHD inside an archive, which is read only from a file of its own: extract it first");
    return ReadDisc(inside, prefix + rip, layout, problem);
}

}  // namespace

std::string ArchiveStart(const std::string& path) { return FirstVolume(path); }

const ContainerFormat kArchive = {"an archive", LooksLikeArchive, nullptr, nullptr, ReadArchive};
