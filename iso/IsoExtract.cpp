// The extractor's entry points: an image opened as a disc, its volume descriptor found,
// and its tree walked; and the messages of its results.
#include "IsoExtract.h"

#include <array>
#include <cstring>

#include "TreeWalk.h"
#include "disc/Disc.h"

uint64_t OutputBudget(uint64_t imageSize) {
    constexpr uint64_t kSlack = uint64_t{64} << 20;
    return imageSize == FileReader::kUnknownSize || imageSize > (UINT64_MAX - kSlack) / 2 ? UINT64_MAX
                                                                                         : 2 * imageSize + kSlack;
}

const char* ExtractResultMessage(ExtractResult result) {
    switch (result) {
    case ExtractOk: return "success";
    case ExtractImageNotOpened: return "cannot open the image";
    case ExtractNoPrimaryDescriptor: return "not a CD image with an ISO 9660 file system";
    case ExtractBadIdentifier: return "the volume descriptor is not ISO 9660 (no CD001)";
    case ExtractImageTruncated: return "the image ends inside a folder or file";
    case ExtractMalformedRecord: return "malformed directory record";
    case ExtractDirectoryLoop: return "folder already walked (loop or shared folder)";
    case ExtractTooDeep: return "folders nested too deeply";
    case ExtractUnsafeName: return "name not safe to create";
    case ExtractOutputFailed: return "cannot write";
    case ExtractStopped: return "interrupted";
    case ExtractOverBudget: return "more to write than the image can hold (records sharing data)";
    case ExtractDamagedSector: return "damaged sector";
    case ExtractNameCollision: return "name already taken in its folder (names differing only in case or version)";
    case ExtractBadContainer: return "cannot read the disc's sheet or container";
    case ExtractOutsideData: return "a file's data lies outside the disc's data tracks";
    }
    return "unknown failure";
}

namespace {

ExtractResult ReportImageProblem(const ExtractOptions& options, ExtractResult cause, const std::string& imagePath,
                                 int systemError = 0, const std::string& detail = {}) {
    if (options.observer) options.observer->OnProblem({cause, ProblemPlace::Image, imagePath, systemError, detail});
    return cause;
}

// `notAnImage` says what the file is when it holds no volume descriptor.
ExtractResult ExtractTree(FileReader& reader, ExtractFilter& filter, const ExtractOptions& options,
                          const std::string& imagePath, const std::string& notAnImage = {}) {
    std::array<unsigned char, kBlockSize> descriptor{};
    const uint64_t at = uint64_t{reader.VolumeStart()} * kBlockSize + kDescriptorOffset;
    if (at <= UINT32_MAX - kBlockSize) reader.Read(static_cast<uint32_t>(at), kBlockSize, descriptor.data());  // bytes not delivered stay 0
    if (descriptor[0] != 1) return ReportImageProblem(options, ExtractNoPrimaryDescriptor, imagePath, 0, notAnImage);
    if (std::memcmp(descriptor.data() + 1, "CD001", 5) != 0)
        return ReportImageProblem(options, ExtractBadIdentifier, imagePath);
    TreeWalk walk(reader, filter, options);
    ExtractResult result = walk.Run(descriptor.data() + kRootRecordOffset);
    if (options.listOnly || result == ExtractStopped) return walk.SettleHeldFiles(false);
    // An image checked only whole (an installer's digest of it) is checked once its files
    // are out: a mismatch leaves them, as a damaged sector does, and says so. Where that
    // check is the only one (an archive member's CRC, an ECM file's EDC), they were held
    // under their temporary names, and appear only if it passes.
    const std::string damage = reader.CheckWhole();
    result = walk.SettleHeldFiles(damage.empty());
    if (damage.empty()) return result;
    ReportImageProblem(options, ExtractDamagedSector, imagePath, 0, damage);
    return result == ExtractOk ? ExtractDamagedSector : result;
}

}  // namespace

ExtractResult ExtractIsoTree(FileReader& reader, ExtractFilter filter, const ExtractOptions& options) {
    return ExtractTree(reader, filter, options, "");
}

ExtractResult ExtractImageFile(const std::string& imagePath, ExtractFilter filter) {
    return ExtractImageFile(imagePath, std::move(filter), ExtractOptions{});
}

ExtractResult ExtractImageFile(const std::string& imagePath, ExtractFilter filter, const ExtractOptions& options) {
    return ImageFile(imagePath, options.threads, options.member).Extract(std::move(filter), options);
}

ImageFile::ImageFile(const std::string& imagePath, unsigned threads, const std::string& member) : m_path(imagePath) {
    DiscOptions discOptions;
    discOptions.threads = threads;
    discOptions.member = member;
    m_disc = std::make_unique<OpenedDisc>(OpenDisc(imagePath, discOptions));
}

ImageFile::~ImageFile() = default;

ExtractResult ImageFile::Extract(ExtractFilter filter, const ExtractOptions& options) {
    const DiscProblem& problem = m_disc->problem;
    const std::string& where = problem.path.empty() ? m_path : problem.path;
    switch (problem.fault) {
    case DiscFault::None: break;
    case DiscFault::NotOpened: return ReportImageProblem(options, ExtractImageNotOpened, where, problem.systemError, problem.detail);
    case DiscFault::NoDataTrack: return ReportImageProblem(options, ExtractNoPrimaryDescriptor, where, 0, problem.detail);
    case DiscFault::BadContainer: return ReportImageProblem(options, ExtractBadContainer, where, 0, problem.detail);
    }
    return ExtractTree(*m_disc->reader, filter, options, m_path, m_disc->notAnImage);
}
