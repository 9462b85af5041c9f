// make-raw-image: wraps a cooked ISO 9660 image in raw 2352-byte Mode 1 sectors, as the
// store editions ship the disc (GAME.GOG).
//   make-raw-image [--sparse] COOKED.iso|- RAW.gog
// "-" reads the cooked image from standard input (an authoring tool's output, piped).
// --sparse leaves each block of zeros as a hole instead of a sector, so an image of
// gigabytes made for its far sectors costs the disk only what it holds. A hole is no valid
// sector: only blocks nobody reads (a padding file's) may be zero. The last sector is
// always written, so the image has its full length.
#include <cstdio>
#include <cstring>

#include "RawSector.h"

namespace {

bool IsZero(const unsigned char* bytes, size_t size) {
    return bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0;
}

// Moves on by one raw sector without writing it.
bool SkipSector(FILE* out) {
#ifdef _WIN32
    return _fseeki64(out, kRawSectorSize, SEEK_CUR) == 0;
#else
    return fseeko(out, kRawSectorSize, SEEK_CUR) == 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const bool sparse = argc == 4 && std::strcmp(argv[1], "--sparse") == 0;
    if (argc != 3 && !sparse) {
        std::fprintf(stderr, "usage: make-raw-image [--sparse] COOKED.iso|- RAW.gog\n");
        return 2;
    }
    const char* inName = argv[argc - 2];
    const char* outName = argv[argc - 1];
    const bool fromStdin = std::strcmp(inName, "-") == 0;
    FILE* in = fromStdin ? stdin : std::fopen(inName, "rb");
    if (!in) { std::perror(inName); return 1; }
    FILE* out = std::fopen(outName, "wb");
    if (!out) { std::perror(outName); if (!fromStdin) std::fclose(in); return 1; }
    unsigned char user[kUserDataSize];
    unsigned char raw[kRawSectorSize];
    uint32_t lba = 0;
    size_t got;
    bool ok = true, heldBack = false;
    while (ok && (got = std::fread(user, 1, sizeof user, in)) > 0) {
        std::memset(user + got, 0, sizeof user - got);
        if (heldBack) ok = SkipSector(out);  // a zero block that turned out not to be the last
        heldBack = sparse && IsZero(user, sizeof user);
        if (heldBack) { ++lba; continue; }
        MakeRawMode1Sector(lba++, user, raw);
        ok = ok && std::fwrite(raw, 1, sizeof raw, out) == sizeof raw;
    }
    if (ok && heldBack) {
        MakeRawMode1Sector(lba - 1, user, raw);
        ok = std::fwrite(raw, 1, sizeof raw, out) == sizeof raw;
    }
    ok = ok && !std::ferror(in);
    if (!fromStdin) std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "make-raw-image: cannot convert %s to %s\n", inName, outName);
    return ok ? 0 : 1;
}
