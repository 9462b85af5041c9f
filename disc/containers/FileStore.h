// Where the files of a disc are found: the file system, or the members of an archive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "disc/ByteSource.h"
#include "disc/Disc.h"

class FileStore {
public:
    virtual ~FileStore() = default;
    virtual bool Exists(const std::string& path) = 0;
    // Hands `visit` the names in `folder` ("" for the current one, else ending in a
    // separator) until it returns true, and says whether it did.
    virtual bool Visit(const std::string& folder, const std::function<bool(const std::string& name)>& visit) = 0;
    // Opens `path` to read; false with a NotOpened problem.
    virtual bool Open(const std::string& path, std::shared_ptr<ByteSource>& source, uint64_t& size, DiscProblem& problem) = 0;
    // Whether its names already match without regard to case (Windows' file system).
    virtual bool IgnoresCase() { return false; }
};

// The file system: UTF-8 paths; regular files and block devices.
std::shared_ptr<FileStore> FileSystemStore();
