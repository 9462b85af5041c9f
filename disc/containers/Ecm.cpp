// ECM decoding. After the magic come records; a record's head holds its type (bits 1-0 of
// its first byte) and its count less one (bits 6-2, then 7 bits from each next byte while
// bit 7 is set). Type 0 is literal bytes; types 1 to 3 are sectors whose sync, header,
// EDC and ECC were dropped: Mode 1 sectors (stored: address and user data), and Mode 2
// Form 1 and Form 2 units of 2336 bytes (stored: subheader and user data). The end is a
// type 0 head whose count less one is 0xFFFFFFFF, then the EDC of all the output.
#include "Ecm.h"

#include <cstring>
#include <vector>

#include "disc/Edc.h"
#include "disc/EdcMethods.h"
#include "disc/LittleEndian.h"
#include "disc/Sector.h"
#include "disc/StreamSource.h"

namespace {

constexpr uint64_t kMostOutput = uint64_t{kLongestDisc} * kRawSectorBytes;
constexpr uint32_t kEndMark = 0xFFFFFFFF;
constexpr size_t kMode2Bytes = 2336;

struct RecordType {
    size_t stored;  // input bytes of one unit
    size_t output;  // output bytes of one unit
};
const RecordType kTypes[4] = {{1, 1}, {3 + 2048, kRawSectorBytes}, {4 + 2048, kMode2Bytes}, {4 + 2324, kMode2Bytes}};

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// The ECM file's bytes, read forward through a buffer.
class Input {
public:
    explicit Input(ByteSource& file) : m_file(file) {}
    // Copies the next `size` bytes; false when the file ends first.
    bool Take(unsigned char* out, size_t size) {
        while (size > 0) {
            if (m_position < m_bufferStart || m_position >= m_bufferStart + m_buffer.size()) {
                m_buffer.resize(kBlock);
                m_buffer.resize(m_file.ReadAt(m_position, m_buffer.data(), m_buffer.size()));
                m_bufferStart = m_position;
                if (m_buffer.empty()) return false;
            }
            const size_t into = static_cast<size_t>(m_position - m_bufferStart);
            const size_t take = std::min(size, m_buffer.size() - into);
            std::memcpy(out, m_buffer.data() + into, take);
            out += take;
            size -= take;
            m_position += take;
        }
        return true;
    }
    void Skip(uint64_t size) { m_position += size; }
    std::string Fault() { return m_file.Fault(); }

private:
    static constexpr size_t kBlock = 256 << 10;
    ByteSource& m_file;
    uint64_t m_position = sizeof kEcmMagic;
    uint64_t m_bufferStart = 0;
    std::vector<unsigned char> m_buffer;
};

struct Record {
    int type = 0;
    uint64_t count = 0;
    bool end = false;
};

// The next record's head; false when the file ends inside it or it breaks the format.
bool ReadHead(Input& input, Record& record) {
    unsigned char c = 0;
    if (!input.Take(&c, 1)) return false;
    record.type = c & 3;
    uint64_t less = (c >> 2) & 0x1F;
    for (int bits = 5; c & 0x80; bits += 7) {
        if (bits > 26 || !input.Take(&c, 1)) return false;  // past 32 bits
        less |= uint64_t{c & 0x7Fu} << bits;
    }
    if (less > kEndMark || (less == kEndMark && record.type != 0)) return false;
    record.end = less == kEndMark;
    record.count = less + 1;
    return true;
}

void StoreLittleEndian32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Rebuilds a whole raw sector (2352 bytes) from a unit as stored.
void RebuildSector(int type, const unsigned char* stored, unsigned char* raw) {
    std::memcpy(raw, kSync, sizeof kSync);
    if (type == 1) {
        std::memcpy(raw + 12, stored, 3);
        raw[15] = 1;
        std::memcpy(raw + 16, stored + 3, 2048);
        StoreLittleEndian32(raw + 2064, ComputeEdc(raw, 2064));
        std::memset(raw + 2068, 0, 8);
        ComputeEcc(raw);
        return;
    }
    std::memset(raw + 12, 0, 3);
    raw[15] = 2;
    std::memcpy(raw + 16, stored, 4);  // the subheader's first copy, from its second
    std::memcpy(raw + 20, stored, kTypes[type].stored);
    if (type == 2) {
        StoreLittleEndian32(raw + 2072, ComputeEdc(raw + 16, 2056));
        ComputeEcc(raw);
    } else {
        StoreLittleEndian32(raw + 2348, ComputeEdc(raw + 16, 2332));
    }
}

class EcmDecoder : public ForwardReader {
public:
    EcmDecoder(std::shared_ptr<ByteSource> file, std::string name)
        : m_file(std::move(file)), m_name(std::move(name)), m_input(*m_file) {}

    size_t Read(unsigned char* out, size_t size) override {
        size_t total = 0;
        while (total < size && !m_done) {
            if (m_pending < m_pendingEnd) {
                const size_t take = std::min(size - total, m_pendingEnd - m_pending);
                std::memcpy(out + total, m_sector + m_pending, take);
                m_pending += take;
                total += take;
            } else if (m_left == 0) {
                NextRecord();
            } else if (m_type == 0) {
                const size_t take = static_cast<size_t>(std::min<uint64_t>(size - total, m_left));
                if (!Produce(out + total, take)) break;
                total += take;
                m_left -= take;
            } else {
                if (!Produce(nullptr, 0)) break;
                --m_left;
            }
        }
        return total;
    }

    std::string Fault() const override { return m_fault; }

private:
    void Fail(const std::string& why) {
        m_fault = why;
        m_done = true;
    }

    void NextRecord() {
        Record record;
        if (!ReadHead(m_input, record)) return Broken();
        if (record.end) return Finish();
        m_type = record.type;
        m_left = record.count;
    }

    // Makes the next output of the record: `size` literal bytes into `out`, or one sector
    // into m_sector. False when the file breaks off.
    bool Produce(unsigned char* out, size_t size) {
        const unsigned char* made = out;
        if (m_type == 0) {
            if (!m_input.Take(out, size)) return Broken(), false;
        } else {
            unsigned char stored[kRawSectorBytes];
            if (!m_input.Take(stored, kTypes[m_type].stored)) return Broken(), false;
            RebuildSector(m_type, stored, m_sector);
            size = kTypes[m_type].output;
            m_pending = m_type == 1 ? 0 : 16;
            m_pendingEnd = m_pending + size;
            made = m_sector + m_pending;
        }
        m_produced += size;
        if (m_produced > kMostOutput) return Fail(m_name + " decodes to more than a disc holds"), false;
        m_edc = ContinueEdcByTable(m_edc, made, size);
        return true;
    }

    // Only when the file changed or failed to read after its size was counted: counting
    // reads every record, and refuses a file that breaks off before anything is decoded.
    void Broken() {
        const std::string why = m_input.Fault();
        Fail(why.empty() ? m_name + " breaks off inside a record" : why);
    }

    void Finish() {
        m_done = true;
        unsigned char stored[4];
        if (!m_input.Take(stored, sizeof stored)) return Broken();
        if (LittleEndian32(stored) != m_edc)
            return Fail("the EDC of " + m_name + " does not match what it decodes to: it is damaged");
        m_fault = m_file->CheckWhole();  // an archive member's own check
    }

    std::shared_ptr<ByteSource> m_file;
    const std::string m_name;
    Input m_input;
    int m_type = 0;
    uint64_t m_left = 0;  // units of the record still to make
    unsigned char m_sector[kRawSectorBytes];
    size_t m_pending = 0, m_pendingEnd = 0;  // what of m_sector is still to hand out
    uint64_t m_produced = 0;
    uint32_t m_edc = 0;
    bool m_done = false;
    std::string m_fault;
};

// The size the records decode to, from their heads alone.
bool DecodedSize(ByteSource& file, const std::string& name, uint64_t& size, std::string& why) {
    Input input(file);
    Record record;
    size = 0;
    while (ReadHead(input, record) && !record.end) {
        const RecordType& type = kTypes[record.type];
        size += record.count * type.output;
        if (size > kMostOutput) {
            why = name + " decodes to more than a disc holds";
            return false;
        }
        input.Skip(record.count * type.stored);
    }
    unsigned char edc[4];
    if (record.end && input.Take(edc, sizeof edc)) return true;
    why = input.Fault();
    if (why.empty()) why = name + " breaks off before its end";
    return false;
}

}  // namespace

bool IsEcm(const std::string& first) { return first.compare(0, sizeof kEcmMagic, kEcmMagic, sizeof kEcmMagic) == 0; }

std::shared_ptr<ByteSource> OpenEcm(std::shared_ptr<ByteSource> file, const std::string& path, std::string& why) {
    const std::string name = NameOf(path);
    uint64_t size = 0;
    if (!DecodedSize(*file, name, size, why)) return nullptr;
    auto open = [file, name](std::string&) -> std::unique_ptr<ForwardReader> { return std::make_unique<EcmDecoder>(file, name); };
    return std::make_shared<StreamSource>(open, size, name);
}
