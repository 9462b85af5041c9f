// What decoding an archive's members would take: libarchive allocates the LZMA dictionary
// or PPMd memory that a 7z or zip entry, or an xz stream, asks for, however large, so
// their coders' properties are read here first and what asks for more is refused.
#pragma once

#include <cstdint>
#include <string>

#include "disc/ByteSource.h"

// Far beyond what a disc's packer uses (7-Zip's best setting takes 64 MiB).
constexpr uint64_t kMostDecoderMemory = uint64_t{256} << 20;

// False, with why, when a 7z or zip archive or an xz stream (a .tar.xz; read as one
// stream) asks for more memory than that to decode, or an xz stream's index cannot be
// followed; true for other kinds, and where a 7z's or zip's headers cannot tell
// (libarchive then says what is wrong).
bool WithinDecoderLimits(ByteSource& archive, std::string& why);
