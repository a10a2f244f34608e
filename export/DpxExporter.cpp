/*
 * Turns images into DPX files, one per ExportImage call, between a SetConverter that readies the
 * writer and a FinishExport that frees its buffers. Each image passes through CheckImage,
 * PrepareImage, PlanImage and ReserveLines, and the resulting Plan drives both the header fields
 * and the threads of WriteDpxFile. Between calls the exporter keeps the first image's description,
 * its target format and the block buffer; a nonzero packedSize_ marks that description as fixed.
 * Calls on one exporter must not overlap, since they share the header, the work image and the
 * buffer.
 */
#include "export/DpxExporter.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include "export/detail/DebugText.h"
#include "export/detail/ImageContents.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "seqlib/Codes.h"

namespace {

using exporter::detail::DebugText;
using exporter::detail::kDpxHeaderSize;

// The largest packed image a file takes: its size is a signed 32-bit count of the writer.
constexpr std::uint64_t kMaxPackedImageSize = std::numeric_limits<std::int32_t>::max();
// Lines are packed and written a block at a time by a few threads at once, each block small
// enough to stay in the processor's cache between its packing and its write.
constexpr std::uint64_t kBlockBytes = 512 * 1024;
// ReserveLines sizes the buffer by this number and WriteDpxFile gives each worker its own block
// within it, so both must use the same value.
constexpr unsigned kWorkers = 3;  // the caller's thread and two more, a block buffer each

struct FormatRange {
    std::uint32_t first, last;
};

// Formats written as luminance (or, with the force-colour flag, as RGB) and formats converted
// to BGR; 200 and 400 are written as they are, and any other format is refused.
constexpr FormatRange kMonoFormats[] = {{100, 101},   {112, 115},   {131, 134},  {137, 138},
                                        {1003, 1003}, {1005, 1007}, {1009, 1013}};
constexpr FormatRange kColourFormats[] = {
    {123, 126}, {135, 136}, {300, 300}, {500, 500}, {600, 600},   {620, 620},  {630, 630},
    {700, 700}, {800, 800}, {900, 900}, {905, 906}, {1000, 1002}, {1008, 1008}};

template <std::size_t N>
bool InRanges(const FormatRange (&ranges)[N], std::uint32_t format) {
    for (const FormatRange& range : ranges)
        if (format >= range.first && format <= range.last) return true;
    return false;
}

// A format in neither table comes back unchanged; PrepareImage then either knows it or refuses it.
std::uint32_t TargetFormatOf(std::uint32_t format, bool forceColor) {
    if (InRanges(kMonoFormats, format)) return forceColor ? kFormatBgr : kFormatMono;
    if (InRanges(kColourFormats, format)) return kFormatBgr;
    return format;
}

// The rate-decoded mono formats, whose conversion gives 8-bit grey.
bool IsRateDecodedMono(std::uint32_t format) {
    return format == kFormatPhotonFocusDoubleRateMono ||
           format == kFormatPhotonFocusDoubleRateBayer ||
           format == kFormatPhotonFocusQuadRateMono || format == kFormatPhotonFocusQuadRateBayer;
}

// Returns false so that a caller can log the reason and refuse in one return statement.
bool Refuse(const char* reason) {
    DebugText("DpxExporter - image refused: %s", reason);
    return false;
}

// A failed fstat counts as not regular, in which case WriteDpxFile leaves the file where it is.
bool IsRegularFile(const platform::File& file) {
    struct stat status;
    return ::fstat(file.Descriptor(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

CDpxExporter::CDpxExporter() = default;

CDpxExporter::~CDpxExporter() {
    FinishExport();
}

// A null converter is accepted: images that need no conversion can still be written, and the
// others are refused in PrepareImage. Setting packedSize_ to 0 lets the next image set a new
// description. The force-colour flag is left as it was.
bool CDpxExporter::SetConverter(CQuorinImageConverter* converter) {
    converter_ = converter;
    header_.Reset(std::time(nullptr));
    ready_ = true;
    lines_.reset();
    linesSize_ = 0;
    packedSize_ = 0;
    workImage_.Release(true);
    return true;
}

// Also run by the destructor, and repeating it changes nothing more. Clearing ready_ is what makes
// later ExportImage calls fail until SetConverter.
bool CDpxExporter::FinishExport() {
    ready_ = false;
    workImage_.Release(true);
    lines_.reset();
    linesSize_ = 0;
    packedSize_ = 0;
    return true;
}

bool CDpxExporter::ExportImage(const CQuorinImage& image, const wchar_t* fileName,
                               std::uint32_t timeCode, bool timeCodeFlag, double) {
    if (!ready_ || fileName == nullptr) return false;
    if (!CheckImage(*image.GetImageInfo()))
        return Refuse("its description differs from the export's first image");
    const CQuorinImage* toWrite = PrepareImage(image);
    Plan plan;
    // The order matters: PlanImage reads the image that PrepareImage returned, and ReserveLines
    // sizes its buffer from the finished plan.
    if (toWrite == nullptr || !PlanImage(*toWrite, plan) || !ReserveLines(*toWrite, plan)) {
        workImage_.Release(true);
        return false;
    }

    const std::time_t now = std::time(nullptr);
    // The time comes from the caller's image rather than from the converted one. A timestamp of 0
    // seconds counts as absent, and the current time takes its place.
    const std::int32_t seconds = image.GetImageData()->timestamp.seconds;
    header_.SetCreationTime(now);
    header_.SetSourceTime(seconds != 0 ? std::time_t{seconds} : now);
    header_.SetTimeCode(timeCodeFlag ? timeCode : 0);
    header_.SetFileName(platform::WideToUtf8(fileName));
    header_.SetImage(plan.layout);
    const bool written = WriteDpxFile(fileName, *toWrite, plan);
    // Released only now because toWrite may point at the work image, which the writing threads
    // read.
    workImage_.Release(true);
    return written;
}

// Compares the images as they arrive, before any conversion, and with the size cleared so that it
// plays no part. While packedSize_ is 0 each image replaces the description, so a first image
// refused by a later step does not bind the next one.
bool CDpxExporter::CheckImage(const ImageInfo& info) {
    ImageInfo description = info;
    description.imageSize = 0;
    if (packedSize_ == 0) {
        cached_ = description;
        targetFormat_ = TargetFormatOf(info.imageFormat, forceColor_);
        return true;
    }
    return description == cached_;
}

// The returned pointer is either the caller's image or workImage_, so it holds only until the work
// image is released.
const CQuorinImage* CDpxExporter::PrepareImage(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    const std::uint32_t format = info.imageFormat;
    bool converted = false;
    if (targetFormat_ == kFormatMono) {
        if (format == kFormatMono || format == kFormatMonoBayer) return &image;
        if (converter_ != nullptr) {
            // Rate-decoded formats yield 8-bit grey and the remaining mono formats go through the
            // 16-bit conversion. PlanImage then reads the depth from the converted image.
            converted = IsRateDecodedMono(format)
                            ? converter_->ConvertToMono8(image, workImage_, false)
                            : converter_->ConvertToMono16(image, workImage_, false);
        }
    } else if (targetFormat_ == kFormatBgr || targetFormat_ == kFormatRgb) {
        if (format == kFormatBgr || format == kFormatRgb) return &image;
        if (converter_ != nullptr) {
            // Only a 64-bit BGRX image keeps 16 bits per colour; other formats are brought to 8
            // bits per colour.
            converted = format == kFormatBgrx && info.bitDepth == 64
                            ? converter_->ConvertToBGR48(image, workImage_, false)
                            : converter_->ConvertToBGR24(image, workImage_, false);
        }
    } else {
        Refuse("its format cannot be written");
        return nullptr;
    }
    if (!converted) {
        Refuse("the conversion failed");
        return nullptr;
    }
    return &workImage_;
}

// Works out the file layout from the image to write, which after a conversion may differ in depth
// and format from the cached description.
bool CDpxExporter::PlanImage(const CQuorinImage& image, Plan& plan) const {
    const ImageInfo& info = *image.GetImageInfo();
    const std::uint32_t r = info.realBitDepth;
    const bool colour = info.imageFormat == kFormatBgr || info.imageFormat == kFormatRgb;
    plan.forced = forceColor_;
    plan.rgbSource = info.imageFormat == kFormatRgb;
    plan.realBits = r;
    // Samples of up to 8 bits take a byte, deeper ones 16 bits; the stored depth must agree.
    const bool depthPacked =
        plan.forced ? r >= 1 && r <= 16 : r == 8 || r == 10 || r == 12 || r == 16;
    const std::uint32_t sampleBits = r <= 8 ? 8 : 16;
    // bitDepth counts the bits a whole pixel takes in memory: 48 for 10-bit BGR (three samples of
    // 16), 24 for 8-bit BGR and 16 for 12-bit mono. Another value would give a wrong source
    // stride.
    if (!depthPacked || info.bitDepth != (colour ? 3 : 1) * sampleBits)
        return Refuse("its real bit depth cannot be packed");

    exporter::detail::DpxImageLayout& layout = plan.layout;
    layout.descriptor = colour ? exporter::detail::kDpxRgb : exporter::detail::kDpxLuminance;
    layout.bitSize = static_cast<std::uint8_t>(plan.forced ? 10 : r);
    layout.packing = plan.forced || r == 10 || r == 12 ? 1 : 0;
    // Mono lines hold whole 10-bit words and whole pairs of 12-bit values.
    layout.pixelsPerLine = info.width;
    // A mono 10-bit line of 1922 pixels is cut to 1920, since 1922 % 3 is 2. A width below 3
    // leaves no pixels and is refused further down.
    if (!colour && r == 10) layout.pixelsPerLine -= info.width % 3;
    if (!colour && r == 12) layout.pixelsPerLine -= info.width % 2;
    layout.lines = info.height;
    layout.sourceWidth = info.width;
    layout.sourceHeight = info.height;

    plan.samplesPerLine =
        std::uint64_t{layout.pixelsPerLine} * DpxComponentCount(layout.descriptor);
    // A forced line of 1920 RGB pixels has 5760 samples, three to a word, which makes 1920 words
    // or 7680 bytes. An 8-bit mono line of 1001 pixels is rounded up to 1004 bytes.
    plan.bytesPerLine = plan.forced ? (plan.samplesPerLine + 2) / 3 * 4
                                    : DpxBytesPerLine(1, plan.samplesPerLine, r, layout.packing);
    // Uses the full width, not pixelsPerLine, so that pixels cut from the end of a line are
    // stepped over.
    plan.sourceStride = std::uint64_t{info.width} * info.bitDepth / 8;
    const std::uint64_t packedSize = plan.bytesPerLine * info.height;
    // Must come before the block size is computed: a line of 0 bytes would divide by zero there,
    // and a height of 0 would give clamp an upper bound below its lower one.
    if (packedSize == 0) return Refuse("it has no pixels to write");
    if (packedSize > kMaxPackedImageSize) return Refuse("its packed image passes 2 GB");
    layout.packedImageSize = static_cast<std::uint32_t>(packedSize);
    // With 7680-byte lines, 524288 / 7680 gives 68 lines per block. A line longer than the block
    // size still gets a block of one line.
    plan.linesPerBlock = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(kBlockBytes / plan.bytesPerLine, 1, info.height));
    return true;
}

// The block buffer is made once per export (the description, and with it the layout, is fixed)
// and zeroed then, so the padding at the end of each line stays zero. From here on the image is
// the export's.
bool CDpxExporter::ReserveLines(const CQuorinImage& image, const Plan& plan) {
    if (!exporter::detail::HasPixels(image) || !exporter::detail::HoldsGeometry(image))
        return Refuse("it holds fewer pixels than it describes");
    const std::size_t size = plan.linesPerBlock * plan.bytesPerLine * kWorkers;
    if (lines_ == nullptr || size != linesSize_) {
        // Cleared before allocating, so that running out of memory leaves the description open for
        // the next image.
        packedSize_ = 0;
        linesSize_ = 0;
        lines_.reset(new (std::nothrow) std::uint8_t[size]());
        if (lines_ == nullptr) return Refuse("out of memory");
        linesSize_ = size;
    }
    // From this point CheckImage holds later images to this description, even if writing the file
    // fails.
    packedSize_ = plan.layout.packedImageSize;
    return true;
}

// Packs `count` lines starting at image line `first` to the start of `block`. It changes no
// member, so several threads can run it at once on separate blocks.
void CDpxExporter::PackLines(const CQuorinImage& image, const Plan& plan, std::uint32_t first,
                             std::uint32_t count, std::uint8_t* block) const {
    const std::uint8_t* source = image.GetImageData()->plane0;
    const bool colour = plan.layout.descriptor == exporter::detail::kDpxRgb;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* line = block + i * plan.bytesPerLine;
        const std::uint8_t* from = source + (first + i) * plan.sourceStride;
        if (colour)
            PackColorLine(plan, from, line);
        else
            PackMonoLine(plan, from, line);
    }
}

// A file that cannot be written completely is removed again (unless it is no regular file, such
// as a device).
bool CDpxExporter::WriteDpxFile(const std::wstring& name, const CQuorinImage& image,
                                const Plan& plan) {
    platform::File file;
    if (!file.Open(name, platform::FileAccess::ReadWrite, platform::FileCreation::CreateAlways)) {
        DebugText("DpxExporter - cannot create %s: %s", platform::WideToUtf8(name).c_str(),
                  std::strerror(errno));
        return false;
    }
    int error = 0;
    // A failed header write seeds `failure` below, so no worker then packs or writes a block.
    if (!file.WriteExactAt(header_.Bytes().data(), kDpxHeaderSize, 0)) error = file.LastError();
    const std::uint32_t lines = plan.layout.lines;
    const std::size_t blockSize = plan.linesPerBlock * plan.bytesPerLine;
    std::atomic<int> failure{error};
    std::atomic<std::uint32_t> nextBlock{0};
    // Rounded up: 1080 lines at 68 per block make 16 blocks, the last holding 60 lines.
    const std::uint32_t blocks = (lines + plan.linesPerBlock - 1) / plan.linesPerBlock;
    const auto work = [&](std::uint8_t* buffer) {
        while (failure.load() == 0) {
            // Each worker claims the next free block number, so no block is written twice. The
            // counter may run past `blocks`, and a worker that draws such a number stops.
            const std::uint32_t block = nextBlock.fetch_add(1);
            if (block >= blocks) return;
            const std::uint32_t y = block * plan.linesPerBlock;
            const std::uint32_t count = std::min<std::uint32_t>(plan.linesPerBlock, lines - y);
            PackLines(image, plan, y, count, buffer);
            // Writing at an explicit offset lets blocks reach the file in any order without a
            // shared file position.
            if (!file.WriteExactAt(buffer, count * plan.bytesPerLine,
                                   kDpxHeaderSize + y * plan.bytesPerLine)) {
                int none = 0;
                // Only the first error is stored; the other workers see it before claiming their
                // next block.
                failure.compare_exchange_strong(none, errno != 0 ? errno : EIO);
            }
        }
    };
    // A helper that cannot be started leaves its share to the others.
    std::vector<std::thread> helpers;
    // Worker 0 is the calling thread, so helpers start at 1, and a file of one block starts none.
    for (unsigned worker = 1; worker < std::min(kWorkers, blocks); ++worker) {
        try {
            helpers.emplace_back(work, lines_.get() + worker * blockSize);
        } catch (...) {
            break;
        }
    }
    work(lines_.get());
    // The helpers use this function's locals by reference and must finish before it returns or
    // closes the file.
    for (std::thread& helper : helpers)
        helper.join();
    error = failure.load();
    if (error == 0) return true;
    DebugText("DpxExporter - write error on %s: %s", platform::WideToUtf8(name).c_str(),
              std::strerror(error));
    // Asked before Close, because the check needs the open descriptor.
    const bool remove = IsRegularFile(file);
    file.Close();
    if (remove) platform::DeleteFile(name);
    return false;
}
