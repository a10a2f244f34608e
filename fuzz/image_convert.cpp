// Arbitrary bytes as a source image for the pixel-format converter: the first bytes choose the
// ImageInfo (every format code, small frames so that a run stays fast), the buffer form and the
// converter's settings; the rest are the pixels. Buffers are allocated to their exact length and
// destinations get buffers of exactly the frame's size, so that a read or write one byte past
// either is caught. Every target conversion runs on the image; none may touch memory outside
// the buffers, whatever the ImageInfo claims.
//
// Input: [0] index into the known format codes in ascending order (an index past them takes the
// raw code in [1..2]), [3] width, [4] height, [5] bit depth, [6] real bit depth, [7] source
// buffer form, [8] settings, [9..10] image size (0: computed from the geometry), [11..12] plane
// offsets, [13] clip level, then the pixel bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/ImageConverter.h"
#include "platform/DebugOutput.h"
#include "seqlib/Codes.h"
#include "seqlib/Image.h"
#include "tests/support/OwnedImage.h"

namespace {

constexpr std::size_t kHeaderBytes = 14;
constexpr std::uint32_t kMaxSide = 48;

// How the source holds its pixels.
enum class SourceBuffer : std::uint8_t {
    kClaimed,    // exactly imageSize bytes, no capacity stated
    kStated,     // the pixel bytes only, with that capacity stated (often less than imageSize)
    kNone,       // no buffer at all
    kOwnPlanes,  // as kStated, with planes 1 and 2 set inside the buffer
};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Bytes per pixel of each target, in the order of Convert below.
constexpr std::uint32_t kTargetBytes[] = {3, 4, 3, 6, 2, 2, 1};

bool Convert(CQuorinImageConverter& converter, int target, const CQuorinImage& source,
             CQuorinImage& destination, bool flip) {
    switch (target) {
        case 0:
            return converter.ConvertToBGR24(source, destination, flip);
        case 1:
            return converter.ConvertToBGRx(source, destination);
        case 2:
            return converter.ConvertToRGB24(source, destination, flip);
        case 3:
            return converter.ConvertToBGR48(source, destination, flip);
        case 4:
            return converter.ConvertToMono16(source, destination, flip);
        case 5:
            return converter.ConvertToMono16MSB(source, destination, flip);
        default:
            return converter.ConvertToMono8(source, destination, flip);
    }
}

// Gives `image` a buffer of exactly `bytes` bytes (at least one is allocated), of which the
// first `fill` come from `pixels` and the rest are zero.
std::uint8_t* AdoptBuffer(CQuorinImage& image, std::size_t bytes, const std::uint8_t* pixels,
                          std::size_t fill, std::optional<std::size_t> capacity) {
    std::uint8_t* block = seqlib::AllocateImageBlock(std::max<std::size_t>(bytes, 1));
    if (block == nullptr) return nullptr;
    std::memset(block, 0, bytes);
    if (fill > 0) std::memcpy(block, pixels, std::min(fill, bytes));
    ImageData data;
    data.plane0 = block;
    image.SetImageData(std::move(data), capacity);
    return block;
}

using testing_support::OwnedImage;

CQuorinImageConverter* converter = nullptr;
// Every format code that the code table knows.
std::vector<std::uint32_t> formats;
int loadedPredefined = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDebugSink([](std::wstring_view) {});
    converter = new CQuorinImageConverter();
    const std::wstring unsupported = ImageFormatName(0xFFFFFFFF);
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        if (ImageFormatName(code) != unsupported) formats.push_back(code);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderBytes) return 0;
    const std::uint8_t* pixels = data + kHeaderBytes;
    const std::size_t pixelBytes = size - kHeaderBytes;

    const std::uint32_t format = data[0] < formats.size()
                                     ? formats[data[0]]
                                     : std::uint32_t{data[1]} | std::uint32_t{data[2]} << 8;
    const std::uint32_t width = data[3] % (kMaxSide + 1);
    const std::uint32_t height = data[4] % (kMaxSide + 1);
    const std::uint32_t bitDepth = data[5];
    const std::uint32_t realBitDepth = data[6];
    const auto form = static_cast<SourceBuffer>(data[7] % 4);
    const std::uint8_t settings = data[8];
    const std::uint32_t statedSize = std::uint32_t{data[9]} | std::uint32_t{data[10]} << 8;
    const std::uint32_t imageSize = statedSize != 0 ? statedSize : width * height * bitDepth / 8;

    const bool flip = settings & 64;
    // Reused: one destination through all targets, starting with a buffer that is most often too
    // small for the frame (it grows and is reused); otherwise each conversion gets a destination
    // whose buffer is exactly the frame's size.
    const bool reuseDestination = settings & 128;

    OwnedImage source;
    source.image.SetImageInfo(width, height, bitDepth, realBitDepth, imageSize, format);
    switch (form) {
        case SourceBuffer::kClaimed:
            if (!AdoptBuffer(source.image, imageSize, pixels, pixelBytes, std::nullopt)) return 0;
            break;
        case SourceBuffer::kStated:
            if (!AdoptBuffer(source.image, pixelBytes, pixels, pixelBytes, pixelBytes)) return 0;
            break;
        case SourceBuffer::kNone:
            break;
        case SourceBuffer::kOwnPlanes: {
            std::uint8_t* block =
                AdoptBuffer(source.image, pixelBytes, pixels, pixelBytes, pixelBytes);
            if (block == nullptr) return 0;
            ImageData& planes = *source.image.GetImageData();
            planes.plane1 = block + pixelBytes * data[11] / 255;
            planes.plane2 = block + pixelBytes * data[12] / 255;
            break;
        }
    }
    OwnedImage shared;
    if (reuseDestination && !AdoptBuffer(shared.image, data[11], nullptr, 0, data[11])) return 0;

    converter->SetReallocate(settings & 1);
    // The colour map is rebuilt after any of its setters, so they run only on a change.
    const bool colorMap = settings & 2, correction = settings & 4;
    const int predefined = (settings & 8) ? 0 : -1;
    if (converter->EnableImageColorMap() != colorMap) converter->SetImageColorMap(colorMap);
    if (converter->GetASCColorMap() != correction) converter->SetASCColorMap(correction);
    if (predefined != loadedPredefined) {
        converter->LoadLUTPredfined(predefined);
        loadedPredefined = predefined;
    }
    converter->SetMonoPseudoColorMode((settings >> 4) & 3);
    converter->SetImageClipLevel(data[13]);

    for (int target = 0; target < static_cast<int>(std::size(kTargetBytes)); ++target) {
        OwnedImage exact;
        CQuorinImage& destination = reuseDestination ? shared.image : exact.image;
        if (!reuseDestination) {
            const std::uint32_t bytes = width * height * kTargetBytes[target];
            // The recorded size matches, so that the reallocate setting keeps the buffer too.
            destination.SetImageInfo(width, height, 0, 0, bytes, 0);
            if (!AdoptBuffer(destination, bytes, nullptr, 0, bytes)) return 0;
        }
        if (Convert(*converter, target, source.image, destination, flip)) {
            Check(destination.GetImageData()->plane0 != nullptr);
            Check(destination.BufferCapacity() >= destination.GetImageInfo()->imageSize);
        }
    }
    return 0;
}
