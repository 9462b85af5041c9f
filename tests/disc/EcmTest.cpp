// ECM: the tests' encoder and the engine's decoder proven against each other, for every
// kind of record, and damage found by the trailing EDC.
#include <random>

#include <gtest/gtest.h>

#include "EcmWriter.h"
#include "RawSector.h"
#include "TestFiles.h"
#include "disc/StreamSource.h"
#include "game/GameFolderFilter.h"
#include "disc/containers/Ecm.h"

namespace {

using namespace test;

// Garbage is a Mode 1 sector spoiled after its codes were made, so the encoder cannot rebuild it
// and stores it whole.
enum Kind { Mode1, Form1, Form2, Garbage };

// Sectors of the kinds given, at disc addresses from 0, then `tail` odd bytes.
Bytes Sectors(const std::vector<Kind>& kinds, size_t tail = 0) {
    // A fixed seed: every call restarts the same sequence, so the same kinds always give the same
    // bytes.
    std::mt19937 random(7);
    Bytes image;
    uint32_t lba = 0;
    for (Kind kind : kinds) {
        // 2324 bytes, the largest user area (Form 2), serve as the user buffer for every kind.
        unsigned char user[2324], raw[kRawSectorSize];
        for (unsigned char& b : user) b = static_cast<unsigned char>(random());
        switch (kind) {
        case Mode1: MakeRawMode1Sector(lba, user, raw); break;
        case Form1: MakeRawForm1Sector(lba, user, raw); break;
        case Form2: MakeRawForm2Sector(lba, user, raw); break;
        case Garbage:
            MakeRawMode1Sector(lba, user, raw);
            raw[2100] ^= 1;  // its ECC no longer fits: stored as it is
            break;
        }
        // Sector n sits at byte n × 2352 and carries address n in its header.
        image.insert(image.end(), raw, raw + kRawSectorSize);
        ++lba;
    }
    // The tail bytes 0, 1, 2 and so on make a partial sector, which the encoder can only store as
    // literal bytes.
    for (size_t i = 0; i < tail; ++i) image.push_back(static_cast<unsigned char>(i));
    return image;
}

std::vector<Kind> Repeated(Kind kind, size_t count) { return std::vector<Kind>(count, kind); }

// The name is used in messages; the expected reasons below show only its last part, game.bin.ecm.
std::shared_ptr<ByteSource> Decoded(const Bytes& ecm, std::string& why) {
    return OpenEcm(std::make_shared<MemorySource>(ecm), "dir/game.bin.ecm", why);
}

// Reads the whole decoded size in one call at offset 0. On a short read, the failure message
// carries the source's Fault text.
Bytes ReadAll(ByteSource& source) {
    Bytes bytes(static_cast<size_t>(source.Size()));
    EXPECT_EQ(source.ReadAt(0, bytes.data(), bytes.size()), bytes.size()) << source.Fault();
    return bytes;
}

// A case: a name for the trace, the image to encode, and the counts EncodeEcm must report.
struct RoundTrip {
    const char* name;
    Bytes image;
    EcmCounts expected;  // records not compared
};

TEST(Ecm, DecodesWhatTheEncoderStoredOfEveryKindOfRecord) {
    // Four Mode 1, two Form 1, two Form 2 and two Garbage sectors.
    std::vector<Kind> mixed = {Mode1, Mode1, Mode1, Form1, Form1, Form2, Garbage, Form2, Garbage, Mode1};
    // Each Mode 2 sector adds 16 literal bytes, each Garbage sector 2352, and Mode 1 none. So the
    // mixed case with its 100-byte tail gives 4 × 16 + 2 × 2352 + 100 = 64 + 4704 + 100 = 4868.
    // The cooked image has no sync, so all its 10240 bytes are literal, and the empty image gives
    // none.
    const RoundTrip cases[] = {
        {"Mode 1 (a head of two bytes)", Sectors(Repeated(Mode1, 40)), {0, 40, 0, 0, 0}},
        {"Mode 2 Form 1", Sectors(Repeated(Form1, 40)), {40 * 16, 0, 40, 0, 0}},
        {"Mode 2 Form 2", Sectors(Repeated(Form2, 20)), {20 * 16, 0, 0, 20, 0}},
        {"mixed, with literal sectors and an odd tail", Sectors(mixed, 100), {4 * 16 + 2 * 2352 + 100, 4, 2, 2, 0}},
        {"a cooked image: all literal", Bytes(5 * 2048, 0x5A), {5 * 2048, 0, 0, 0, 0}},
        {"nothing", Bytes(), {0, 0, 0, 0, 0}},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        EcmCounts counts;
        const Bytes ecm = EncodeEcm(c.image, &counts);
        EXPECT_EQ(counts.literalBytes, c.expected.literalBytes);
        EXPECT_EQ(counts.mode1, c.expected.mode1);
        EXPECT_EQ(counts.form1, c.expected.form1);
        EXPECT_EQ(counts.form2, c.expected.form2);
        std::string why;
        const auto source = Decoded(ecm, why);
        ASSERT_TRUE(source) << why;
        // The decoded size is checked before any byte is read.
        EXPECT_EQ(source->Size(), c.image.size());
        EXPECT_TRUE(ReadAll(*source) == c.image);
        // The trailing EDC, computed bit by bit by the encoder, matches the decoder's.
        EXPECT_EQ(source->CheckWhole(), "");
        EXPECT_TRUE(source->ChecksAtEnd());
    }
}

// One bit flipped in stored Mode 1 data: decoding still succeeds and the bytes differ from the
// image. Only CheckWhole, comparing the trailing EDC, reports it.
TEST(Ecm, DamagedDataIsRebuiltButCaughtByTheTrailingEdc) {
    const Bytes image = Sectors(Repeated(Mode1, 10));
    Bytes ecm = EncodeEcm(image);
    ecm[ecm.size() / 2] ^= 0x10;  // user data inside the Mode 1 record
    std::string why;
    const auto source = Decoded(ecm, why);
    ASSERT_TRUE(source) << why;
    const Bytes decoded = ReadAll(*source);
    EXPECT_FALSE(decoded == image);
    EXPECT_EQ(source->CheckWhole(), "the EDC of game.bin.ecm does not match what it decodes to: it is damaged");
}

// OpenEcm itself refuses each broken file, returning no source and its reason in why, so nothing
// is ever read. All four give the same "breaks off" reason.
TEST(Ecm, BrokenFilesAreRefusedBeforeAnythingIsRead) {
    const Bytes good = EncodeEcm(Sectors(Repeated(Mode1, 3)));
    struct Broken {
        const char* name;
        Bytes ecm;
        const char* why;
    };
    const Broken cases[] = {
        {"cut inside a record", Bytes(good.begin(), good.begin() + 3000), "game.bin.ecm breaks off before its end"},
        {"no EDC after the end", Bytes(good.begin(), good.end() - 2), "game.bin.ecm breaks off before its end"},
        {"a head longer than 32 bits", {'E', 'C', 'M', 0, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, "game.bin.ecm breaks off before its end"},
        {"the end marked by a sector record", {'E', 'C', 'M', 0, 0xFD, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0},
         "game.bin.ecm breaks off before its end"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(Decoded(c.ecm, why));
        EXPECT_EQ(why, c.why);
    }
}

// Reads behind what was decoded start the decoding again, a bounded number of times.
TEST(Ecm, ReadsBackwardsDecodeAgainABoundedNumberOfTimes) {
    // 2600 × 2352 = 6,115,200 bytes, more than 4 MiB (4,194,304).
    const Bytes image = Sectors(Repeated(Mode1, 2600));  // past the 4 MiB kept of its start
    std::string why;
    const auto source = Decoded(EncodeEcm(image), why);
    ASSERT_TRUE(source) << why;
    // Restarts exists only on StreamSource; a source of another type throws std::bad_cast and
    // fails the test.
    auto& stream = dynamic_cast<StreamSource&>(*source);
    unsigned char byte = 0;
    // late is the last byte. middle lies 1 MiB and 5 bytes before the end, at 5,066,619: past the
    // kept start and behind late, so every read of middle after late restarts decoding.
    const uint64_t late = image.size() - 1, middle = image.size() - (1 << 20) - 5;
    // Each pass costs exactly one restart, so kMostRestarts passes use them all.
    for (int pass = 0; pass < StreamSource::kMostRestarts; ++pass) {
        ASSERT_EQ(source->ReadAt(late, &byte, 1), 1u);
        EXPECT_EQ(byte, image[late]);
        ASSERT_EQ(source->ReadAt(middle, &byte, 1), 1u) << pass;
        EXPECT_EQ(byte, image[middle]);
    }
    EXPECT_EQ(stream.Restarts(), StreamSource::kMostRestarts);
    // Reading forward still works after the limit. Only a read behind what was decoded is refused,
    // returning 0 bytes and a Fault that names the cause.
    EXPECT_EQ(source->ReadAt(late, &byte, 1), 1u);
    EXPECT_EQ(source->ReadAt(middle, &byte, 1), 0u);
    EXPECT_NE(source->Fault().find("read out of order more often"), std::string::npos) << source->Fault();
}

// What ECM rebuilds from damaged data passes every sector's own check: the files read
// from it wait under temporary names for the trailing EDC, and on a mismatch none appears.
TEST(Ecm, FilesAppearOnlyOnceTheTrailingEdcMatches) {
    // A raw Mode 1 image of two folders and three files; CRED1.PCX's 70000 bytes span many
    // sectors.
    const Bytes image = WrapRawMode1(BuildImage({Dir("DATA", {File("CRED1.PCX;1", std::string(70000, 'c')), File("A.TXT;1", "a")}),
                                                  Dir("FMV", {File("INTRO.AVI;1", std::string(5000, 'f'))})}));
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        ScratchDir dir;
        // Encoded afresh on each pass, so the damage of one pass never reaches the other.
        Bytes ecm = EncodeEcm(image);
        if (damaged) ecm[ecm.size() - 2 * 2051] ^= 0x01;  // user data near the end
        WriteBytes(dir.path() / "game.bin.ecm", ecm);
        fs::create_directory(dir.path() / "out");
        RecordingObserver observer;
        ExtractOptions options;
        options.outputRoot = Utf8(dir.path() / "out");
        options.observer = &observer;
        const ExtractResult result = ExtractImageFile(Utf8(dir.path() / "game.bin.ecm"), GameFolderFilter, options);
        // ReadTree maps each path under out to its content, with folders ending in "/".
        const auto tree = ReadTree(dir.path() / "out");
        if (!damaged) {
            EXPECT_EQ(result, ExtractOk);
            EXPECT_EQ(tree.at("DATA/CRED1.PCX"), std::string(70000, 'c'));
            EXPECT_EQ(tree.size(), 5u);  // two folders, three files
            continue;
        }
        // Every rebuilt sector passes its own check, so only the trailing EDC, read last, reports
        // the damage, and it is the last problem recorded.
        EXPECT_EQ(result, ExtractDamagedSector);
        ASSERT_FALSE(observer.problems.empty());
        EXPECT_EQ(observer.problems.back().detail, "the EDC of game.bin.ecm does not match what it decodes to: it is damaged");
        // Folders, ending in "/", may stay; any file left behind would show up as a path without
        // the slash.
        for (const auto& [path, content] : tree) EXPECT_EQ(path.back(), '/') << path << " was left";
    }
}

}  // namespace
