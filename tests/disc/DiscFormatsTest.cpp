// Rips of one disc in every layout and container: each must give back the authored tree
// byte for byte, whichever of its files is named.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "EcmWriter.h"
#include "RawSector.h"
#include "RipWriter.h"
#include "TestFiles.h"
#ifdef MG_CHD
#include "ChdWriter.h"
#endif
#include "game/GameFolderFilter.h"

namespace {

using namespace test;

// Reads the whole file into memory. The extra parentheses around the first iterator keep the line
// from parsing as a function declaration. A file that cannot be opened gives an empty buffer.
Bytes ReadImage(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed at the end of the statement. Binary mode
// keeps "\r\n" and "\n" exactly as written, which the CRLF sheet relies on.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// `a` is taken by value, so the caller's buffer is never changed. The result is a followed by b.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One sector layout, with the token each sheet format uses to declare it.
struct Layout {
    const char* name;
    RipLayout layout;
    const char* cueType;  // nullptr: no cue sheet type stores it
    const char* tocType;  // cdrdao's track mode
    unsigned char mdsMode;  // Alcohol's mode byte
    unsigned char nrgMode;  // Nero's mode code
};

// The two layouts with subchannel have no cue type, so CueLayout keeps them out of every cue-based
// and CHD container.
const Layout kLayouts[] = {
    {"cooked", RipLayout::Cooked, "MODE1/2048", "MODE1", 0xAA, 0x00},
    {"mode1", RipLayout::Mode1, "MODE1/2352", "MODE1_RAW", 0xAA, 0x05},
    {"form1", RipLayout::Form1, "MODE2/2352", "MODE2_RAW", 0xEC, 0x06},
    {"form1_2336", RipLayout::Form1Headless, "MODE2/2336", "MODE2_FORM_MIX", 0xAB, 0x03},
    {"mode1_sub", RipLayout::Mode1Sub, nullptr, "MODE1_RAW RW_RAW", 0xAA, 0x0F},
    {"form1_sub", RipLayout::Form1Sub, nullptr, "MODE2_RAW RW_RAW", 0xEC, 0x11},
};

// 850 audio sectors plus a 150-sector pregap is 1000, the start sector that the "-at1000" image
// and WrapSectors(..., 1000) are built for.
constexpr uint32_t kAudioSectors = 850;  // then a 150-sector pregap: the data track at 1000
// Audio is always 2352 bytes a sector, whatever the data layout: 850 × 2352 = 1,999,200 bytes.
const Bytes kSilence(size_t{kAudioSectors} * 2352, 0);

// Writes a rip of `layout` in `dir` and returns the file to name.
using Rip = fs::path (*)(const fs::path& dir, const Layout& layout);

// The image with no sheet at all: the reader has to recognise the layout from the sectors alone.
fs::path Bare(const fs::path& dir, const Layout& l) {
    WriteBytes(dir / "disc.img", WrapSectors(ReadImage(TestData() / "genisoimage.iso"), l.layout));
    return dir / "disc.img";
}

// 150 zeroed sectors, each of the layout's stride, sit before the data, so the track does not
// start at byte 0.
fs::path BareWithPregap(const fs::path& dir, const Layout& l) {
    const Bytes pregap(size_t{150} * RipStride(l.layout), 0);
    WriteBytes(dir / "disc.img", Concat(pregap, WrapSectors(ReadImage(TestData() / "genisoimage.iso"), l.layout)));
    return dir / "disc.img";
}

// The data track starts at INDEX 01 00:00:00, the first byte of game.bin.
fs::path CueOneTrack(const fs::path& dir, const Layout& l) {
    WriteBytes(dir / "game.bin", WrapSectors(ReadImage(TestData() / "genisoimage.iso"), l.layout));
    WriteText(dir / "game.cue", std::string("FILE \"game.bin\" BINARY\n  TRACK 01 ") + l.cueType + "\n    INDEX 01 00:00:00\n");
    return dir / "game.cue";
}

// Any case, CRLF, an unquoted name with a space, and the data file named instead of the sheet.
fs::path CueNamedByItsBin(const fs::path& dir, const Layout& l) {
    // The sheet's lowercase keywords, CRLF endings and "rem" line must all be accepted. The test
    // names the .bin, so the sheet must be found beside it.
    WriteBytes(dir / "My Game.bin", WrapSectors(ReadImage(TestData() / "genisoimage.iso"), l.layout));
    WriteText(dir / "My Game.cue", std::string("rem made by hand\r\nfile My Game.bin binary\r\n  track 01 ") + l.cueType +
                                       "\r\n    Index 01 00:00:00\r\n");
    return dir / "My Game.bin";
}

// Audio first, one file: the data track's pregap (INDEX 00) inside the file, sizes differing.
fs::path CueAudioFirstOneFile(const fs::path& dir, const Layout& l) {
    const Bytes pregap(size_t{150} * RipStride(l.layout), 0);
    // The file holds 850 audio sectors of 2352 bytes, then 150 pregap sectors and the data, both
    // at the layout's stride. A byte offset therefore cannot be one sector count times one size.
    WriteBytes(dir / "disc.bin", Concat(Concat(kSilence, pregap), WrapSectors(ReadImage(TestData() / "genisoimage-at1000.iso"), l.layout, 1000)));
    // In MSF at 75 frames a second, 00:11:25 is 11×75+25 = 850, where the pregap starts. 00:13:25
    // is 13×75+25 = 1000, where the data track starts.
    WriteText(dir / "disc.cue", std::string("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 ") +
                                    l.cueType + "\n    INDEX 00 00:11:25\n    INDEX 01 00:13:25\n");
    return dir / "disc.cue";
}

// Audio first, one file a track as redump names them; the pregap at the start of track 2's file.
fs::path CueAudioFirstRedump(const fs::path& dir, const Layout& l) {
    // The pregap here sits at the head of track 2's own file rather than after the audio.
    const Bytes pregap(size_t{150} * RipStride(l.layout), 0);
    WriteBytes(dir / "Disc (Track 1).bin", kSilence);
    WriteBytes(dir / "Disc (Track 2).bin", Concat(pregap, WrapSectors(ReadImage(TestData() / "genisoimage-at1000.iso"), l.layout, 1000)));
    // INDEX 01 00:02:00 is 150 frames into track 2's file. The return names the data bin, not the
    // sheet.
    WriteText(dir / "Disc.cue", std::string("FILE \"Disc (Track 1).bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                            "FILE \"Disc (Track 2).bin\" BINARY\n  TRACK 02 ") +
                                    l.cueType + "\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n");
    return dir / "Disc (Track 2).bin";
}

// Audio first; the data track's pregap in no file (PREGAP).
fs::path CueAudioFirstPregap(const fs::path& dir, const Layout& l) {
    // data.bin holds only the data track, from its sector 1000 onward.
    WriteBytes(dir / "audio.bin", kSilence);
    WriteBytes(dir / "data.bin", WrapSectors(ReadImage(TestData() / "genisoimage-at1000.iso"), l.layout, 1000));
    // The names are unquoted. PREGAP 00:02:00 adds 150 sectors held in no file, so the data still
    // begins at 850 + 150 = 1000 while data.bin starts at its INDEX 01.
    WriteText(dir / "disc.cue", std::string("FILE audio.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nFILE data.bin BINARY\n  TRACK 02 ") +
                                    l.cueType + "\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
    return dir / "disc.cue";
}

// Lets gtest print a Layout parameter by its name instead of its raw bytes.
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// CloneCD's table of contents: point A2 (the lead-out) and one entry a track.
std::string CloneCdSheet(const std::vector<std::pair<int, bool>>& tracks, size_t leadOut) {
    // Each pair is a track's start sector and whether it is data. TocEntries counts one entry per
    // track plus the A2 lead-out entry, which gets Control 0x04 and PLBA `leadOut`.
    std::string sheet = "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=" + std::to_string(tracks.size() + 1) +
                        "\r\nSessions=1\r\nDataTracksScrambled=0\r\nCDTextLength=0\r\n[Session 1]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n"
                        "[Entry 0]\r\nSession=1\r\nPoint=0xa2\r\nADR=0x01\r\nControl=0x04\r\nPLBA=" + std::to_string(leadOut) + "\r\n";
    for (size_t i = 0; i < tracks.size(); ++i) {
        // The point is "0x0" followed by the decimal track number, which gives a correct hex point
        // for tracks 1 to 9. Control 0x04 marks a data track and 0x00 an audio one.
        sheet += "[Entry " + std::to_string(i + 1) + "]\r\nSession=1\r\nPoint=0x0" + std::to_string(i + 1) +
                 "\r\nADR=0x01\r\nControl=" + (tracks[i].second ? "0x04" : "0x00") + "\r\nPLBA=" + std::to_string(tracks[i].first) + "\r\n";
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
        // MODE is 1 for data and 0 for audio. INDEX 1 repeats the start sector given in the entry.
        sheet += "[TRACK " + std::to_string(i + 1) + "]\r\nMODE=" + (tracks[i].second ? "1" : "0") + "\r\nINDEX 1=" +
                 std::to_string(tracks[i].first) + "\r\n";
    }
    return sheet;
}

fs::path CloneCd(const fs::path& dir, const Layout& l) {
    const Bytes image = WrapSectors(ReadImage(TestData() / "genisoimage.iso"), l.layout);
    WriteBytes(dir / "game.img", image);
    // Only raw layouts reach CloneCD, so size / 2352 is the sector count. With one track at 0,
    // that count is also the lead-out sector.
    WriteText(dir / "game.ccd", CloneCdSheet({{0, true}}, image.size() / 2352));
    return dir / "game.ccd";
}

// Audio first, named by its .img: the data track at 1000, after its pregap.
fs::path CloneCdAudioFirst(const fs::path& dir, const Layout& l) {
    const Bytes data = WrapSectors(ReadImage(TestData() / "genisoimage-at1000.iso"), l.layout, 1000);
    // The pregap is 150 × 2352 because every layout here is raw. Audio, pregap and data sit back
    // to back in game.img.
    WriteBytes(dir / "game.img", Concat(Concat(kSilence, Bytes(150 * 2352, 0)), data));
    // The sheet is GAME.CCD while the named image is game.img, so finding the sheet from the image
    // must ignore the case of the name. The lead-out is 1000 plus the data's sector count.
    WriteText(dir / "GAME.CCD", CloneCdSheet({{0, false}, {1000, true}}, 1000 + data.size() / 2352));
    return dir / "game.img";
}

fs::path Toc(const fs::path& dir, const Layout& l) {
    WriteBytes(dir / "game.bin", WrapSectors(ReadImage(TestData() / "genisoimage.iso"), l.layout));
    // The "//" line is a comment in toc syntax that the parser must skip. DATAFILE has no offset
    // or length, so the track spans the whole file.
    WriteText(dir / "game.toc", std::string("// written by hand\nCD_ROM\n\nTRACK ") + l.tocType + "\nNO COPY\nDATAFILE \"game.bin\"\n");
    return dir / "game.toc";
}

// Audio first, one file as cdrdao read-cd writes it: ranges by #offset, the data track's
// pregap in the file up to START; named by its data file.
fs::path TocAudioFirst(const fs::path& dir, const Layout& l) {
    const Bytes pregap(size_t{150} * RipStride(l.layout), 0);
    WriteBytes(dir / "disc.bin", Concat(Concat(kSilence, pregap), WrapSectors(ReadImage(TestData() / "genisoimage-at1000.iso"), l.layout, 1000)));
    // The parser must skip CATALOG and the nested CD_TEXT block. FILE "disc.bin" 0 00:11:25 takes
    // the audio from byte 0 for 850 sectors.
    WriteText(dir / "disc.toc", std::string("CATALOG \"0000000000000\"\nCD_ROM\nCD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE \"x\" } }\n"
                                            "TRACK AUDIO\nCOPY\nFILE \"disc.bin\" 0 00:11:25\n"
                                            "TRACK ") + l.tocType + "\nDATAFILE \"disc.bin\" #" + std::to_string(kSilence.size()) +
                                    "\nSTART 00:02:00\n");
    return dir / "disc.bin";
}

fs::path Alcohol(const fs::path& dir, const Layout& l) {
    const Bytes data = WrapSectors(ReadImage(TestData() / "genisoimage.iso"), l.layout);
    WriteBytes(dir / "game.mdf", data);
    // One entry: the layout's mode byte and stride, starting at 0, covering every sector of
    // game.mdf.
    WriteBytes(dir / "game.mds", MdsDescriptor({{l.mdsMode, RipStride(l.layout), 0, 0, static_cast<uint32_t>(data.size() / RipStride(l.layout))}}));
    return dir / "game.mds";
}

// Audio first, named by its .mdf; Alcohol stores no pregap. The audio track's sectors take
// `audioSize` bytes by its block: 2352, or 0 where a descriptor leaves it out (as audio).
fs::path AlcoholAudioFirstOf(const fs::path& dir, const Layout& l, uint32_t audioSize) {
    const Bytes data = WrapSectors(ReadImage(TestData() / "genisoimage-at1000.iso"), l.layout, 1000);
    // game.mdf has no pregap: the data's sector 1000 follows the audio's last byte directly.
    WriteBytes(dir / "game.mdf", Concat(kSilence, data));
    // The second entry passes 1000, the data track's start sector, and kSilence.size(), where its
    // sectors begin in game.mdf.
    WriteBytes(dir / "game.mds", MdsDescriptor({{0xA9, audioSize, 0, 0, kAudioSectors},
                                                {l.mdsMode, RipStride(l.layout), 1000, kSilence.size(), static_cast<uint32_t>(data.size() / RipStride(l.layout))}}));
    return dir / "game.mdf";
}
// The audio entry states its 2352-byte sector size.
fs::path AlcoholAudioFirst(const fs::path& dir, const Layout& l) { return AlcoholAudioFirstOf(dir, l, 2352); }
// The audio entry leaves its sector size at 0, and the reader must still step past 850 × 2352
// bytes of audio.
fs::path AlcoholAudioWithoutSize(const fs::path& dir, const Layout& l) { return AlcoholAudioFirstOf(dir, l, 0); }

// Disc at once: the data track's 150-sector pregap stored before it.
fs::path NeroDao(const fs::path& dir, const Layout& l, bool version2) {
    const uint32_t size = RipStride(l.layout);
    // The first 150 × stride bytes of the image are the stored pregap.
    const Bytes data = Concat(Bytes(size_t{150} * size, 0), WrapSectors(ReadImage(TestData() / "genisoimage.iso"), l.layout));
    // The offsets passed are 0, 150 × size and data.size(): where the pregap starts, where the
    // data begins past it, and the end of the track.
    WriteBytes(dir / "game.nrg", NrgImage(data, {{l.nrgMode, size, 0, 150 * size, data.size(), 0, true}}, version2, false));
    return dir / "game.nrg";
}
fs::path NeroDaoV2(const fs::path& dir, const Layout& l) { return NeroDao(dir, l, true); }
fs::path NeroDaoV1(const fs::path& dir, const Layout& l) { return NeroDao(dir, l, false); }

// Track at once: no pregap stored.
fs::path NeroTao(const fs::path& dir, const Layout& l) {
    const uint32_t size = RipStride(l.layout);
    const Bytes data = WrapSectors(ReadImage(TestData() / "genisoimage.iso"), l.layout);
    // Both leading offsets are 0, since no pregap is stored and the data begins at byte 0.
    WriteBytes(dir / "game.nrg", NrgImage(data, {{l.nrgMode, size, 0, 0, data.size(), 0, true}}, false, true));
    return dir / "game.nrg";
}

// Audio first, disc at once: each track's pregap stored before it.
fs::path NeroAudioFirst(const fs::path& dir, const Layout& l, bool version2) {
    const uint32_t size = RipStride(l.layout);
    // The audio track also carries its own 150-sector pregap of 2352-byte sectors before the 850
    // silent ones.
    const Bytes audio = Concat(Bytes(150 * 2352, 0), kSilence);
    const Bytes data = Concat(Bytes(size_t{150} * size, 0), WrapSectors(ReadImage(TestData() / "genisoimage-at1000.iso"), l.layout, 1000));
    // 150 × 2352 + 850 × 2352 = 2,352,000, the byte where the data track's pregap begins.
    const uint64_t dataStart = audio.size();
    // The data entry's offsets are all shifted by dataStart, and it starts at sector 1000. The
    // audio entry starts at sector 0 with its data flag false.
    WriteBytes(dir / "disc.nrg", NrgImage(Concat(audio, data),
                                          {{0x07, 2352, 0, 150 * 2352, audio.size(), 0, false},
                                           {l.nrgMode, size, dataStart, dataStart + 150 * size, dataStart + data.size(), 1000, true}},
                                          version2, false));
    return dir / "disc.nrg";
}
fs::path NeroAudioFirstV2(const fs::path& dir, const Layout& l) { return NeroAudioFirst(dir, l, true); }
fs::path NeroAudioFirstV1(const fs::path& dir, const Layout& l) { return NeroAudioFirst(dir, l, false); }

// ECM: `file` replaced by its ECM file, file.ecm.
fs::path Squeezed(const fs::path& file) {
    // The ECM file is named by appending ".ecm" to the whole name, so game.bin becomes
    // game.bin.ecm.
    WriteBytes(file.string() + ".ecm", EncodeEcm(ReadImage(file)));
    // Removing the original means the reader can only get the sectors by decoding the ECM file.
    fs::remove(file);
    return file.string() + ".ecm";
}
fs::path EcmBare(const fs::path& dir, const Layout& l) { return Squeezed(Bare(dir, l)); }
// The sheet names game.bin; only game.bin.ecm is there.
fs::path EcmUnderCue(const fs::path& dir, const Layout& l) {
    // The cue sheet is written before game.bin is squeezed, so it still names a file that no
    // longer exists.
    const fs::path cue = CueOneTrack(dir, l);
    Squeezed(dir / "game.bin");
    return cue;
}
// Named by the ECM file of its data track, with a sheet beside.
fs::path EcmRedumpByItsData(const fs::path& dir, const Layout& l) {
    // Only "Disc (Track 2).bin" is replaced; the audio bin stays plain beside "Disc.cue".
    return Squeezed(CueAudioFirstRedump(dir, l));
}

#ifdef MG_CHD
// CHD images as chdman makes them from a cue sheet, with its codecs of choice or the one given.
fs::path Chdman(const fs::path& dir, const fs::path& cue, const std::string& codec) {
    const fs::path chd = dir / "game.chd";
    // The quotes keep paths with spaces whole. An empty codec leaves chdman its own choice, and
    // all of chdman's output is discarded.
    const std::string command = "chdman createcd " + (codec.empty() ? "" : "-c " + codec + " ") + "-i '" + cue.string() + "' -o '" +
                                chd.string() + "' >/dev/null 2>&1";
    // A failing command only records a failure. The path is still returned and the test goes on to
    // read it.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return chd;
}
fs::path ChdDefault(const fs::path& dir, const Layout& l) { return Chdman(dir, CueOneTrack(dir, l), ""); }
fs::path ChdNone(const fs::path& dir, const Layout& l) { return Chdman(dir, CueOneTrack(dir, l), "none"); }
fs::path ChdFlac(const fs::path& dir, const Layout& l) { return Chdman(dir, CueOneTrack(dir, l), "cdfl"); }
fs::path ChdDeflate(const fs::path& dir, const Layout& l) { return Chdman(dir, CueOneTrack(dir, l), "cdzl"); }
fs::path ChdLzma(const fs::path& dir, const Layout& l) { return Chdman(dir, CueOneTrack(dir, l), "cdlz"); }
// The redump rip returns track 2's bin, so the sheet chdman needs is rebuilt from that file's
// folder.
fs::path ChdAudioFirst(const fs::path& dir, const Layout& l) { return Chdman(dir, CueAudioFirstRedump(dir, l).parent_path() / "Disc.cue", ""); }

// Zstandard hunks, which Debian's chdman cannot write: made in code.
fs::path ChdZstd(const fs::path& dir, const Layout& l) {
    // Only raw layouts reach here (see kContainers), so 2352 divides the sector bytes into the
    // FRAMES count.
    const Bytes sectors = WrapSectors(ReadImage(TestData() / "genisoimage.iso"), l.layout);
    const Bytes frames = WithEmptySubchannel(sectors);
    // Mode1 is declared MODE1_RAW; every other layout that reaches here is declared MODE2_RAW.
    const std::string type = l.layout == RipLayout::Mode1 ? "MODE1_RAW" : "MODE2_RAW";
    WriteBytes(dir / "game.chd", WriteChdZstd(frames, "TRACK:1 TYPE:" + type + " SUBTYPE:NONE FRAMES:" + std::to_string(sectors.size() / 2352) +
                                                          " PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"));
    return dir / "game.chd";
}
#endif

// These filters pick which layouts a container is paired with in Rips().
bool AnyLayout(const Layout&) { return true; }
// Excludes the layouts that no cue type can declare.
bool CueLayout(const Layout& l) { return l.cueType != nullptr; }
// Keeps the layouts whose sectors take exactly 2352 bytes.
bool RawLayout(const Layout& l) { return RipStride(l.layout) == 2352; }

// One way of storing a rip: a name for the test, a function that writes it, and a filter over
// layouts.
struct Container {
    const char* name;
    Rip make;
    bool (*holds)(const Layout&);
};

// Each row yields one test per layout its filter admits. The names, joined with a layout's, must
// be unique and made only of letters, digits and underscores to be valid gtest names.
const Container kContainers[] = {
    {"bare", Bare, AnyLayout},
    {"bare_pregap", BareWithPregap, AnyLayout},
    {"cue", CueOneTrack, CueLayout},
    {"cue_by_bin", CueNamedByItsBin, CueLayout},
    {"cue_audio_first", CueAudioFirstOneFile, CueLayout},
    {"cue_audio_first_redump", CueAudioFirstRedump, CueLayout},
    {"cue_audio_first_pregap", CueAudioFirstPregap, CueLayout},
    {"toc", Toc, AnyLayout},
    {"toc_audio_first", TocAudioFirst, AnyLayout},
    {"mds", Alcohol, AnyLayout},
    {"mds_audio_first", AlcoholAudioFirst, AnyLayout},
    {"mds_audio_without_size", AlcoholAudioWithoutSize, AnyLayout},
    {"nrg_dao", NeroDaoV2, AnyLayout},
    {"nrg_dao_v1", NeroDaoV1, AnyLayout},
    {"nrg_tao_v1", NeroTao, AnyLayout},
    {"nrg_audio_first", NeroAudioFirstV2, AnyLayout},
    {"nrg_audio_first_v1", NeroAudioFirstV1, AnyLayout},
    {"ccd", CloneCd, RawLayout},
    {"ecm", EcmBare, AnyLayout},
    {"ecm_under_cue", EcmUnderCue, CueLayout},
    {"ecm_redump_by_its_data", EcmRedumpByItsData, CueLayout},
#ifdef MG_CHD
    {"chd", ChdDefault, CueLayout},
    {"chd_uncompressed", ChdNone, CueLayout},
    {"chd_cdfl", ChdFlac, CueLayout},
    {"chd_cdzl", ChdDeflate, CueLayout},
    {"chd_cdlz", ChdLzma, CueLayout},
    {"chd_audio_first", ChdAudioFirst, CueLayout},
    {"chd_cdzs", ChdZstd, RawLayout},
#endif
    {"ccd_audio_first", CloneCdAudioFirst, RawLayout},
};

void PrintTo(const Container& container, std::ostream* out) { *out << container.name; }

// Every container with every layout it can hold.
std::vector<std::tuple<Container, Layout>> Rips() {
    // The pairs are ordered container by container, each in kLayouts order.
    std::vector<std::tuple<Container, Layout>> rips;
    for (const Container& container : kContainers) {
        for (const Layout& layout : kLayouts) {
            if (container.holds(layout)) rips.emplace_back(container, layout);
        }
    }
    return rips;
}

class DiscFormatsTest : public testing::TestWithParam<std::tuple<Container, Layout>> {};

TEST_P(DiscFormatsTest, GivesTheAuthoredTree) {
    // TestData() must be non-empty for the authored images to be read, so the test is skipped
    // without it.
    const auto& [container, layout] = GetParam();
    if (TestData().empty()) GTEST_SKIP() << "no authored images (MG_TESTDATA)";
    ScratchDir dir;
    // The rip is written into a fresh scratch folder. The path the container returns is the one
    // file given to the reader, and the result is checked against the authored tree through
    // GameFolderFilter.
    ExpectTheAuthoredTree(container.make(dir.path(), layout), GameFolderFilter);
}

INSTANTIATE_TEST_SUITE_P(Rips, DiscFormatsTest, testing::ValuesIn(Rips()),
                         [](const testing::TestParamInfo<std::tuple<Container, Layout>>& info) {
                             // Test names join container and layout, for example
                             // "cue_audio_first_form1_2336".
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
