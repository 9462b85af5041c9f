// Writes the fuzzers' binary seeds: small images of the shapes the walk meets, each from
// block 16 on (the fuzz target reads blocks 0 to 15 as zeros); with a second folder, the
// container seeds of the sheet target too, and with a third, the installer target's. With
// --ecm, the ECM target's seeds; with --sectors, the sector target's; with --rar, the
// archive target's RAR seeds; with --image, a small whole image (to be packed into the
// archive target's other seeds).
//   fuzz_seeds TREE_WALK_CORPUS [SHEET_CORPUS [INSTALLER_CORPUS]]
//   fuzz_seeds --ecm ECM_CORPUS | --sectors SECTORS_CORPUS | --rar ARCHIVE_CORPUS | --image FILE
#include <fstream>
#include <string>
#include <tuple>

#include "ChdWriter.h"
#include "EcmWriter.h"
#include "InstallerWriter.h"
#include "IsoBuilder.h"
#include "RawSector.h"
#include "RarWriter.h"
#include "RipWriter.h"

using namespace test;

namespace {

void Write(const std::string& folder, const std::string& name, const Bytes& image) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()) + 16 * 2048, static_cast<std::streamsize>(image.size() - 16 * 2048));
}

}  // namespace

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The input of a target that reads a set of files: `pick`, the sizes of the files after
// the first (4 bytes each, little-endian), the first file, the others.
Bytes Framed(unsigned char pick, const Bytes& first, const std::vector<Bytes>& others) {
    Bytes input(1, pick);
    for (const Bytes& other : others) {
        for (int shift = 0; shift < 32; shift += 8) input.push_back(static_cast<unsigned char>(other.size() >> shift));
    }
    input.insert(input.end(), first.begin(), first.end());
    for (const Bytes& other : others) input.insert(input.end(), other.begin(), other.end());
    return input;
}

// The sheet target's binary seeds, each after the byte that picks the name it is read
// under (3: disc.mds, beside its disc.mdf; 4: disc.nrg; 7: disc.chd; 8: c.bin, named by
// c.cue; 9: e.bin.ecm, named by e.cue as e.bin): a small CHD in Zstandard hunks, Alcohol's
// descriptors (data alone, audio first), Nero's images (version 1 and 2, disc at once and
// track at once, audio first), and a small disc's raw sectors, as they are and in ECM.
void WriteSheetSeeds(const std::string& folder) {
    const auto seed = [&](const std::string& name, unsigned char pick, const Bytes& body) {
        WriteFile(folder + "/" + name, Framed(pick, body, {}));
    };
    const Bytes sectors = WrapSectors(BuildImage({Dir("DATA", {File("A.BIN;1", "a")})}), RipLayout::Mode1);
    const Bytes frames = WithEmptySubchannel(sectors);
    seed("game.chd", 7, WriteChdZstd(frames, "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:" + std::to_string(sectors.size() / 2352) +
                                                 " PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"));
    seed("data.mds", 3, MdsDescriptor({{0xAA, 2352, 0, 0, 20}}));
    seed("audio-first.mds", 3, MdsDescriptor({{0xA9, 2352, 0, 0, 5}, {0xEC, 2352, 10, 5 * 2352, 10}}));
    seed("cooked.mds", 3, MdsDescriptor({{0xAA, 2048, 0, 0, 20}}));
    seed("headless.mds", 3, MdsDescriptor({{0xEC, 2336, 0, 0, 20}}));
    const Bytes few(sectors.begin(), sectors.begin() + 4 * 2352);
    seed("dao-v2.nrg", 4, NrgImage(few, {{0x05, 2352, 0, 2352, few.size(), 0, true}}, true, false));
    seed("tao-v1.nrg", 4, NrgImage(few, {{0x05, 2352, 0, 0, few.size(), 0, true}}, false, true));
    // Nero's other sector sizes: given at once (disc at once), and told by the mode code
    // (track at once: 0x00 and 0x02 cooked, 0x03 Mode 2 without header, 0x0F to 0x11 with
    // subchannel).
    for (const auto& [name, mode, bytes, tao] : {std::tuple{"cooked-dao.nrg", 0x00, 2048, false}, {"headless-dao.nrg", 0x03, 2336, false},
                                                 {"cooked-tao.nrg", 0x00, 2048, true}, {"cooked-02-tao.nrg", 0x02, 2048, true},
                                                 {"headless-tao.nrg", 0x03, 2336, true}, {"sub-0f-tao.nrg", 0x0F, 2448, true},
                                                 {"sub-10-tao.nrg", 0x10, 2448, true}, {"sub-11-tao.nrg", 0x11, 2448, true}}) {
        const uint64_t end = uint64_t{static_cast<uint32_t>(bytes)} * 4;
        const NrgTrack track{static_cast<unsigned char>(mode), static_cast<uint32_t>(bytes), 0, 0, end, 0, true};
        seed(name, 4, NrgImage(Bytes(few.begin(), few.begin() + end), {track}, true, tao));
    }
    seed("track-outside.nrg", 4, NrgImage(few, {{0x05, 2352, 0, 0, few.size() + 100 * 2352, 0, true}}, true, false));
    const Bytes audio(2 * 2352, 0);
    Bytes both = audio;
    both.insert(both.end(), few.begin(), few.end());
    seed("audio-first-v1.nrg", 4, NrgImage(both, {{0x07, 2352, 0, 2352, audio.size(), 0, false},
                                                  {0x05, 2352, audio.size(), audio.size(), both.size(), 10, true}}, false, false));
    seed("named-data.bin", 8, sectors);
    seed("named-data.bin.ecm", 9, EncodeEcm(sectors));
}

// The installer target's input: the count of slices, their sizes, the .exe, the slices.
Bytes InstallerInput(const WrittenInstaller& written) {
    return Framed(static_cast<unsigned char>(written.slices.size()), written.exe, written.slices);
}

// The installer target's seeds: a small disc in installers of each compression, solid
// and not, of the oldest and newest setup data read; then one of each other version read
// (its headers in LZMA, as the compiler writes them), one in slices, one with GAME.GOG in
// parts as GOG stores large files, one through the x86 call filter, one with a password
// and one in ANSI.
void WriteInstallerSeeds(const std::string& folder) {
    const Bytes disc = BuildImage({Dir("DATA", {File("CRED1.PCX;1", "pcx"), File("L1.MAP;1", std::string(3000, 'm'))})});
    const InstallerCompression kinds[] = {InstallerCompression::Stored, InstallerCompression::Zlib, InstallerCompression::Bzip2,
                                          InstallerCompression::Lzma1, InstallerCompression::Lzma2};
    int n = 0;
    const auto write = [&](const InstallerSpec& spec) { WriteFile(folder + "/installer-" + std::to_string(n++), InstallerInput(WriteInstaller(spec))); };
    const InstallerSpec::File info{"{app}\\goggame-1207663463.info", Bytes(5, 'i')};
    for (const char* version : {"5.5.0", "6.4.0.1"}) {
        for (InstallerCompression compression : kinds) {
            InstallerSpec spec;
            spec.version = version;
            spec.compression = compression;
            spec.solid = n % 2 == 1;
            spec.files = {info, {"{app}\\GAME.GOG", disc, n % 3 == 0}};
            write(spec);
        }
    }
    for (const char* version : {"5.5.6", "5.5.7", "5.6.2", "6.0.0", "6.1.0", "6.3.0"}) {
        InstallerSpec spec;
        spec.version = version;
        spec.compression = InstallerCompression::Zlib;
        spec.compressedHeaders = true;  // as the compiler writes them
        spec.files = {info, {"{app}\\GAME.GOG", disc}};
        write(spec);
    }
    InstallerSpec sliced;
    sliced.compression = InstallerCompression::Stored;
    sliced.sliceSize = 20000;
    sliced.files = {info, {"{app}\\GAME.GOG", disc}};
    write(sliced);
    InstallerSpec parts;
    parts.files = GogParts("{app}\\GAME.GOG", disc, 3);
    write(parts);
    InstallerSpec filtered, locked, ansi;
    filtered.files = {{"{app}\\GAME.GOG", disc, true}};
    write(filtered);
    locked.password = true;
    locked.files = {{"{app}\\GAME.GOG", disc}};
    write(locked);
    ansi.version = "5.5.0";
    ansi.unicode = false;
    ansi.files = {info, {"{app}\\GAME.GOG", disc}};
    write(ansi);
}

// A disc of a few files, small enough to fuzz whole.
Bytes SmallDisc() { return BuildImage({Dir("DATA", {File("CRED1.PCX;1", "pcx"), File("L1.MAP;1", std::string(3000, 'm'))})}); }


// ECM files of every kind of record: Mode 1, Mode 2 Form 1 (with its literal headers), and
// a cooked image (all literal).
void WriteEcmSeeds(const std::string& folder) {
    const Bytes disc = SmallDisc();
    WriteFile(folder + "/mode1.ecm", EncodeEcm(WrapSectors(disc, RipLayout::Mode1)));
    WriteFile(folder + "/form1.ecm", EncodeEcm(WrapSectors(Bytes(disc.begin(), disc.begin() + 20 * 2048), RipLayout::Form1)));
    WriteFile(folder + "/cooked.ecm", EncodeEcm(Bytes(disc.begin(), disc.begin() + 8 * 2048)));
}

// The sector target's seeds: a small disc in each layout rips use, and one whose sectors
// fail their codes (a flipped byte in a file's data, and in a sector's ECC).
void WriteSectorSeeds(const std::string& folder) {
    const Bytes disc = SmallDisc();
    const std::pair<const char*, RipLayout> layouts[] = {{"cooked", RipLayout::Cooked},     {"mode1", RipLayout::Mode1},
                                                         {"form1", RipLayout::Form1},       {"headless", RipLayout::Form1Headless},
                                                         {"mode1-sub", RipLayout::Mode1Sub}, {"form1-sub", RipLayout::Form1Sub}};
    for (const auto& [name, layout] : layouts) WriteFile(folder + "/" + name, WrapSectors(disc, layout));
    Bytes damaged = WrapSectors(disc, RipLayout::Mode1);
    damaged[(damaged.size() / 2352 - 1) * 2352 + 16] ^= 1;  // the last file's data
    damaged[(damaged.size() / 2352 - 2) * 2352 + 2300] ^= 1;  // a sector's ECC
    WriteFile(folder + "/damaged", damaged);
}

// The archive target's RAR 4 seeds (2: dl.rar, with 0x10 for each volume after it, dl.r00
// ...): a small disc and its sheet in one archive, and in volumes.
void WriteRarSeeds(const std::string& folder) {
    const Bytes disc = SmallDisc();
    const std::string sheet = "FILE \"game.iso\" BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n";
    const std::vector<std::pair<std::string, Bytes>> files = {{"game.cue", Bytes(sheet.begin(), sheet.end())}, {"game.iso", disc}};
    const std::vector<Bytes> one = StoredRar4(files);
    WriteFile(folder + "/seed-dl.rar", Framed(2, one[0], {}));
    const std::vector<Bytes> volumes = StoredRar4(files, 20000);
    const std::vector<Bytes> after(volumes.begin() + 1, volumes.begin() + std::min<size_t>(volumes.size(), 4));
    WriteFile(folder + "/seed-dl.rar-volumes", Framed(static_cast<unsigned char>(2 | after.size() << 4), volumes[0], after));
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--ecm") return WriteEcmSeeds(argv[2]), 0;
    if (argc == 3 && std::string(argv[1]) == "--sectors") return WriteSectorSeeds(argv[2]), 0;
    if (argc == 3 && std::string(argv[1]) == "--rar") return WriteRarSeeds(argv[2]), 0;
    if (argc == 3 && std::string(argv[1]) == "--image") return WriteFile(argv[2], SmallDisc()), 0;
    if (argc < 2 || argc > 4) return 2;
    if (argc >= 3) WriteSheetSeeds(argv[2]);
    if (argc == 4) WriteInstallerSeeds(argv[3]);
    const std::string folder = argv[1];
    Write(folder, "empty", BuildImage({}));
    Write(folder, "game", BuildImage({
        Dir("DATA", {File("CRED1.PCX;1", "pcx"), File("README.;1", "r"), Dir("MAPS", {File("L1.MAP;1", "map")})}),
        Dir("DATA.NOW", {File("SAVE.DAT;1", "s")}),
        Dir("FMV", {File("INTRO.AVI;1", std::string(5000, 'v'))}),
        File("SETUP.EXE;1", "exe"),
    }));
    Entry deep = File("BOTTOM.BIN;1", "b");
    for (int level = 0; level < 66; ++level) deep = Dir("D", {deep});  // past the deepest walked
    Write(folder, "deep", BuildImage({deep}));
    std::vector<Entry> many;
    for (int i = 0; i < 80; ++i) many.push_back(File("F" + std::to_string(i) + ".BIN;1", "x"));
    Write(folder, "multiblock", BuildImage({Dir("DATA", many)}));

    ImageBuilder loop;
    const uint32_t root = loop.Allocate(1), data = loop.Allocate(1);
    loop.PutDescriptor(root, 2048);
    loop.PutDirectory(root, root, {Record("DATA", data, 2048, true)});
    loop.PutDirectory(data, root, {Record("UP", root, 2048, true), Record("A;1", data, 10, false)});
    Write(folder, "loop", loop.image);
    return 0;
}
