// The file system as a store of a disc's files.
#include "FileStore.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>

#include "text/Utf8.h"
#else
#include <dirent.h>
#endif

#include "disc/ImageFile.h"

namespace {

// Implements the store over the real file system; FileSystemStore hands out one shared instance of
// it.
class FileSystem : public FileStore {
public:
    // Existence is tested by opening for reading and closing again, so a path that exists but
    // cannot be opened reports false.
    bool Exists(const std::string& path) override {
        FILE* file = OpenFileUtf8(path, "rb");
        if (file) std::fclose(file);
        return file != nullptr;
    }

    // A folder of more entries than any rip's is not read to its end.
    bool Visit(const std::string& folder, const std::function<bool(const std::string&)>& visit) override {
        // Caps the loop on both platforms: the visitor sees at most 100000 names, and Visit then
        // returns false unless the visitor stopped it.
        constexpr int kMostEntries = 100000;
        bool stopped = false;
#ifdef _WIN32
        _wfinddata64_t found;
        const intptr_t search = _wfindfirst64(WidePath((folder.empty() ? "." : folder) + "\\*").c_str(), &found);
        if (search == -1) return false;
        for (int seen = 0; !stopped && seen < kMostEntries; ++seen) {
            // _wfindfirst64 already filled `found` with the first entry, so each name is visited
            // before _wfindnext64 fetches the next; a nonzero return ends the listing.
            stopped = visit(NarrowToUtf8(found.name));
            if (_wfindnext64(search, &found) != 0) break;
        }
        _findclose(search);
#else
        DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
        if (!dir) return false;
        for (int seen = 0; !stopped && seen < kMostEntries; ++seen) {
            const dirent* entry = readdir(dir);
            if (!entry) break;
            stopped = visit(std::string(entry->d_name));
        }
        closedir(dir);
#endif
        return stopped;
    }

    bool Open(const std::string& path, std::shared_ptr<ByteSource>& source, uint64_t& size, DiscProblem& problem) override {
        std::string refusal;
        FILE* file = OpenImageFileUtf8(path, refusal);
        if (!file) {
            // errno is recorded only when `refusal` is empty; a refusal carries its own reason
            // with a code of 0.
            problem = {DiscFault::NotOpened, path, refusal.empty() ? errno : 0, refusal};
            return false;
        }
        size = FileSize64(file);
        source = std::make_shared<FileSource>(file);
        return true;
    }

#ifdef _WIN32
    // Returning true here makes FindIgnoringCase skip its folder scan on Windows.
    bool IgnoresCase() override { return true; }
#endif
};

}  // namespace

std::shared_ptr<FileStore> FileSystemStore() {
    // A function-local static: built once on the first call, and every caller shares the same
    // store.
    static const std::shared_ptr<FileStore> store = std::make_shared<FileSystem>();
    return store;
}
