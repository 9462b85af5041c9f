#include "ArchiveSet.h"

#include <algorithm>
#include <cstring>

#include <archive.h>
#include <archive_entry.h>

#include "disc/Sector.h"
#include "text/Utf8.h"

namespace {

constexpr size_t kReadBlock = 256 << 10;

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// What libarchive says went wrong, in our words where its own mislead.
std::string ErrorOf(archive* a) {
    const char* text = archive_error_string(a);
    std::string why = text ? text : "it cannot be read";
    const std::string upper = UpperAscii(why);
    if (upper.find("ENCRYPT") != std::string::npos || upper.find("PASSPHRASE") != std::string::npos ||
        upper.find("PASSWORD") != std::string::npos)
        return "password-protected (" + why + ")";
    if (upper.find("DEFLATION-64") != std::string::npos || upper.find("DEFLATE64") != std::string::npos)
        return "packed with Deflate64, which is not read here: unpack it with 7-Zip first";
    return why;
}

// A member's name as a path inside the archive, or false when it could lead outside it.
bool SafeName(std::string& name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    if (name.empty() || name[0] == '/' || (name.size() > 1 && name[1] == ':')) return false;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// One stream (a file, a joined split set or a RAR volume) as libarchive's reader of it.
struct Client {
    std::shared_ptr<ByteSource> source;
    uint64_t size = 0;
    uint64_t position = 0;
    std::vector<unsigned char> buffer;
};

la_ssize_t ClientRead(archive*, void* data, const void** block) {
    auto* client = static_cast<Client*>(data);
    client->buffer.resize(kReadBlock);
    const size_t got = client->source->ReadAt(client->position, client->buffer.data(), client->buffer.size());
    client->position += got;
    *block = client->buffer.data();
    return static_cast<la_ssize_t>(got);
}

la_int64_t ClientSeek(archive*, void* data, la_int64_t offset, int whence) {
    auto* client = static_cast<Client*>(data);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(client->position) : static_cast<int64_t>(client->size);
    const int64_t target = base + offset;
    if (target < 0) return ARCHIVE_FATAL;
    client->position = static_cast<uint64_t>(target);
    return target;
}

// Skips within this stream only: libarchive reads on into the next volume for the rest.
la_int64_t ClientSkip(archive*, void* data, la_int64_t request) {
    auto* client = static_cast<Client*>(data);
    const uint64_t left = client->size - std::min(client->position, client->size);
    const uint64_t skipped = std::min(static_cast<uint64_t>(std::max<la_int64_t>(request, 0)), left);
    client->position += skipped;
    return static_cast<la_int64_t>(skipped);
}

// libarchive moves on to a RAR set's next volume, or back to an earlier one, from its start.
int ClientSwitch(archive*, void*, void* to) {
    static_cast<Client*>(to)->position = 0;
    return ARCHIVE_OK;
}

}  // namespace

uint64_t MostMemberBytes() { return uint64_t{kLongestDisc} * (kRawSectorBytes + kSubchannelBytes); }

struct ArchiveSet::Handle {
    archive* a = archive_read_new();
    std::vector<Client> clients;  // one a stream, in the set's order
    ~Handle() { archive_read_free(a); }
};

ArchiveSet::ArchiveSet(std::vector<std::string> volumes, std::vector<std::shared_ptr<ByteSource>> sources, bool joined,
                       std::string next)
    : m_volumes(std::move(volumes)), m_next(std::move(next)) {
    if (sources.size() == 1) {
        m_stream = sources.front();
    } else if (joined) {
        std::vector<JoinedSource::Range> ranges;
        for (const auto& source : sources) ranges.push_back({source, 0, source->Size()});
        m_stream = std::make_shared<JoinedSource>(std::move(ranges));
    } else {
        m_volumeSources = std::move(sources);
    }
}

std::unique_ptr<ArchiveSet::Handle> ArchiveSet::OpenHandle(std::string& why) {
    auto handle = std::make_unique<Handle>();
    archive* a = handle->a;
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_tar(a);
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_filter_lzma(a);
    archive_read_support_filter_zstd(a);
    // RAR volumes are libarchive's to join: each is a stream of its own, which it reads
    // on from the end of the one before.
    const std::vector<std::shared_ptr<ByteSource>> streams = m_stream ? std::vector{m_stream} : m_volumeSources;
    handle->clients.reserve(streams.size());
    for (const auto& stream : streams) handle->clients.push_back({stream, stream->Size(), 0, {}});
    archive_read_set_read_callback(a, ClientRead);
    archive_read_set_seek_callback(a, ClientSeek);
    archive_read_set_skip_callback(a, ClientSkip);
    archive_read_set_switch_callback(a, ClientSwitch);
    archive_read_set_callback_data(a, &handle->clients.front());
    for (size_t i = 1; i < handle->clients.size(); ++i) archive_read_append_callback_data(a, &handle->clients[i]);
    const int opened = archive_read_open1(a);
    if (opened != ARCHIVE_OK) {
        why = ErrorOf(a);
        return nullptr;
    }
    return handle;
}

bool ArchiveSet::List(std::string& why) {
    const std::unique_ptr<Handle> handle = OpenHandle(why);
    if (!handle) return false;
    archive_entry* entry = nullptr;
    constexpr size_t kMostMembers = 100000;
    while (true) {
        const int status = archive_read_next_header(handle->a, &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) {
            why = ErrorOf(handle->a);
            return false;
        }
        if (m_members.size() >= kMostMembers) {  // an archive of megabytes: past a fuzz input
            why = "it holds more than " + std::to_string(kMostMembers) + " members";
            return false;
        }
        ArchiveMember member;
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* name = utf8 ? utf8 : archive_entry_pathname(entry);
        member.name = name ? name : "";
        member.safe = SafeName(member.name);
        member.regular = archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry) && !archive_entry_symlink(entry);
        member.encrypted = archive_entry_is_encrypted(entry) != 0;
        if (archive_entry_size_is_set(entry)) member.size = static_cast<uint64_t>(archive_entry_size(entry));
        m_members.push_back(member);
    }
    return true;
}

// One pass over a member's data, block by block as libarchive decodes it: its last block
// comes with the member's check (a bad CRC is a warning with the block), so that block is
// delivered and the fault said at the end. Holes between blocks (a sparse tar) are zeros.
class MemberReader : public ForwardReader {
public:
    // `size`: what the member claims (UINT64_MAX: not told); `next`: the volume that would
    // follow the set's last, for a member that ends early (a stored RAR 5 set whose last
    // volume is missing ends without an error).
    MemberReader(std::unique_ptr<ArchiveSet::Handle> handle, std::string name, uint64_t size, std::string next)
        : m_handle(std::move(handle)), m_name(std::move(name)), m_size(size), m_next(std::move(next)) {}

    size_t Read(unsigned char* out, size_t size) override {
        size_t total = 0;
        while (total < size) {
            if (m_hole == 0 && m_left == 0) {
                if (m_ended || !NextBlock()) break;
                continue;
            }
            const size_t room = size - total;
            size_t n;
            if (m_hole > 0) {
                n = static_cast<size_t>(std::min<uint64_t>(room, m_hole));
                std::memset(out + total, 0, n);
                m_hole -= n;
            } else {
                n = std::min(room, m_left);
                std::memcpy(out + total, m_block, n);
                m_block += n;
                m_left -= n;
            }
            total += n;
            m_delivered += n;
        }
        return total;
    }
    std::string Fault() const override { return m_fault; }

private:
    // The next block and the hole before it; false at the end or on a fault.
    bool NextBlock() {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(m_handle->a, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            // Its offset is the member's end: a sparse tar's trailing hole comes as zeros.
            const uint64_t end = offset > 0 ? std::min(static_cast<uint64_t>(offset), MostMemberBytes()) : 0;
            m_hole = end > m_delivered ? end - m_delivered : 0;
            End(m_delivered + m_hole);
            return m_hole > 0;
        }
        // A warning comes with the last block (its check failed): the block is still delivered.
        m_ended = status != ARCHIVE_OK;
        if (m_ended) m_fault = m_name + " cannot be read from the archive: " + ErrorOf(m_handle->a);
        if (status < ARCHIVE_WARN) return false;
        const uint64_t at = offset < 0 ? m_delivered : static_cast<uint64_t>(offset);
        // libarchive's blocks come in order and within the member it listed, whose size was
        // held to a disc's: a guard against libarchive, which no input has reached.
        if (at < m_delivered || at > MostMemberBytes() || size > MostMemberBytes() - at) {
            m_fault = m_name + " holds more than a disc, or its blocks overlap";
            m_ended = true;
            return false;
        }
        m_block = static_cast<const unsigned char*>(block);
        m_left = size;
        m_hole = at - m_delivered;
        return true;
    }
    void End(uint64_t delivered) {
        m_ended = true;
        if (m_size != UINT64_MAX && delivered < m_size) {  // libarchive ends a short member with an error first, which is said
            m_fault = m_name + " ends after " + std::to_string(delivered) + " of its " + std::to_string(m_size) + " bytes";
            if (!m_next.empty()) m_fault += ": a volume is missing (looked for " + NameOf(m_next) + ")";
        }
    }

    std::unique_ptr<ArchiveSet::Handle> m_handle;
    const std::string m_name;
    const uint64_t m_size;
    const std::string m_next;
    const unsigned char* m_block = nullptr;  // what is left of the block at hand
    size_t m_left = 0;
    uint64_t m_hole = 0;  // zeros still due before it (a sparse tar's hole)
    uint64_t m_delivered = 0;
    bool m_ended = false;
    std::string m_fault;
};

std::shared_ptr<StreamSource> ArchiveSet::Member(size_t index) {
    const ArchiveMember& member = m_members[index];
    const std::string name = NameOf(m_volumes.front()) + ": " + member.name;
    std::shared_ptr<ArchiveSet> set = shared_from_this();
    const uint64_t size = member.size;
    auto open = [set, index, name, size](std::string& why) -> std::unique_ptr<ForwardReader> {
        std::unique_ptr<Handle> handle = set->OpenHandle(why);
        if (!handle) return nullptr;
        archive_entry* entry = nullptr;
        for (size_t i = 0; i <= index; ++i) {
            if (archive_read_next_header(handle->a, &entry) < ARCHIVE_WARN) {  // listed once already: only if the file changed
                why = ErrorOf(handle->a);
                return nullptr;
            }
        }
        return std::make_unique<MemberReader>(std::move(handle), name, size, set->m_volumes.size() > 1 ? set->m_next : std::string());
    };
    return std::make_shared<StreamSource>(open, member.size, name);
}
