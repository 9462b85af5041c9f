// Fuzz target: the ECM decoder, on a file of the input's bytes: the size found from the
// records' heads, every byte decoded, and the trailing EDC checked.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disc/containers/Ecm.h"

namespace {

class Bytes : public ByteSource {
public:
    Bytes(const uint8_t* data, size_t size) : m_bytes(data, data + size) {}
    size_t ReadAt(uint64_t position, void* buffer, size_t size) override {
        if (position >= m_bytes.size()) return 0;
        const size_t count = static_cast<size_t>(std::min<uint64_t>(size, m_bytes.size() - position));
        std::memcpy(buffer, m_bytes.data() + position, count);
        return count;
    }
    uint64_t Size() override { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    const std::shared_ptr<ByteSource> image = OpenEcm(std::make_shared<Bytes>(data, size), "game.bin.ecm", why);
    if (!image) return 0;
    std::vector<unsigned char> block(1 << 16);
    for (uint64_t at = 0; at < image->Size();) {
        const size_t got = image->ReadAt(at, block.data(), block.size());
        if (got == 0) break;
        at += got;
    }
    image->CheckWhole();
    return 0;
}
