// ECM files (game.bin.ecm): a raw image without what its sectors' error codes rebuild.
// Decoded as a stream, forward, under whichever container names the image; the trailing
// EDC of the whole output is checked once the last record is decoded.
#pragma once

#include <memory>
#include <string>

#include "disc/ByteSource.h"

// The first bytes of every ECM file.
constexpr char kEcmMagic[] = {'E', 'C', 'M', '\0'};

bool IsEcm(const std::string& first);

// The image that the ECM file `file` (named `path`) decodes to, or null with `why`: its
// records break off, or decode to more than a disc holds. Its size is found by a pass over
// the records' heads alone.
std::shared_ptr<ByteSource> OpenEcm(std::shared_ptr<ByteSource> file, const std::string& path, std::string& why);
