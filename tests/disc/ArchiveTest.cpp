// Rips inside archives, packed by the real archivers: every kind of archive with every
// kind of rip gives back the authored tree; and what cannot be read is refused with why.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <lzma.h>

#include "EcmWriter.h"
#include "RarWriter.h"
#include "RawSector.h"
#include "TestFiles.h"
#include "disc/Crc32.h"
#include "game/GameFolderFilter.h"

namespace {

using namespace test;

Bytes ReadImage(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Debian's rar, fetched with the authored images.
fs::path RarProgram() { return fs::absolute(TestData() / "rar" / "usr" / "bin" / "rar"); }

// `command` run in `dir`; "rar" in it is Debian's rar.
void Shell(const fs::path& dir, const std::string& command) {
    if (command.compare(0, 4, "rar ") == 0) {
        ASSERT_TRUE(fs::exists(RarProgram())) << "rar was not fetched (scripts/fetch-rar.sh)";
    }
    const std::string line = "cd '" + dir.string() + "' && PATH='" + RarProgram().parent_path().string() + "':$PATH && " + command +
                             " >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// A rip written into `dir/rip`, with a readme beside it as downloads have.
struct RipKind {
    const char* name;
    void (*write)(const fs::path& rip);
};

void CueAndBin(const fs::path& rip) {
    WriteBytes(rip / "Game (Disc).bin", WrapSectors(ReadImage(TestData() / "genisoimage.iso"), RipLayout::Mode1));
    std::ofstream(rip / "Game (Disc).cue") << "FILE \"Game (Disc).bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
}
void IsoAlone(const fs::path& rip) { WriteBytes(rip / "game.iso", ReadImage(TestData() / "genisoimage.iso")); }
void EcmUnderCue(const fs::path& rip) {
    WriteBytes(rip / "game.bin.ecm", EncodeEcm(WrapSectors(ReadImage(TestData() / "genisoimage.iso"), RipLayout::Form1)));
    std::ofstream(rip / "game.cue") << "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
}

const RipKind kRips[] = {{"cue_bin", CueAndBin}, {"iso", IsoAlone}, {"ecm_cue", EcmUnderCue}};

// RAR 4, which no archiver of Debian writes: stored, by our own writer, in one file or in
// volumes of the old naming (dl.rar, dl.r00, dl.r01, ...).
std::vector<Bytes> Rar4Of(const fs::path& dir, size_t volumeData) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "rip")) {
        if (entry.is_regular_file()) files.emplace_back(fs::relative(entry.path(), dir).generic_string(), ReadImage(entry.path()));
    }
    return StoredRar4(files, volumeData);
}
void PackRar4(const fs::path& dir) { WriteBytes(dir / "dl.rar", Rar4Of(dir, 0).front()); }
void PackRar4Volumes(const fs::path& dir) {
    const std::vector<Bytes> volumes = Rar4Of(dir, 65000);  // every volume ends inside a member, as rar cuts them
    ASSERT_GT(volumes.size(), 2u);
    for (size_t i = 0; i < volumes.size(); ++i) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "r%02zu", i - 1);
        WriteBytes(dir / (i == 0 ? std::string("dl.rar") : "dl." + std::string(suffix)), volumes[i]);
    }
}

// An archiver's command (or our writer), packing the folder "rip" into the archive it names.
struct ArchiveKind {
    const char* name;
    const char* command;
    const char* named;  // the file to name
    void (*pack)(const fs::path& dir) = nullptr;
};

const ArchiveKind kArchives[] = {
    {"zip_deflate", "zip -qr dl.zip rip", "dl.zip"},
    {"zip_bzip2", "zip -qr -Z bzip2 dl.zip rip", "dl.zip"},
    {"zip_stored", "zip -qr -0 dl.zip rip", "dl.zip"},
    {"zip_lzma_7zz", "7zz a -tzip -mm=LZMA dl.zip rip", "dl.zip"},
    {"7z_lzma2", "7zz a dl.7z rip", "dl.7z"},
    {"7z_lzma_bcj2", "7zz a -m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0:1 -mb0s1:2 -mb0s2:3 dl.7z rip", "dl.7z"},
    {"7z_ppmd", "7zz a -m0=PPMd dl.7z rip", "dl.7z"},
    {"7z_bzip2", "7zz a -m0=BZip2 dl.7z rip", "dl.7z"},
    {"7z_deflate", "7zz a -m0=Deflate dl.7z rip", "dl.7z"},
    {"tar", "tar cf dl.tar rip", "dl.tar"},
    {"tar_gz", "tar czf dl.tgz rip", "dl.tgz"},
    {"tar_bz2", "tar cjf dl.tar.bz2 rip", "dl.tar.bz2"},
    {"tar_xz", "tar cJf dl.tar.xz rip", "dl.tar.xz"},
    {"tar_zst", "tar --zstd -cf dl.tar.zst rip", "dl.tar.zst"},
    {"7z_split_named_by_a_later_volume", "7zz a -v20k dl.7z rip", "dl.7z.002"},
    {"rar5", "rar a -idq -r dl.rar rip", "dl.rar"},
    {"rar5_volumes_named_by_a_later_one", "rar a -idq -m0 -v1000k -r dl.rar rip", "dl.part2.rar"},
    {"rar4_stored", "", "dl.rar", PackRar4},
    {"rar4_volumes_named_by_a_later_one", "", "dl.r00", PackRar4Volumes},
    {"zip_split_raw", "zip -qr whole.zip rip && split -b 30000 -d -a 3 --numeric-suffixes=1 whole.zip dl.zip. && rm whole.zip", "dl.zip.001"},
};

class ArchiveTest : public testing::TestWithParam<std::tuple<ArchiveKind, RipKind>> {};

TEST_P(ArchiveTest, GivesTheAuthoredTree) {
    const auto& [archive, rip] = GetParam();
    if (TestData().empty()) GTEST_SKIP() << "no authored images (MG_TESTDATA)";
    ScratchDir dir;
    fs::create_directory(dir.path() / "rip");
    rip.write(dir.path() / "rip");
    std::ofstream(dir.path() / "rip" / "readme.txt") << std::string(100000, 'r');  // large, but no image
    if (archive.pack) archive.pack(dir.path());
    else Shell(dir.path(), archive.command);
    fs::remove_all(dir.path() / "rip");
    ExpectTheAuthoredTree(dir.path() / archive.named, GameFolderFilter);
}

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveTest, testing::Combine(testing::ValuesIn(kArchives), testing::ValuesIn(kRips)),
                         [](const testing::TestParamInfo<std::tuple<ArchiveKind, RipKind>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

struct Refusal {
    const char* name;
    const char* command;  // in a folder holding game.iso and game.cue
    const char* named;
    ExtractResult result;
    const char* says;
};

// Nothing is written before the source is understood, and a damaged member leaves no file.
TEST(Archives, WhatCannotBeReadIsRefusedWithWhy) {
    if (TestData().empty()) GTEST_SKIP() << "no authored images (MG_TESTDATA)";
    const Refusal cases[] = {
        {"7z with a password", "7zz a -pSECRET dl.7z game.iso", "dl.7z", ExtractBadContainer, "password-protected"},
        {"zip with a password", "zip -q -P secret dl.zip game.iso", "dl.zip", ExtractBadContainer, "password-protected"},
        {"7z with its names encrypted", "7zz a -pSECRET -mhe=on dl.7z game.iso", "dl.7z", ExtractBadContainer, "password-protected"},
        {"two discs", "mkdir b && cp game.iso b/ && zip -qr dl.zip game.iso b", "dl.zip", ExtractBadContainer,
         "an archive of more than one disc: b/game.iso, game.iso; name one with --member"},
        {"no disc: the sheet's image is not in it", "zip -q dl.zip game.cue", "dl.zip", ExtractImageNotOpened, "dl.zip/game.iso: "},
        {"a volume missing", "7zz a -v100k dl.7z game.iso && rm dl.7z.003", "dl.7z.001", ExtractBadContainer,
         "looked for"},
        {"a member larger than a disc (sparse)", "truncate -s 6G big.iso && tar -cSf dl.tar big.iso && rm big.iso", "dl.tar",
         ExtractBadContainer, "big.iso claims 6442450944 bytes, more than any disc holds"},
        {"links and names leading outside", "ln -s /etc/passwd game.bin && mkdir -p a && cp game.cue a/ && "
         "tar cf dl.tar game.bin a/game.cue --transform 's,^a/,../,'", "dl.tar", ExtractBadContainer,
         "without a disc image in it: only folders, links, or names that lead outside it"},
        {"zip's Deflate64, which libarchive does not decode", "7zz a -tzip -mm=Deflate64 dl.zip game.iso", "dl.zip",
         ExtractBadContainer, "packed with Deflate64, which is not read here"},
        {"the last of RAR 5 volumes missing", "rar a -idq -m0 -v1000k dl.rar game.iso && rm $(ls dl.part*.rar | tail -1)",
         "dl.part1.rar", ExtractDamagedSector, "a volume is missing"},
        {"a damaged member", "zip -q -0 dl.zip game.iso && printf 'X' | dd of=dl.zip bs=1 seek=200000 conv=notrunc", "dl.zip",
         ExtractDamagedSector, "ZIP bad CRC"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WriteBytes(dir.path() / "game.iso", ReadImage(TestData() / "genisoimage.iso"));
        std::ofstream(dir.path() / "game.cue") << "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
        Shell(dir.path(), c.command);
        fs::create_directory(dir.path() / "out");
        RecordingObserver observer;
        ExtractOptions options;
        options.outputRoot = Utf8(dir.path() / "out");
        options.observer = &observer;
        EXPECT_EQ(ExtractImageFile(Utf8(dir.path() / c.named), GameFolderFilter, options), c.result);
        std::string said;
        for (const auto& problem : observer.problems) said += problem.where + ": " + problem.detail + "\n";
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        for (const auto& [path, content] : ReadTree(dir.path() / "out")) EXPECT_EQ(path.back(), '/') << path << " was left";
    }
}

// Finds `pattern` in `bytes` (from `from`); its offset, or npos.
size_t Find(const Bytes& bytes, const Bytes& pattern, size_t from = 0) {
    const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), pattern.begin(), pattern.end());
    return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin());
}

void Put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The first block of the xz stream at `stream` asks for a dictionary of 1.5 GiB, its
// header's CRC-32 made anew.
void AskXzForAHugeDictionary(Bytes& b, size_t stream) {
    ASSERT_EQ(Find(b, {0xFD, '7', 'z', 'X', 'Z', 0}, stream), stream);
    const size_t header = stream + 12, size = (b[header] + 1u) * 4u;
    const size_t lzma2 = Find(b, {0x21, 0x01}, header);  // the filter's id and its properties' size
    ASSERT_LT(lzma2, header + size);
    b[lzma2 + 2] = 37;  // 3 << 29 bytes
    Put32(b, header + size - 4, Crc32(&b[header], size - 4));
}

// The 7z's start header's CRCs made anew for its next header at `offset` (from byte 32), `size` long.
void PointTheStartHeader(Bytes& b, uint64_t offset, uint64_t size) {
    for (int i = 0; i < 8; ++i) b[12 + i] = static_cast<unsigned char>(offset >> (8 * i));
    for (int i = 0; i < 8; ++i) b[20 + i] = static_cast<unsigned char>(size >> (8 * i));
    Put32(b, 28, Crc32(&b[32 + offset], size));
    Put32(b, 8, Crc32(&b[12], 20));
}

// The 7z's stored header at `offset` (from byte 32) replaced by `packed` and an encoded
// header saying that one coder (`coder`: its flags, id and properties) unpacks it to `size`.
void EncodeTheHeader(Bytes& b, uint64_t offset, const Bytes& packed, const Bytes& coder, uint64_t size) {
    const auto number = [](Bytes& to, uint64_t value) {  // 7z's NUMBER, in its nine-byte form
        to.push_back(0xFF);
        for (int i = 0; i < 8; ++i) to.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    Bytes encoded = {0x17, 0x06};  // an encoded header: its pack info,
    number(encoded, offset);
    number(encoded, 1);
    encoded.push_back(0x09);
    number(encoded, packed.size());
    encoded.insert(encoded.end(), {0x00, 0x07, 0x0B});  // then one folder of one coder,
    number(encoded, 1);
    encoded.insert(encoded.end(), {0x00, 0x01});
    encoded.insert(encoded.end(), coder.begin(), coder.end());
    encoded.push_back(0x0C);
    number(encoded, size);  // and what it unpacks to
    encoded.insert(encoded.end(), {0x00, 0x00});
    b.resize(32 + offset);
    b.insert(b.end(), packed.begin(), packed.end());
    b.insert(b.end(), encoded.begin(), encoded.end());
    PointTheStartHeader(b, offset + packed.size(), encoded.size());
}

uint64_t NextHeaderOffset(const Bytes& b) { return b[12] | b[13] << 8 | b[14] << 16 | uint64_t{b[15]} << 24; }

// A 7z written with its header stored gets it packed by LZMA2 instead, as writers other
// than 7-Zip may (7-Zip packs a header with LZMA, and leaves a small one stored).
void PackTheHeaderWithLzma2(Bytes& b) {
    const uint64_t offset = NextHeaderOffset(b);
    const Bytes plain(b.begin() + static_cast<std::ptrdiff_t>(32 + offset), b.end());
    ASSERT_EQ(plain[0], 0x01);  // a header, stored
    lzma_options_lzma lzma2;
    lzma_lzma_preset(&lzma2, 1);
    lzma2.dict_size = 1 << 16;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &lzma2}, {LZMA_VLI_UNKNOWN, nullptr}};
    unsigned char property = 0;
    ASSERT_EQ(lzma_properties_encode(filters, &property), LZMA_OK);
    Bytes packed(plain.size() + 1024);
    size_t packedSize = 0;
    ASSERT_EQ(lzma_raw_buffer_encode(filters, nullptr, plain.data(), plain.size(), packed.data(), &packedSize, packed.size()), LZMA_OK);
    packed.resize(packedSize);
    EncodeTheHeader(b, offset, packed, {0x21, 0x21, 0x01, property}, plain.size());
}

// The first LZMA coder of the 7z's header (stored) asks for a dictionary of 1 GiB.
void AskSevenZipForAHugeDictionary(Bytes& b) {
    const size_t coder = Find(b, {0x23, 0x03, 0x01, 0x01, 0x05}, 32);  // flags, LZMA's id, 5 bytes of properties
    ASSERT_NE(coder, std::string::npos);
    Put32(b, coder + 6, 1u << 30);
}

// libarchive allocates whatever dictionary an entry asks for: one that asks for 1 GiB is
// refused, with its size, before anything is decoded.
TEST(Archives, AnEntryAskingForAHugeDictionaryIsRefusedFirst) {
    if (TestData().empty()) GTEST_SKIP() << "no authored images (MG_TESTDATA)";
    struct Case {
        const char* name;
        const char* command;
        const char* archive;
        void (*patch)(Bytes& bytes);
        const char* says;
    };
    const Case cases[] = {
        {"7z, LZMA (its header stored)", "7zz a -mhc=off -m0=LZMA dl.7z game.iso", "dl.7z", AskSevenZipForAHugeDictionary,
         "a 7z entry with an LZMA dictionary of 1024 MiB, more than the 256 MiB read here"},
        {"7z, LZMA2, sound", "7zz a dl.7z game.iso", "dl.7z", nullptr, nullptr},
        {"7z, LZMA (its header packed by LZMA2)", "7zz a -mhc=off -m0=LZMA dl.7z game.iso", "dl.7z",
         [](Bytes& b) {
             AskSevenZipForAHugeDictionary(b);
             PackTheHeaderWithLzma2(b);
         },
         "a 7z entry with an LZMA dictionary of 1024 MiB, more than the 256 MiB read here"},
        {"7z, sound (its header packed by LZMA2)", "7zz a -mhc=off -m0=LZMA dl.7z game.iso", "dl.7z", PackTheHeaderWithLzma2,
         nullptr},
        // The coder that unpacks the header allocates before any entry is listed.
        {"7z, its header packed by a coder asking for 1 GiB", "7zz a dl.7z game.iso", "dl.7z",
         [](Bytes& b) {  // what it packs is never read
             EncodeTheHeader(b, NextHeaderOffset(b), Bytes(64, 0), {0x23, 0x03, 0x04, 0x01, 0x05, 6, 0, 0, 0, 0x40}, 1000);
         },
         "a 7z header with PPMd memory of 1024 MiB, more than the 256 MiB read here"},
        // libarchive reads a header whose size runs past the file's end as far as it goes (found by the fuzzer).
        {"7z, its header packed by a coder asking for 1 GiB, its size past the end", "7zz a dl.7z game.iso", "dl.7z",
         [](Bytes& b) {
             EncodeTheHeader(b, NextHeaderOffset(b), Bytes(64, 0), {0x23, 0x03, 0x04, 0x01, 0x05, 6, 0, 0, 0, 0x40}, 1000);
             b[27] = 0x2A;  // the header's size, its top byte
             Put32(b, 8, Crc32(&b[12], 20));
         },
         "a 7z header with PPMd memory of 1024 MiB, more than the 256 MiB read here"},
        {"zip, LZMA", "7zz a -tzip -mm=LZMA dl.zip game.iso", "dl.zip",
         [](Bytes& b) { Put32(b, 30 + (b[26] | b[27] << 8) + (b[28] | b[29] << 8) + 5, 1u << 30); },
         "a zip entry with an LZMA dictionary of 1024 MiB, more than the 256 MiB read here"},
        // Without its central directory, libarchive reads the local headers in turn (found by the fuzzer).
        {"zip, LZMA, its central directory cut off", "7zz a -tzip -mm=LZMA dl.zip game.iso", "dl.zip",
         [](Bytes& b) {
             Put32(b, 30 + (b[26] | b[27] << 8) + (b[28] | b[29] << 8) + 5, 1u << 30);
             b.resize(Find(b, {'P', 'K', 1, 2}, 0));
         },
         "a zip entry with an LZMA dictionary of 1024 MiB, more than the 256 MiB read here"},
        // A directory that libarchive does not trust (larger than its place) and that lists the
        // entry elsewhere: libarchive reads the local headers in turn (found by the fuzzer).
        {"zip, LZMA, its directory pointing elsewhere", "7zz a -tzip -mm=LZMA dl.zip game.iso", "dl.zip",
         [](Bytes& b) {
             Put32(b, 30 + (b[26] | b[27] << 8) + (b[28] | b[29] << 8) + 5, 1u << 30);
             Put32(b, Find(b, {'P', 'K', 1, 2}, 0) + 42, 0x7FFFFFFF);
             const size_t end = Find(b, {'P', 'K', 5, 6}, 0);
             Put32(b, end + 12, (b[end + 12] | b[end + 13] << 8) + 1000);
         },
         "a zip entry with an LZMA dictionary of 1024 MiB, more than the 256 MiB read here"},
        // xz's blocks (the second of three streams): liblzma checks each header's CRC, so it is made anew.
        {"tar.xz, a later stream's block", "tar cf dl.tar game.iso && xz -k -1 --block-size=300000 dl.tar && "
         "cat dl.tar.xz dl.tar.xz dl.tar.xz > three.xz && mv three.xz dl.tar.xz", "dl.tar.xz",
         [](Bytes& b) { AskXzForAHugeDictionary(b, b.size() / 3); },
         "an xz block with an LZMA2 dictionary of 1536 MiB, more than the 256 MiB read here"},
        {"tar.xz, sound", "tar cJf dl.tar.xz game.iso", "dl.tar.xz", nullptr, nullptr},
        {"zip, xz", "7zz a -tzip -mm=xz dl.zip game.iso", "dl.zip",
         [](Bytes& b) { AskXzForAHugeDictionary(b, 30 + (b[26] | b[27] << 8) + (b[28] | b[29] << 8)); },
         "an xz block with an LZMA2 dictionary of 1536 MiB, more than the 256 MiB read here"},
        {"xz, its index broken", "tar cJf dl.tar.xz game.iso", "dl.tar.xz", [](Bytes& b) { b[b.size() - 8] ^= 0x55; },
         "an xz stream whose index cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WriteBytes(dir.path() / "game.iso", ReadImage(TestData() / "genisoimage.iso"));
        Shell(dir.path(), c.command);
        Bytes archive = ReadImage(dir.path() / c.archive);
        if (c.patch) c.patch(archive);
        WriteBytes(dir.path() / c.archive, archive);
        RecordingObserver observer;
        ExtractOptions options;
        options.listOnly = true;
        options.observer = &observer;
        const ExtractResult result = ExtractImageFile(Utf8(dir.path() / c.archive), GameFolderFilter, options);
        if (!c.says) {
            EXPECT_EQ(result, ExtractOk);  // a sound archive passes the check
            continue;
        }
        EXPECT_EQ(result, ExtractBadContainer);
        ASSERT_FALSE(observer.problems.empty());
        EXPECT_EQ(observer.problems[0].detail, c.says);
    }
}

// A sparse tar gives its holes as offsets, the trailing one only with its end: all are zeros.
TEST(Archives, ASparseTarsHolesAreZeros) {
    if (TestData().empty()) GTEST_SKIP() << "no authored images (MG_TESTDATA)";
    ScratchDir dir;
    WriteBytes(dir.path() / "game.iso", ReadImage(TestData() / "genisoimage.iso"));
    Shell(dir.path(), "truncate -s +1M game.iso && tar -cSf dl.tar game.iso && rm game.iso");
    ExpectTheAuthoredTree(dir.path() / "dl.tar", GameFolderFilter);
}

// Of an archive of two discs, the one named.
TEST(Archives, TheMemberNamedIsRead) {
    if (TestData().empty()) GTEST_SKIP() << "no authored images (MG_TESTDATA)";
    ScratchDir dir;
    fs::create_directories(dir.path() / "b");
    WriteBytes(dir.path() / "b" / "disc.iso", ReadImage(TestData() / "genisoimage.iso"));
    WriteBytes(dir.path() / "other.iso", Bytes(40000, 0));
    Shell(dir.path(), "7zz a two.7z b other.iso");
    fs::create_directory(dir.path() / "out");
    ExtractOptions options;
    options.outputRoot = Utf8(dir.path() / "out");
    options.member = "b/disc.iso";
    EXPECT_EQ(ExtractImageFile(Utf8(dir.path() / "two.7z"), GameFolderFilter, options), ExtractOk);
    EXPECT_EQ(ReadTree(dir.path() / "out").at("DATA/CRED1.PCX"), ReadTree(TestData() / "tree").at("DATA/CRED1.PCX"));
    options.member = "b/none.iso";
    RecordingObserver observer;
    options.observer = &observer;
    EXPECT_EQ(ExtractImageFile(Utf8(dir.path() / "two.7z"), GameFolderFilter, options), ExtractBadContainer);
    ASSERT_FALSE(observer.problems.empty());
    EXPECT_EQ(observer.problems[0].detail, "no member named b/none.iso (it holds b/disc.iso, other.iso)");
}

}  // namespace
