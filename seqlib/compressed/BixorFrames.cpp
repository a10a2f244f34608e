/*
 * Turns 8-bit mono or Bayer frames into length-prefixed codec payloads and back, without keeping
 * state between calls. Encode describes the image to the codec, lets it write behind the length
 * word and fills that word in last; Decode skips the word and takes the stream length from the
 * payload's size.
 */
#include "seqlib/compressed/BixorFrames.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteWriter.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"

namespace seqlib::bixor_frames {

std::int32_t FormatError(const ImageInfo& info) {
    // Both depths must be 8: samples of 12 real bits stored in 16 are refused, whatever the
    // format.
    const bool mono = info.imageFormat == kFormatMono || info.imageFormat == kFormatMonoBayer;
    return mono && info.realBitDepth == 8 && info.bitDepth == 8 ? kErrSuccess : kErrWystrelFormat;
}

std::uint32_t PatternFor(std::int32_t bayerCode, std::uint32_t current) {
    constexpr std::uint32_t kPatterns[] = {3, 1, 2, 0};
    // Code 0 gives pattern 3 and code 3 gives 0; -1 or 4 fails the range test before the table is
    // indexed and keeps `current`.
    return bayerCode >= 0 && bayerCode < 4 ? kPatterns[bayerCode] : current;
}

std::uint32_t Encode(const CQuorinImage& image, BixorImageInfo& descriptor, std::int32_t mode,
                     std::uint8_t* payload, std::uint32_t capacity) {
    const ImageInfo& info = *image.GetImageInfo();
    descriptor.width = info.width;
    descriptor.height = info.height;
    // One byte per pixel and no row padding: 640 x 480 gives a stride of 640 and a buffer of
    // 307200 bytes.
    descriptor.stride = static_cast<std::int32_t>(info.width);
    descriptor.bufferSize = info.width * info.height;
    descriptor.bitsPerPixel = 8;
    std::uint32_t written = 0;
    // The stream starts 4 bytes in because its length is known only afterwards, so `payload` must
    // have room for `capacity` + 4 bytes.
    const std::int32_t result =
        BixorCompress(image.GetImageData()->plane0, &descriptor, payload + 4, capacity, &written,
                      static_cast<std::uint32_t>(mode));
    if (result != BIXOR_OK || written > capacity) {
        LogPrintf(L"The raw codec refused the frame (%d)\n", result);
        return 0;
    }
    // A stream of 1000 bytes returns 1004. Success is thus at least 4 and cannot be mistaken for
    // the 0 of a failure.
    const std::uint32_t length = written + 4;
    platform::ByteWriter word(std::span(payload, 4));
    word.U32(length);
    return length;
}

std::int32_t Decode(std::span<const std::uint8_t> payload, const ImageInfo& info,
                    std::uint8_t* plane, std::size_t capacity) {
    // The smaller of frame and plane bounds the codec's output, so a layout larger than the buffer
    // cannot make it write past the end.
    const std::size_t pixels =
        std::min<std::size_t>(std::size_t{info.width} * info.height, capacity);
    // This test also keeps the subtraction of 4 below from wrapping.
    if (payload.size() < kMinPayload) {
        LogPrintf(L"A payload of %zu bytes holds no frame\n", payload.size());
        std::memset(plane, 0, capacity);
        return kErrFeatureUnsupported;
    }
    const auto size = static_cast<std::uint32_t>(payload.size() - 4);
    std::int32_t consumed = static_cast<std::int32_t>(size);
    BixorImageInfo stream{};
    const std::int32_t result = BixorDecompress(payload.data() + 4, size, &consumed, plane,
                                                static_cast<std::uint32_t>(pixels), &stream);
    if (result != BIXOR_OK) {
        LogPrintf(L"The raw codec could not decode the frame (%d)\n", result);
        return kErrFeatureUnsupported;
    }
    return kErrSuccess;
}

}  // namespace seqlib::bixor_frames
