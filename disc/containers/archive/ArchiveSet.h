// An archive read through libarchive: zip, 7z, RAR 4 and 5, tar plain or compressed; one
// file, a raw split set (game.7z.001, .002, ...) joined as one stream, or RAR volumes. Its
// members are listed once, and each is read forward from a pass of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/ByteSource.h"
#include "disc/StreamSource.h"

struct ArchiveMember {
    std::string name;  // as stored, '/' separated, without a leading "./"
    uint64_t size = UINT64_MAX;  // UINT64_MAX: not told
    bool regular = false;        // a plain file (not a folder, link or device)
    bool encrypted = false;
    bool safe = true;  // a relative name without ".." (others are never read)
};

class ArchiveSet : public std::enable_shared_from_this<ArchiveSet> {
public:
    // `volumes`: the set's files in order; `joined`: they are one stream cut in pieces (a
    // raw split set), else RAR volumes (or one file). `next`: the name a further volume
    // would have, for a member that ends early.
    ArchiveSet(std::vector<std::string> volumes, std::vector<std::shared_ptr<ByteSource>> sources, bool joined,
               std::string next = {});

    // Reads the members' headers; false with `why`.
    bool List(std::string& why);
    const std::vector<ArchiveMember>& members() const { return m_members; }

    // The member at `index` read forward, each pass a new reading of the archive.
    std::shared_ptr<StreamSource> Member(size_t index);

    const std::string& path() const { return m_volumes.front(); }
    // The archive as one stream (one file, or a split set joined); null for RAR volumes.
    ByteSource* stream() const { return m_stream.get(); }

private:
    friend class MemberReader;
    struct Handle;
    // A new reading of the archive, at its first header; null with `why`.
    std::unique_ptr<Handle> OpenHandle(std::string& why);

    std::vector<std::string> m_volumes;
    std::shared_ptr<ByteSource> m_stream;  // the joined stream, for one file or a split set
    std::vector<std::shared_ptr<ByteSource>> m_volumeSources;  // RAR volumes, each read on its own
    std::string m_next;
    std::vector<ArchiveMember> m_members;
};

// The most bytes a member may claim or deliver: a disc's raw sectors with subchannel.
uint64_t MostMemberBytes();
