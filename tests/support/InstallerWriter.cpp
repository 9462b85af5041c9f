/*
 * Builds a whole installer in memory for the tests, in a fixed order. LayOutData packs each file,
 * or all of them together when solid, into one stream of signed chunks, and Slice may move that
 * stream into fixed-size slices, rewriting each Location as it goes. SetupHeader and FileLocations
 * then write the header fields and the per-location records, whose layout depends on the packed
 * version number, and HeaderStream wraps each in CRC-checked blocks, optionally LZMA-compressed
 * first. LoaderExe gives a minimal PE whose resource table points at the setup data at 0x800, and
 * WriteInstaller appends the 64-byte ID, both header streams and, unless sliced, the chunk stream.
 */
#include "InstallerWriter.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "disc/Crc32.h"
#include "disc/containers/inno/Digest.h"

namespace test {

namespace {

// Writes `value` little-endian at `at`, first growing `bytes` with zeros when it is too short, so
// a field can be set past the current end.
void Put32(Bytes& bytes, size_t at, uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
// The 16-bit form of Put32: low byte first, zero-extending the buffer as needed.
void Put16(Bytes& bytes, size_t at, uint32_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, 0);
    bytes[at] = static_cast<unsigned char>(value), bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

uint32_t VersionNumber(const std::string& version) {
    uint32_t parts[4] = {};
    size_t i = 0;
    for (char c : version) {
        if (c == '.') ++i;
        else if (i < 4) parts[i] = parts[i] * 10 + static_cast<uint32_t>(c - '0');
    }
    return parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
}
constexpr uint32_t V(uint32_t a, uint32_t b, uint32_t c, uint32_t d = 0) { return a << 24 | b << 16 | c << 8 | d; }

// The setup header's fields, appended in order.
struct Fields {
    // The fields serialised so far; every helper appends to the end.
    Bytes bytes;
    // Chooses between the UTF-16LE and byte forms in Text.
    bool unicode;

    // Appends the low `size` bytes of `value`, least significant first.
    void Number(uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    // A length-prefixed string: a 4-byte byte count, then the bytes as given, with no terminator.
    void Raw(const std::string& text) {
        Number(text.size(), 4);
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    // A string: UTF-16LE in a Unicode installer (the text here is ASCII).
    void Text(const std::string& text) {
        if (!unicode) return Raw(text);
        // Each ASCII char is followed by a zero byte, so "abc" becomes 6 bytes and Raw records a
        // length of 6.
        std::string wide;
        for (char c : text) wide += c, wide += '\0';
        Raw(wide);
    }
    void Zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
    // Packs flag i at bit i % 8 of byte i / 8. A set needing 3 bytes is widened to 4, so 20 flags
    // take 4 bytes, while 9 flags take 2.
    void Flags(const std::vector<bool>& flags) {
        size_t count = (flags.size() + 7) / 8;
        Bytes set(count == 3 ? 4 : count, 0);
        for (size_t i = 0; i < flags.size(); ++i)
            if (flags[i]) set[i / 8] |= static_cast<unsigned char>(1 << (i % 8));
        bytes.insert(bytes.end(), set.begin(), set.end());
    }
    void WindowsVersions() {  // from Windows NT 6.0, no upper bound
        Number(0, 4), Number(0x06000000, 4), Number(0, 2);
        Zeros(10);
    }
    // Six strings: four empty condition fields, then the after-install and before-install calls;
    // an entry with no script gets six empty strings.
    void Conditions(const std::string& afterInstall = {}, const std::string& beforeInstall = {}) {
        for (int i = 0; i < 4; ++i) Text("");  // components, tasks, languages, check
        Text(afterInstall), Text(beforeInstall);
    }
};

// `content` in CRC32-checked pieces, after the stream's size and whether it is compressed.
Bytes HeaderStream(const Bytes& content, bool compressed) {
    // The 4096-byte blocks, each preceded by its own CRC32.
    Bytes stored;
    // The `at == 0` test and the break below make empty content still produce one block: a CRC of
    // zero bytes and no data. 5000 bytes give blocks of 4096 and 904, so 5008 stored bytes.
    for (size_t at = 0; at < content.size() || at == 0; at += 4096) {
        const size_t count = std::min<size_t>(4096, content.size() - at);
        const size_t start = stored.size();
        Put32(stored, start, Crc32(content.data() + at, count));
        stored.insert(stored.end(), content.begin() + static_cast<std::ptrdiff_t>(at),
                      content.begin() + static_cast<std::ptrdiff_t>(at + count));
        if (content.empty()) break;
    }
    // A 9-byte prefix: a CRC32 at 0 over the next five bytes, the stored size at 4 and the
    // compressed flag at 8; the CRC is set last because it covers the other two.
    Bytes stream(9, 0);
    Put32(stream, 4, static_cast<uint32_t>(stored.size()));
    stream[8] = compressed ? 1 : 0;
    Put32(stream, 0, Crc32(stream.data() + 4, 5));
    stream.insert(stream.end(), stored.begin(), stored.end());
    return stream;
}

Bytes Compress(InstallerCompression compression, const Bytes& data) {
    switch (compression) {
    case InstallerCompression::Stored: return data;
    case InstallerCompression::Zlib: {
        // compressBound sizes a buffer that compress2 cannot overflow; `size` comes back as the
        // real length, at level 6.
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        Bytes out(size);
        if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK) throw std::runtime_error("zlib");
        out.resize(size);
        return out;
    }
    case InstallerCompression::Bzip2: {
        // The output room is the input plus 1% plus 600 bytes; block size 9, default work factor,
        // no verbosity.
        unsigned size = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
        Bytes out(size);
        if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                     const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                     static_cast<unsigned>(data.size()), 9, 0, 0) != BZ_OK)
            throw std::runtime_error("bzip2");
        out.resize(size);
        return out;
    }
    case InstallerCompression::Lzma1:
    case InstallerCompression::Lzma2: {
        const bool lzma2 = compression == InstallerCompression::Lzma2;
        lzma_options_lzma options;
        // Preset 1 for speed, with its dictionary then fixed at 1 MiB, which both prefixes below
        // state.
        lzma_lzma_preset(&options, 1);
        options.dict_size = 1 << 20;
        const lzma_filter filters[] = {{lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        Bytes out;
        // The raw encoder writes no properties, so they are prepended here: one dictionary byte
        // for LZMA2, or for LZMA1 the lc/lp/pb byte and a 4-byte dictionary size, five bytes in
        // all.
        if (lzma2) {
            out.push_back(16);  // (2 | 0) << (16 / 2 + 11): 1 MiB
        } else {
            // With preset 1's lc 3, lp 0 and pb 2 this is (2 * 5 + 0) * 9 + 3 = 93.
            out.push_back(static_cast<unsigned char>((options.pb * 5 + options.lp) * 9 + options.lc));
            Put32(out, 1, options.dict_size);
        }
        const size_t start = out.size();
        // A generous estimate of the room needed; an encode that runs out of room fails and
        // throws, and a successful one is cut back to `written`.
        out.resize(start + lzma_raw_encoder_memusage(filters) / 16 + data.size() + data.size() / 2 + 4096);
        size_t written = 0;
        if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data() + start, &written, out.size() - start) != LZMA_OK)
            throw std::runtime_error("lzma");
        out.resize(start + written);
        return out;
    }
    }
    // Reached only for a value outside the enum; the data is returned unchanged.
    return data;
}

// The inverse of what the reader undoes: each E8 or E9 whose address lies in its 64 KiB
// block, with a high byte of 00 or FF, made absolute; the high byte flipped where bit 23
// of the relative address is set.
Bytes ApplyCallFilter(Bytes data) {
    for (size_t i = 0; i < data.size();) {
        // An opcode with fewer than five bytes left in its 64 KiB block is passed over as a plain
        // byte: at i = 0xFFFC only four remain, so it is not converted.
        if ((data[i] != 0xe8 && data[i] != 0xe9) || 0x10000 - i % 0x10000 < 5) {
            ++i;
            continue;
        }
        // A call cut short by the end of the data ends the scan.
        if (data.size() - i < 5) break;
        unsigned char* address = &data[i + 1];
        if (address[3] == 0x00 || address[3] == 0xff) {
            const uint32_t relative = address[0] | uint32_t{address[1]} << 8 | uint32_t{address[2]} << 16;
            // Adds the offset of the next instruction, kept to 24 bits: E8 10 00 00 00 at i = 0x10
            // gives 0x10 + 0x15 = 0x25.
            const uint32_t absolute = relative + static_cast<uint32_t>((i + 5) & 0xffffff);
            address[0] = static_cast<unsigned char>(absolute);
            address[1] = static_cast<unsigned char>(absolute >> 8);
            address[2] = static_cast<unsigned char>(absolute >> 16);
            if (relative & 0x800000) address[3] = static_cast<unsigned char>(~address[3]);
        }
        // Whether converted or not, the four address bytes are skipped, so they are never read as
        // opcodes themselves.
        i += 5;
    }
    return data;
}

// Where one file's data lies: the slice range and chunk offset (in the stream, or within a slice
// after Slice), the file's offset inside its decompressed chunk, its size, the packed chunk size,
// a digest of the unfiltered data and whether the call filter was applied.
struct Location {
    uint32_t firstSlice = 0, lastSlice = 0, chunkOffset = 0;
    uint64_t fileOffset = 0, fileSize = 0, chunkSize = 0;
    std::string checksum;
    bool callFilter = false;
};

// The data as it lies, after `start` (the .exe's data, or the first slice's), and where
// each file's chunk is: slices hold `sliceSize` bytes, their data from byte 12.
struct DataLayout {
    Bytes stream;  // every chunk, one after another
    std::vector<Location> locations;
};

// Builds one Location per file, in spec order, so file i's entry refers to location i. The digest
// is SHA-256 when `sha256` is set, else SHA-1, and covers the data before the call filter.
DataLayout LayOutData(const InstallerSpec& spec, bool sha256) {
    DataLayout layout;
    const auto digest = [&](const Bytes& bytes) {
        Digest d(sha256 ? DigestKind::Sha256 : DigestKind::Sha1);
        d.Add(bytes.data(), bytes.size());
        return d.Finish();
    };
    const auto addChunk = [&](const Bytes& content) {
        const size_t at = layout.stream.size();
        const Bytes packed = Compress(spec.compression, content);
        // Each chunk starts with a 4-byte signature; `at` points at the signature, and the
        // returned size counts only the packed bytes, which is why Slice adds 4.
        layout.stream.insert(layout.stream.end(), {'z', 'l', 'b', 0x1a});
        layout.stream.insert(layout.stream.end(), packed.begin(), packed.end());
        return std::make_pair(at, packed.size());
    };
    Bytes solid;
    for (const InstallerSpec::File& file : spec.files) {
        const Bytes stored = file.callFilter ? ApplyCallFilter(file.data) : file.data;
        Location location;
        // A nonzero recordedSize replaces the real size in the record, so the record and the data
        // can disagree.
        location.fileSize = file.recordedSize ? file.recordedSize : file.data.size();
        location.checksum = digest(file.data);
        location.callFilter = file.callFilter;
        if (spec.solid) {
            location.fileOffset = solid.size();  // the data's own size places the next
            solid.insert(solid.end(), stored.begin(), stored.end());
        } else {
            const auto chunk = addChunk(stored);
            location.chunkOffset = static_cast<uint32_t>(chunk.first);
            // Separate chunks leave fileOffset at 0, since each file begins its own chunk.
            location.chunkSize = chunk.second;
        }
        layout.locations.push_back(location);
    }
    if (spec.solid) {
        // The solid buffer is compressed once, after every file is appended, and all locations
        // share that one chunk.
        const auto chunk = addChunk(solid);
        for (Location& location : layout.locations) location.chunkOffset = static_cast<uint32_t>(chunk.first), location.chunkSize = chunk.second;
    }
    return layout;
}

// Places the data stream in slices: each chunk's offset becomes its slice's and offset in it.
std::vector<Bytes> Slice(const Bytes& stream, uint32_t sliceSize, std::vector<Location>& locations) {
    // Each slice is a 12-byte header (8 signature bytes and a 4-byte total size) followed by up to
    // `room` bytes of the stream; `sliceSize` must exceed 12.
    constexpr uint32_t kHeader = 12;
    const uint32_t room = sliceSize - kHeader;
    std::vector<Bytes> slices;
    // An empty stream gives no slices.
    for (size_t at = 0; at < stream.size(); at += room) {
        const size_t count = std::min<size_t>(room, stream.size() - at);
        Bytes slice = {'i', 'd', 's', 'k', 'a', '3', '2', 0x1a};
        Put32(slice, 8, static_cast<uint32_t>(kHeader + count));
        slice.insert(slice.end(), stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + count));
        slices.push_back(std::move(slice));
    }
    for (Location& location : locations) {
        // `end` is the chunk's last byte, signature included. With a slice size of 1036 (room
        // 1024), a chunk at 1000 with 100 packed bytes ends at 1103, so it spans slices 0 to 1 and
        // its offset becomes 12 + 1000 = 1012.
        const uint64_t start = location.chunkOffset, end = start + 4 + location.chunkSize - 1;
        location.firstSlice = static_cast<uint32_t>(start / room);
        location.lastSlice = static_cast<uint32_t>(end / room);
        location.chunkOffset = static_cast<uint32_t>(kHeader + start % room);
    }
    return slices;
}

// Writes the setup header for version `v`: the fixed strings, the entry counts, the settings and
// flags, then one entry per file and the registry entries. Each `v` test adds or drops a field
// where the versions differ, so one wrong test shifts every field after it.
Bytes SetupHeader(const InstallerSpec& spec, uint32_t v, const std::vector<Location>& locations) {
    Fields f{{}, spec.unicode};
    const std::string values[] = {spec.appName, spec.appName + " 1.0", spec.appName, "", "GOG.com", "https://www.gog.com",
                                  "", "https://www.gog.com/support", "", "1.0", "{pf}\\GOG Games\\" + spec.appName, spec.appName,
                                  "setup_marrowgate_1.0"};
    for (const std::string& value : values) f.Text(value);
    for (int i = 0; i < 14; ++i) f.Text("");  // uninstall files dir .. close applications filter
    if (v >= V(5, 5, 6)) f.Text("");           // setup mutex
    if (v >= V(5, 6, 1)) f.Text(""), f.Text("");
    if (v >= V(6, 3, 0)) f.Text(""), f.Text("");
    f.Raw(""), f.Raw(""), f.Raw(""), f.Raw("");  // license, info before and after, compiled code
    // Only the non-Unicode form carries these 32 bytes.
    if (!spec.unicode) f.Zeros(32);
    // Two registry entries, the game ID and the path, are written only when a game ID is given.
    const uint32_t registry = spec.gogGameId.empty() ? 0 : 2;
    // The eighth count is the file entries and the ninth the locations; they are equal because
    // LayOutData makes one location per file.
    const uint32_t counts[] = {0, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(spec.files.size()), static_cast<uint32_t>(locations.size()),
                               0, 0, registry, 0, 0, 0, 0};
    for (uint32_t count : counts) f.Number(count, 4);
    f.WindowsVersions();
    if (v < V(6, 4, 0, 1)) f.Number(0xff0000, 4), f.Number(0, 4);  // back colours
    if (v < V(5, 5, 7)) f.Number(0, 4);
    if (v >= V(6, 0, 0)) f.Number(0, 1), f.Number(100, 4), f.Number(100, 4);
    if (v >= V(5, 5, 7)) f.Number(0, 1);
    f.Zeros(v >= V(6, 4, 0) ? 4 + 44 : 20 + 8);  // password hash and salt
    f.Number(0, 8);                             // extra disk space
    f.Number(1, 4);                             // slices per disk
    f.Number(1, 1), f.Number(0, 1), f.Number(2, 1);
    if (v >= V(5, 7, 0)) f.Number(0, 1);
    f.Number(0, 1), f.Number(0, 1);
    // The enum's position is written as the method number, so the enum's order must not change.
    f.Number(static_cast<uint64_t>(spec.compression), 1);
    if (v < V(6, 3, 0)) f.Number(0, 1), f.Number(0, 1);
    f.Number(0, 1), f.Number(0, 1), f.Number(0, 8);
    // The flags, in the order the versions define them: the password flag is the 11th
    // where the four window flags are, and EncryptionUsed follows AppendDefaultGroupName.
    std::vector<bool> flags;
    // Each conditional push below adds a flag present only in some versions; dropping or
    // reordering one moves every later flag, EncryptionUsed included. For 6.0.0 Unicode the list
    // holds 48 flags, six bytes.
    const bool windowFlags = v < V(6, 4, 0, 1);
    for (int i = 0; i < 5; ++i) flags.push_back(false);
    if (windowFlags) flags.insert(flags.end(), 4, false);
    flags.push_back(false);
    flags.push_back(spec.password);  // Password
    flags.push_back(false), flags.push_back(false);
    if (v < V(5, 6, 1)) flags.push_back(false);
    flags.push_back(false);
    if (windowFlags) flags.push_back(false);
    flags.insert(flags.end(), 21, false);
    flags.push_back(spec.password);  // EncryptionUsed
    if (v < V(5, 6, 1)) flags.push_back(false);
    if (!spec.unicode) flags.push_back(false);
    flags.insert(flags.end(), 7, false);
    if (v >= V(5, 5, 7)) flags.push_back(false);
    if (v >= V(6, 0, 0)) flags.insert(flags.end(), 3, false);
    if (v >= V(6, 3, 0)) flags.push_back(false);
    f.Flags(flags);

    // File entry i points at location i through the index written below.
    for (size_t i = 0; i < spec.files.size(); ++i) {
        f.Text("");  // source
        f.Text(spec.files[i].destination);
        f.Text(""), f.Text("");
        f.Conditions(spec.files[i].afterInstall, spec.files[i].beforeInstall);
        f.WindowsVersions();
        f.Number(i, 4);                // location
        f.Number(0x20, 4);             // attributes
        f.Number(0, 8);                // external size
        f.Number(0xffff, 2);           // permission
        f.Zeros(4);                    // flags
        f.Number(0, 1);                // type: a file of the user's
    }
    if (registry) {
        const std::string key = "SOFTWARE\\GOG.com\\Games\\" + spec.gogGameId;
        const std::string entries[2][2] = {{"gameID", spec.gogGameId}, {"path", "{app}"}};
        for (const auto& entry : entries) {
            f.Text(key), f.Text(entry[0]), f.Text(entry[1]);
            f.Conditions();
            f.WindowsVersions();
            f.Number(0x80000002, 4);  // HKLM
            f.Number(0xffff, 2);
            f.Number(1, 1);  // a string
            f.Zeros(2);
        }
    }
    // The wizard's images, large and small: none (5.6.0 and later count them).
    for (int i = 0; i < 2; ++i) {
        if (v >= V(5, 6, 0)) f.Number(0, 4);
        else f.Raw("");
    }
    // Zlib and bzip2 installers carry one more, empty, blob here.
    const bool dll = spec.compression == InstallerCompression::Bzip2 || spec.compression == InstallerCompression::Zlib;
    if (dll) f.Raw("");
    if (spec.password && v < V(6, 4, 0)) f.Raw("");  // the decryption DLL
    return f.bytes;
}

// One record per location: slices, chunk offset, offsets and sizes, the digest's raw bytes (20 for
// SHA-1, 32 for SHA-256), a fixed timestamp, two zero fields and the flags. Both 9 and 11 flags
// fit in 2 bytes.
Bytes FileLocations(const InstallerSpec& spec, uint32_t v, const std::vector<Location>& locations) {
    Fields f{{}, spec.unicode};
    for (const Location& location : locations) {
        f.Number(location.firstSlice, 4), f.Number(location.lastSlice, 4), f.Number(location.chunkOffset, 4);
        f.Number(location.fileOffset, 8), f.Number(location.fileSize, 8), f.Number(location.chunkSize, 8);
        f.bytes.insert(f.bytes.end(), location.checksum.begin(), location.checksum.end());
        f.Number(0x01D5000000000000ull, 8);  // a time in 2019
        f.Number(0, 4), f.Number(0, 4);
        std::vector<bool> flags(v >= V(5, 5, 7) && v < V(6, 3, 0) ? 11 : 9, false);
        flags[2] = true;  // the time is UTC
        flags[4] = location.callFilter;
        flags[6] = spec.password;
        flags[7] = spec.compression != InstallerCompression::Stored;
        f.Flags(flags);
        if (v >= V(6, 3, 0)) f.Number(0, 1);
    }
    return f.bytes;
}

// A PE32 file of one section holding the resource directory RT_RCDATA / 11111 / language
// 0, whose data is the loader table; the setup data follows at 0x800.
Bytes LoaderExe(uint32_t setupData, uint32_t fileData, size_t& table) {
    // One section at file offset 0x400 and RVA 0x1000, both 0x200 bytes, holding the resources;
    // the PE header sits at 0x80, as the value at 0x3C says.
    constexpr uint32_t kSection = 0x400, kRva = 0x1000;
    Bytes pe(kSection, 0);
    pe[0] = 'M', pe[1] = 'Z';
    Put32(pe, 0x3C, 0x80);
    Put32(pe, 0x80, 0x4550);           // "PE\0\0"
    Put16(pe, 0x84, 0x14C);            // i386
    Put16(pe, 0x86, 1);                // one section
    Put16(pe, 0x94, 224);              // the optional header's size
    Put16(pe, 0x96, 0x102);            // an executable for 32-bit machines
    Put16(pe, 0x98, 0x10B);            // PE32
    Put32(pe, 0x98 + 92, 16);          // data directories
    Put32(pe, 0x98 + 96 + 16, kRva);   // the resource directory's RVA and size
    Put32(pe, 0x98 + 96 + 20, 0x200);
    const size_t section = 0x98 + 224;
    std::memcpy(&pe[section], ".rsrc", 5);
    Put32(pe, section + 8, 0x200), Put32(pe, section + 12, kRva), Put32(pe, section + 16, 0x200), Put32(pe, section + 20, kSection);
    // Writes a resource directory with one ID entry at section offset `at`: the entry count at
    // +14, the ID at +16 and the target at +20, whose high bit marks a subdirectory rather than a
    // data entry.
    const auto directory = [&](uint32_t at, uint32_t id, uint32_t target) {
        Put16(pe, kSection + at + 14, 1);
        Put32(pe, kSection + at + 16, id);
        Put32(pe, kSection + at + 20, target);
    };
    // The three levels chain at 0x00, 0x18 and 0x30, each 24 bytes; the last points to the data
    // entry at 0x48, which gives RVA 0x1060 and size 44, placing the table at file offset 0x460.
    directory(0, 10, 0x80000000 | 0x18);
    directory(0x18, 11111, 0x80000000 | 0x30);
    directory(0x30, 0, 0x48);
    Put32(pe, kSection + 0x48, kRva + 0x60);
    Put32(pe, kSection + 0x4C, 44);
    table = kSection + 0x60;
    const unsigned char magic[12] = {'r', 'D', 'l', 'P', 't', 'S', 0xCD, 0xE6, 0xD7, '{', 0x0B, '*'};
    pe.resize(table + 44, 0);
    std::memcpy(&pe[table], magic, 12);
    // After the 12 magic bytes: the value 1 at 12, the setup data offset at 32, the file data
    // offset at 36 and a CRC32 of the first 40 bytes at 40, set last because it covers the
    // offsets.
    Put32(pe, table + 12, 1);
    Put32(pe, table + 32, setupData);
    Put32(pe, table + 36, fileData);
    Put32(pe, table + 40, Crc32(&pe[table], 40));
    // Zero padding up to `setupData`, so the setup data appended next lands at exactly that
    // offset; `setupData` must lie past the table's end at 0x48C.
    pe.resize(setupData, 0);
    return pe;
}

}  // namespace

namespace {

// Lowercase hex, two digits per byte, high nibble first.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) hex += kDigits[c >> 4], hex += kDigits[c & 15];
    return hex;
}

std::string Md5Hex(const Bytes& bytes) {
    Digest md5(DigestKind::Md5);
    md5.Add(bytes.data(), bytes.size());
    return Hex(md5.Finish());
}

}  // namespace

std::vector<InstallerSpec::File> GogParts(const std::string& name, const Bytes& data, int count) {
    std::vector<InstallerSpec::File> parts;
    // The part size rounds up: 10 bytes in 3 parts gives 4, 4 and 2. Offsets are clamped to the
    // data's size, so more parts than bytes yields empty trailing parts.
    const size_t each = (data.size() + static_cast<size_t>(count) - 1) / static_cast<size_t>(count);
    for (int i = 0; i < count; ++i) {
        const size_t from = std::min(data.size(), static_cast<size_t>(i) * each), to = std::min(data.size(), from + each);
        const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(to));
        InstallerSpec::File part;
        part.data = Compress(InstallerCompression::Zlib, piece);
        // Each part is named by the MD5 of its compressed form, and its after-install call repeats
        // that MD5 with the packed and unpacked sizes.
        part.destination = "{app}\\" + Md5Hex(part.data);
        // Only the first part carries the call naming the whole file, its MD5 and the part count.
        if (i == 0) part.beforeInstall = "before_install('" + Md5Hex(data) + "', '" + name + "', " + std::to_string(count) + ");";
        part.afterInstall = "after_install('" + Md5Hex(part.data) + "', " + std::to_string(part.data.size()) + ", " +
                            std::to_string(piece.size()) + ");";
        parts.push_back(std::move(part));
    }
    return parts;
}

std::string SetupDataId(const std::string& version, bool unicode) {
    // From 6.3.0 the ID drops the " (u)" suffix even when `unicode` is set.
    const bool bare = VersionNumber(version) >= V(6, 3, 0);  // Unicode only, and said no more
    return "Inno Setup Setup Data (" + version + ")" + (unicode && !bare ? " (u)" : "");
}

WrittenInstaller WriteInstaller(const InstallerSpec& spec) {
    const uint32_t v = VersionNumber(spec.version);
    // SHA-256 digests from 6.4.0, SHA-1 before.
    DataLayout data = LayOutData(spec, v >= V(6, 4, 0));
    WrittenInstaller written;
    // Slicing must come before the headers are written, since it rewrites every location's slices
    // and chunk offset.
    if (spec.sliceSize) written.slices = Slice(data.stream, spec.sliceSize, data.locations);
    constexpr uint32_t kSetupData = 0x800;
    const auto stream = [&](const Bytes& content) {
        return spec.compressedHeaders ? HeaderStream(Compress(InstallerCompression::Lzma1, content), true)
                                      : HeaderStream(content, false);
    };
    const Bytes header = stream(SetupHeader(spec, v, data.locations));
    const Bytes locations = stream(FileLocations(spec, v, data.locations));
    // The data's offset in the .exe: setup data at 0x800, the 64-byte ID, then both header
    // streams; 0 when the data lies in slices.
    const uint32_t fileData = spec.sliceSize ? 0 : static_cast<uint32_t>(kSetupData + 64 + header.size() + locations.size());
    size_t table = 0;
    written.exe = LoaderExe(kSetupData, fileData, table);
    const std::string id = SetupDataId(spec.version, spec.unicode);
    Bytes idBytes(64, 0);
    // The ID is zero-padded to 64 bytes, or cut at 64.
    std::memcpy(idBytes.data(), id.data(), std::min<size_t>(id.size(), 64));
    written.exe.insert(written.exe.end(), idBytes.begin(), idBytes.end());
    // This is 0x840, right after the padded loader and the ID.
    written.headerStream = written.exe.size();
    written.exe.insert(written.exe.end(), header.begin(), header.end());
    written.exe.insert(written.exe.end(), locations.begin(), locations.end());
    // In slices the first chunk follows the 12-byte slice header.
    written.dataStart = spec.sliceSize ? 12 : written.exe.size();
    if (!spec.sliceSize) written.exe.insert(written.exe.end(), data.stream.begin(), data.stream.end());
    return written;
}

}  // namespace test
