// A RAR 4 writer for the tests, of stored members only: Debian's rar writes RAR 5 alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "IsoBuilder.h"

namespace test {

// A RAR 4 archive of `files` (name with '/' separators, content), each stored: one file,
// or with `volumeData`, volumes of that many bytes of data each, files split across them.
std::vector<Bytes> StoredRar4(const std::vector<std::pair<std::string, Bytes>>& files, size_t volumeData = 0);

}  // namespace test
