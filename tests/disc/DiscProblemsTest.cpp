// What a rip that cannot be read as it is says: malformed sheets by line, missing files
// by name, discs without data, Mode 2 Form 2 sectors where a file's data should be, and
// damaged Form 1 sectors under the test.
#include <algorithm>
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "RawSector.h"
#include "TestFiles.h"
#ifdef MG_CHD
#include "ChdWriter.h"
#endif
#include "disc/Disc.h"
#include "disc/Edc.h"

namespace {

using namespace test;

// Opened in binary mode so the text, "\r\n" endings included, reaches the file byte for byte. The
// unnamed stream closes at the end of the statement, so the file is complete before the next line
// reads it.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs one extraction through ExtractImageFile, with a filter that returns true for every name,
// and checks its result code. It returns the first problem the observer recorded, or a default
// Problem when there was none. EXPECT_EQ rather than ASSERT lets the caller still inspect the
// problem after a wrong result.
RecordingObserver::Problem Extract(const fs::path& image, ExtractResult expected, ExtractOptions options = {}) {
    // This folder exists only for this call. Callers that want to look at what was written pass
    // their own outputRoot, which is kept as they gave it.
    ScratchDir out("out");
    RecordingObserver observer;
    // Only a root of "." is redirected to the scratch folder; any other root is left alone.
    if (options.outputRoot == ".") options.outputRoot = out.utf8();
    // options is a copy, so pointing it at this local observer never reaches the caller's options,
    // and the pointer is used only during the call below.
    options.observer = &observer;
    EXPECT_EQ(ExtractImageFile(Utf8(image), [](std::string) { return true; }, options), expected);
    if (observer.problems.empty()) return {};
    return observer.problems.front();
}

// One malformed sheet. what names the case and becomes its test name, file is the sheet's file
// name, sheet is its whole text, and detail is a piece the problem's detail must contain.
struct BadSheet {
    const char* what;
    const char* file;  // the sheet's name: its extension tells nothing, its text does
    const char* sheet;
    const char* detail;
};

// Each sheet points at a.bin, which the test writes as 10 raw sectors of 2352 bytes, that is, 10
// frames. Times are minutes:seconds:frames at 75 frames a second. So 00:10:00 is 750 frames and
// the toc's 00:00:30 is 30, both past 10, which gives the two "shorter" cases. 00:60:00 and
// 00:00:75 fall outside the range. The CRLF sheet checks that lines are counted the same with
// "\r\n" endings.
const BadSheet kBadSheets[] = {
    {"track before file", "disc.cue", "TRACK 01 MODE1/2352\n", "line 1: TRACK before any FILE"},
    {"track numbers skip", "disc.cue", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 00:01:00\n",
     "line 4: track 03 where track 2 should follow"},
    {"track 100", "disc.cue", "FILE a.bin BINARY\nTRACK 100 MODE1/2352\n", "line 2: TRACK needs a number from 1 to 99 and a type"},
    {"no index 01", "disc.cue", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:00:00\n", "line 2: track 1 has no INDEX 01"},
    {"seconds of 60", "disc.cue", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:60:00\n", "line 3: bad time 00:60:00"},
    {"frames of 75", "disc.cue", "FILE a.bin BINARY\r\nTRACK 01 MODE1/2352\r\nINDEX 01 00:00:75\r\n", "line 3: bad time 00:00:75"},
    {"index going back", "disc.cue", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:10\nTRACK 02 AUDIO\nINDEX 01 00:00:05\n",
     "line 5: INDEX time goes back"},
    {"unknown type", "disc.cue", "FILE a.bin BINARY\nTRACK 01 MODE3/2352\n", "line 2: unknown track type MODE3/2352"},
    {"data in a wave file", "disc.cue", "FILE a.bin WAVE\nTRACK 01 MODE1/2352\n", "line 2: a data track in an audio file"},
    {"unclosed quote", "disc.cue", "FILE \"a.bin BINARY\n", "line 1: a quote is not closed"},
    {"unknown command", "disc.cue", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEKS 01 00:00:00\n", "line 3: unknown command INDEKS"},
    {"file shorter than its times", "disc.cue", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:10:00\n",
     "a.bin is shorter than its INDEX times say"},
    {"toc unknown mode", "disc.toc", "CD_ROM\nTRACK MODE9\n", "line 2: unknown track mode MODE9"},
    {"toc file too short", "disc.toc", "CD_ROM\n// a comment\nTRACK MODE1_RAW\nDATAFILE \"a.bin\" 00:00:30\n",
     "a.bin is shorter than the range it is asked for"},
    {"toc fifo", "disc.toc", "CD_ROM\nTRACK MODE1_RAW\nFIFO \"/tmp/f\" 100\n", "line 3: FIFO data cannot be read from a file"},
    {"toc open block", "disc.toc", "CD_ROM\nCD_TEXT {\n LANGUAGE 0 {\nTRACK MODE1\n", "line 2: a { block } is not closed"},
    {"ccd without toc entries", "disc.ccd", "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=0\n", "no track in its table of contents"},
    {"ccd scrambled", "disc.ccd", "[CloneCD]\nVersion=3\n[Disc]\nDataTracksScrambled=1\n", "line 3: its data tracks are stored scrambled"},
    {"ccd not key and value", "disc.ccd", "[CloneCD]\nVersion 3\n", "line 2: not KEY=VALUE in a section"},
};

// GoogleTest calls this to print a parameter in failure messages, so a failing case shows its what
// text instead of the struct's raw bytes.
void PrintTo(const BadSheet& sheet, std::ostream* out) { *out << sheet.what; }

// An empty fixture that only binds the parameter type to BadSheet.
class BadSheetTest : public testing::TestWithParam<BadSheet> {};

// Writes a.bin beside every sheet so that a missing file never hides the sheet's own fault. It
// then expects ExtractBadContainer, with the problem placed at the sheet itself, even where the
// detail speaks of a.bin.
TEST_P(BadSheetTest, IsRefusedNamingTheLine) {
    ScratchDir dir;
    WriteBytes(dir.path() / "a.bin", Bytes(10 * 2352, 0));
    WriteText(dir.path() / GetParam().file, GetParam().sheet);
    const auto problem = Extract(dir.path() / GetParam().file, ExtractBadContainer);
    EXPECT_EQ(problem.where, Utf8(dir.path() / GetParam().file));
    EXPECT_NE(problem.detail.find(GetParam().detail), std::string::npos) << problem.detail;
}

// GoogleTest names may hold only letters, digits and underscores, so spaces in what become
// underscores: "toc fifo" becomes toc_fifo. Each what must therefore give a distinct name.
INSTANTIATE_TEST_SUITE_P(Sheets, BadSheetTest, testing::ValuesIn(kBadSheets), [](const testing::TestParamInfo<BadSheet>& info) {
    std::string name = info.param.what;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

// Alcohol descriptors that cannot be read, each refused with its reason.
TEST(DiscProblems, BadAlcoholDescriptorsAreRefused) {
    // Builds a descriptor: the 16-byte signature, zero-padded to size bytes, with the version at
    // byte 16, a 1 at byte 0x14, and areaBlock at 0x50.
    const auto descriptor = [](unsigned char version, uint32_t areaBlock, size_t size) {
        std::string mds = "MEDIA DESCRIPTOR";
        mds.resize(size, '\0');
        mds[16] = static_cast<char>(version);
        mds[0x14] = 1;
        // Stored little-endian, lowest byte first, so 88 becomes 58 00 00 00.
        for (int i = 0; i < 4; ++i) mds[0x50 + i] = static_cast<char>(areaBlock >> (8 * i));
        return mds;
    };
    // Versions 2 and 3 are refused by the version alone. An area block at 0xFFFFFFF0, or at 88 in
    // a 100-byte file, lies past the end. A file of 20 << 20 = 20971520 bytes is over the 16 MiB
    // cap.
    const struct {
        std::string mds;
        const char* detail;
    } cases[] = {
        {descriptor(2, 88, 200), "This is a version 2 MDS/MDX image (Alcohol 2.0 or DAEMON Tools); its descriptor is encrypted."},
        {descriptor(3, 88, 200), "a descriptor of version 3"},
        {descriptor(1, 0xFFFFFFF0u, 200), "its first area block lies past its end"},
        {descriptor(1, 88, 100), "its first area block lies past its end"},
        {descriptor(1, 88, 20 << 20), "an Alcohol descriptor is at most 16 MiB; this one is 20 MiB"},
    };
    // Each case gets a fresh folder, so no file from one case is seen by the next.
    for (const auto& c : cases) {
        ScratchDir dir;
        WriteText(dir.path() / "disc.mds", c.mds);
        const auto problem = Extract(dir.path() / "disc.mds", ExtractBadContainer);
        EXPECT_NE(problem.detail.find(c.detail), std::string::npos) << problem.detail;
    }
}

// Nero images whose chunks cannot be read: each refused at once, with its reason.
TEST(DiscProblems, BadNeroChunksAreRefused) {
    // Writes value big-endian in size bytes, most significant first: be(2000, 4) gives 00 00 07
    // D0.
    const auto be = [](uint64_t value, int size) {
        std::string out;
        for (int i = size - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
        return out;
    };
    // 4096 zero bytes, then the chunks, then the "NER5" footer, whose 8-byte offset says where the
    // chunk list starts. An offset of 4096 points just at the chunks; 1 << 30 points far past the
    // file.
    const auto image = [&](const std::string& chunks, uint64_t offset) { return std::string(4096, '\0') + chunks + "NER5" + be(offset, 8); };
    std::string many;
    // 3000 CDTX chunks, each an 8-byte head and a 2000-byte body, total 3000 × 2008 = 6,024,000
    // bytes. That is over the 4 MiB (4,194,304 bytes) the reader accepts for the chain.
    for (int i = 0; i < 3000; ++i) many += "CDTX" + be(2000, 4) + std::string(2000, 'x');
    // In order: an offset past the file; a DAOX chunk claiming 1 GiB; an MTYP with no END! after
    // it; an MTYP closed by END! but with no track table; a DAOX of 22 zero bytes, read as a table
    // of no tracks; and the over-long chain built above.
    const struct {
        std::string nrg;
        const char* detail;
    } cases[] = {
        {image("END!" + be(0, 4), 1 << 30), "breaks off before END!"},
        {image("DAOX" + be(1 << 30, 4), 4096), "breaks off before END!"},
        {image("MTYP" + be(4, 4) + be(1, 4), 4096), "breaks off before END!"},
        {image("MTYP" + be(4, 4) + be(1, 4) + "END!" + be(0, 4), 4096), "no track table"},
        {image("DAOX" + be(22, 4) + std::string(22, '\0') + "END!" + be(0, 4), 4096), "its track table lists no tracks"},
        {image(many + "END!" + be(0, 4), 4096), "the chain of chunks that lists its tracks is at most 4 MiB; this one is"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        WriteText(dir.path() / "disc.nrg", c.nrg);
        const auto problem = Extract(dir.path() / "disc.nrg", ExtractBadContainer);
        EXPECT_NE(problem.detail.find(c.detail), std::string::npos) << problem.detail;
    }
}

#ifdef MG_CHD
// 30000 bytes take 15 sectors of 2048 (14 full ones and 1328 bytes of a fifteenth), so the file's
// last sector lies 14 after its first.
const std::string kChdFile(30000, 'a');

// A CHD of a game in Zstandard hunks; the hunk `damaged`, if any, fails its CRC.
Bytes ChdOf(const Bytes& cooked, size_t damaged = SIZE_MAX) {
    // Cooked 2048-byte sectors become raw Mode 1 sectors of 2352, then gain an empty subchannel
    // each before the writer packs them into Zstandard hunks.
    const Bytes sectors = WrapSectors(cooked, RipLayout::Mode1);
    const Bytes frames = WithEmptySubchannel(sectors);
    // FRAMES counts the raw sectors, so it divides the sector bytes, not the longer frames, by
    // 2352.
    return WriteChdZstd(frames, "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:" + std::to_string(sectors.size() / 2352) +
                                    " PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
                        damaged);
}

// A one-file disc: DATA/A.BIN holding kChdFile.
Bytes GameChd(size_t damaged = SIZE_MAX) { return ChdOf(BuildImage({Dir("DATA", {File("A.BIN;1", kChdFile)})}), damaged); }

// Writes value big-endian over size bytes starting at at: PutBe(chd, 12, 4, 4) stores 00 00 00 04
// in bytes 12 to 15.
void PutBe(Bytes& bytes, size_t at, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * (size - 1 - i)));
}

// CHDs that cannot be read: each refused at once, with its reason, however large they claim to be.
TEST(DiscProblems, BadChdsAreRefused) {
    // Each change edits one field or byte of a fresh, sound CHD, and detail is what the reader
    // must say of it. The metadata case points the field at 48 to offset 124 and writes 124 again
    // at 132, eight bytes into that entry, so the chain leads back to where it started. The last
    // case flips the file's final byte, which the expected reason places under the map's CRC.
    const struct {
        void (*change)(Bytes& chd);
        const char* detail;
    } cases[] = {
        {[](Bytes& chd) { PutBe(chd, 12, 4, 4); }, "a version 4 CHD: make a version 5 one with chdman copy"},
        {[](Bytes& chd) { chd[110] = 1; }, "it needs its parent CHD"},
        {[](Bytes& chd) { PutBe(chd, 32, uint64_t{1} << 50, 8); }, "larger than any CD"},
        {[](Bytes& chd) { PutBe(chd, 56, 1000, 4); }, "hunks of 1000 bytes"},
        {[](Bytes& chd) { PutBe(chd, 60, 2048, 4); }, "not a CD"},
        {[](Bytes& chd) { PutBe(chd, 16, 0x6C7A6D61, 4); }, "a codec not read: lzma"},
        {[](Bytes& chd) { PutBe(chd, 40, uint64_t{1} << 40, 8); }, "its map lies past its end"},
        {[](Bytes& chd) { PutBe(chd, 48 + 0, 124, 8), PutBe(chd, 124 + 8, 124, 8); }, "its metadata chain breaks off or loops"},
        {[](Bytes& chd) { chd[chd.size() - 1] ^= 0xFF; }, "its map does not match its CRC"},
    };
    // A new GameChd for each case, so each change is the only one in its file.
    for (const auto& c : cases) {
        ScratchDir dir;
        Bytes chd = GameChd();
        c.change(chd);
        WriteBytes(dir.path() / "game.chd", chd);
        // The clock spans only the extraction. Five seconds is the bound each refusal must keep,
        // even when a field claims 1 << 50 bytes or a map at 1 << 40.
        const auto start = std::chrono::steady_clock::now();
        const auto problem = Extract(dir.path() / "game.chd", ExtractBadContainer);
        EXPECT_NE(problem.detail.find(c.detail), std::string::npos) << problem.detail;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// Decoded here or ahead on threads, a damaged hunk fails the file it lies in, and only it.
TEST(DiscProblems, ADamagedChdHunkMakesItsFileDamaged) {
    // B's eight sectors hold whatever else the damaged hunk of eight frames holds; C lies
    // several batches of hunks on.
    const std::string later(3 << 20, 'c');
    // B fills exactly 8 sectors. C is 3 << 20 = 3,145,728 bytes, which is 1536 sectors or 192
    // hunks of eight, so it lies several batches of hunks past the damage.
    const Bytes cooked = BuildImage({Dir("DATA", {File("A.BIN;1", kChdFile), File("B.BIN;1", std::string(8 * 2048, 'b')), File("C.BIN;1", later)})});
    // The first match of A's bytes marks A's first sector: its byte offset divided by 2048.
    const size_t sector = static_cast<size_t>(std::search(cooked.begin(), cooked.end(), kChdFile.begin(), kChdFile.end()) - cooked.begin()) / 2048;
    ScratchDir dir;
    // A's last sector is its first plus 14. If A started at sector 23, its last would be 37, in
    // hunk 37 / 8 = 4, which covers sectors 32 to 39.
    WriteBytes(dir.path() / "game.chd", ChdOf(cooked, (sector + 14) / 8));  // A's last sector's hunk: eight frames a hunk
    // With one thread, hunks are decoded on the reader's own thread; with 2 and 8 they are decoded
    // ahead. Each must still blame only A.
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        ScratchDir out("imported");  // not "out": Extract's own folder
        ExtractOptions options;
        options.outputRoot = out.utf8();
        options.threads = threads;
        // Extract keeps this outputRoot because it is not ".", and expects ExtractDamagedSector
        // overall.
        const auto problem = Extract(dir.path() / "game.chd", ExtractDamagedSector, options);
        // The problem names the file by its path inside the image, version suffix included.
        EXPECT_EQ(problem.where, "DATA/A.BIN;1");
        EXPECT_NE(problem.detail.find("does not match its CRC"), std::string::npos) << problem.detail;
        // A is not left in the output at all, while C, decoded after the damaged hunk, is whole.
        EXPECT_FALSE(fs::exists(out.path() / "DATA" / "A.BIN"));
        EXPECT_TRUE(ReadText(out.path() / "DATA" / "C.BIN") == later);
    }
}

// The threads deliver every byte as decoding on the reader's own thread does, however the
// reads jump about: back, far ahead, within one batch, across batches.
TEST(DiscProblems, AChdReadsTheSameOnAnyNumberOfThreads) {
    // 4 << 20 bytes make 2048 sectors. Each byte is derived from its index, so a read served from
    // the wrong place shows up as a mismatch.
    std::string data(4 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    const Bytes cooked = BuildImage({Dir("DATA", {File("A.BIN;1", data)})});
    ScratchDir dir;
    WriteBytes(dir.path() / "game.chd", ChdOf(cooked));
    // Pairs of cooked offset and length, in the order they are read: one sector, back to 0, far
    // ahead, back over 1 MiB, near the end, ten bytes, the last 5000 bytes, then reads at 1 MiB
    // and one byte past it.
    const uint32_t reads[][2] = {{16 * 2048, 2048}, {0, 70000}, {3000000, 500000}, {40000, 1 << 20}, {3700000, 400000},
                                 {100, 10}, {uint32_t(cooked.size()) - 5000, 5000}, {1 << 20, 300000}, {(1 << 20) + 1, 1}};
    // Each thread count opens the disc anew, so every pass starts from a fresh reader.
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        DiscOptions options;
        options.threads = threads;
        const OpenedDisc disc = OpenDisc(Utf8(dir.path() / "game.chd"), options);
        ASSERT_TRUE(disc.reader) << disc.problem.detail;
        for (const auto& read : reads) {
            std::vector<unsigned char> bytes(read[1]);
            // Read returns how many bytes it delivered. ASSERT ends this thread count's pass on a
            // short read, and the offset printed tells which read it was.
            ASSERT_EQ(disc.reader->Read(read[0], read[1], bytes.data()), read[1]) << read[0];
            // The result is compared with the cooked image at the same offset, since the reader's
            // offsets address cooked 2048-byte sectors.
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), cooked.begin() + read[0])) << read[0];
        }
    }
}
#endif

// A cue sheet's file by the name it gives; CloneCD's image by the sheet's own name.
TEST(DiscProblems, AMissingFileIsNamedAsTheSheetAsksForIt) {
    // The cue names its file in quotes, keeping the space. The ccd names no file, so its image is
    // looked for under the sheet's own name with .img.
    const struct {
        const char* sheet;
        const char* text;
        const char* missing;
    } cases[] = {
        {"disc.cue", "FILE \"Track 01.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", "Track 01.bin"},
        {"disc.ccd", "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=1\n[Entry 0]\nPoint=0x01\nPLBA=0\nControl=0x04\n", "disc.img"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        WriteText(dir.path() / c.sheet, c.text);
        // Both end in ExtractImageNotOpened, naming where the missing file was looked for and
        // carrying the system's ENOENT.
        const auto problem = Extract(dir.path() / c.sheet, ExtractImageNotOpened);
        // The missing name is joined to the sheet's folder, so a sheet's relative names resolve
        // beside it.
        EXPECT_EQ(problem.where, Utf8(dir.path() / c.missing)) << c.sheet;
        EXPECT_EQ(problem.systemError, ENOENT) << c.sheet;
    }
}

TEST(DiscProblems, AnAudioOnlyDiscIsRefusedWithThatReason) {
    ScratchDir dir;
    // 300 zero sectors of 2352 bytes, enough for the second track at 00:02:00, which is 150 frames
    // in.
    WriteBytes(dir.path() / "cd.bin", Bytes(300 * 2352, 0));
    WriteText(dir.path() / "cd.cue", "FILE cd.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:02:00\n");
    const auto problem = Extract(dir.path() / "cd.bin", ExtractNoPrimaryDescriptor);  // named by its data file
    // The detail counts both AUDIO tracks of the sheet, though cd.bin, not cd.cue, was opened.
    EXPECT_EQ(problem.detail, "a disc with no data track (2 audio tracks)");
}

TEST(DiscProblems, HugeSheetsEndAtOnce) {
    ScratchDir dir;
    // 20 << 20 bytes, 20 MiB. Its first 5 bytes become "FILE ", so the text begins like a sheet
    // but is refused by size alone.
    std::string huge(20 << 20, 'x');
    huge.replace(0, 5, "FILE ");
    WriteText(dir.path() / "huge.cue", huge);
    const auto start = std::chrono::steady_clock::now();
    const auto problem = Extract(dir.path() / "huge.cue", ExtractBadContainer);
    EXPECT_EQ(problem.detail, "a cue sheet is at most 1 MiB; this one is 20 MiB");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A game image in Mode 2 Form 1 whose file DATA/B.BIN has one sector changed by `change`.
fs::path ImageWithChangedSector(const fs::path& dir, void (*change)(unsigned char* raw, uint32_t lba)) {
    // B fills exactly 3 sectors, so its second sector holds nothing but B. A's 3000 bytes take 2
    // sectors.
    const std::string b(3 * 2048, 'b');
    const Bytes cooked = BuildImage({Dir("DATA", {File("A.BIN;1", std::string(3000, 'a')), File("B.BIN;1", b)})});
    // Each cooked sector becomes a raw Mode 2 Form 1 sector, so cooked sector n sits at raw byte n
    // × 2352.
    Bytes raw = WrapSectors(cooked, RipLayout::Form1);
    // A's bytes are all 'a', so the first run of 6144 'b' bytes is B's content.
    const auto at = std::search(cooked.begin(), cooked.end(), b.begin(), b.end());
    const uint32_t sector = static_cast<uint32_t>((at - cooked.begin()) / 2048) + 1;  // B.BIN's second
    // change edits that sector's 2352 raw bytes in place and is given its address.
    change(raw.data() + size_t{sector} * 2352, sector);
    WriteBytes(dir / "game.bin", raw);
    return dir / "game.bin";
}

TEST(DiscProblems, AForm2SectorInAFileMakesThatFileDamaged) {
    ScratchDir dir, out("out");
    const fs::path image = ImageWithChangedSector(dir.path(), [](unsigned char* raw, uint32_t lba) {
        // 2324 bytes, the user area of a Form 2 sector. The address is passed along so the new
        // sector's header still names its place.
        const Bytes payload(2324, 'x');
        MakeRawForm2Sector(lba, payload.data(), raw);
    });
    ExtractOptions options;
    options.outputRoot = out.utf8();
    const auto problem = Extract(image, ExtractDamagedSector, options);
    // InsideImage: the problem lies in a file within the image, not in the image file.
    EXPECT_EQ(problem.place, ProblemPlace::InsideImage);
    EXPECT_EQ(problem.where, "DATA/B.BIN;1");
    EXPECT_NE(problem.detail.find("Mode 2 Form 2"), std::string::npos) << problem.detail;
    // A, untouched by the change, is written out; B is not written at all.
    EXPECT_TRUE(fs::exists(out.path() / "DATA" / "A.BIN"));
    EXPECT_FALSE(fs::exists(out.path() / "DATA" / "B.BIN"));  // never read as 2048 bytes of data
}

TEST(DiscProblems, TheTestFindsADamagedForm1Sector) {
    ScratchDir dir;
    // In a Form 1 raw sector the user data starts at byte 24, after 12 sync, 4 header and 8
    // subheader bytes. So this flips one bit of B's 101st data byte and leaves its stored codes
    // unchanged, so they no longer fit the data.
    const fs::path image = ImageWithChangedSector(dir.path(), [](unsigned char* raw, uint32_t) { raw[24 + 100] ^= 1; });
    ExtractOptions options;
    // testOnly runs the check without an outputRoot, and the damaged file is still named.
    options.testOnly = true;
    const auto problem = Extract(image, ExtractDamagedSector, options);
    EXPECT_EQ(problem.where, "DATA/B.BIN;1");
}

TEST(DiscProblems, Form1CodesAreSoundDamagedOrAbsent) {
    // One raw sector of kRawSectorSize bytes; 16 is the address written into its header.
    std::vector<unsigned char> user(2048, 0x42), raw(kRawSectorSize);
    MakeRawForm1Sector(16, user.data(), raw.data());
    // CheckForm1Sector is given the sector from byte 16 on, past sync and header, where the
    // subheader starts.
    EXPECT_EQ(CheckForm1Sector(raw.data() + 16), SectorCodes::Sound);
    // Byte 300 lies in the user data, so the stored EDC and ECC no longer fit it.
    raw[300] ^= 1;
    EXPECT_EQ(CheckForm1Sector(raw.data() + 16), SectorCodes::Damaged);
    // Zeroing from byte 2072 (16 + 8 subheader bytes + 2048 user bytes) clears the EDC and ECC.
    // The check reads these as absent codes, not damage.
    std::fill(raw.begin() + 2072, raw.end(), 0);
    EXPECT_EQ(CheckForm1Sector(raw.data() + 16), SectorCodes::Absent);
}

}  // namespace
