/*
 * Wraps TurboJPEG's compress and decompress handles so that failures come back as false or empty
 * results. A constructor that gets no handle still completes, and the object's later calls then
 * fail at their first check. Compression sizes the worst case first and goes either straight into
 * the caller's buffer or through a scratch buffer kept between calls. Decompression takes two
 * steps: ReadHeader gives the geometry by which the caller sizes its pixels, and Decompress uses
 * that same header.
 */
#include "pixmorph/detail/TurboJpeg.h"

#include <turbojpeg.h>

#include <cstring>
#include <limits>
#include <new>

#include "pixmorph/ImageFormat.h"
#include "platform/LibraryMessage.h"

namespace pixmorph::detail {

namespace {

// Colour streams are subsampled 4:2:0, the usual choice for photographs and camera frames.
constexpr int kColourSampling = TJSAMP_420;

void Report(tjhandle handle) {
    platform::LibraryMessage("TurboJPEG", tjGetErrorStr2(handle));
}

// A call's result: TurboJPEG answers -1 for warnings too (corrupt or cut data that it still
// decoded to the end), which are reported and are no failure.
bool Succeeded(tjhandle handle, int result) {
    // The error code belongs to the handle's latest failure, so it has to be read before another
    // call on that handle.
    if (result == 0) return true;
    Report(handle);
    return tjGetErrorCode(handle) == TJERR_WARNING;
}

// A handle, or null with TurboJPEG's reason on the debug output.
tjhandle Reported(tjhandle handle) {
    // There is no handle to ask after a failed init; given null, TurboJPEG answers with its last
    // global error.
    if (handle == nullptr) Report(nullptr);
    return handle;
}

}  // namespace

// Format and depth must both match: FORMAT_MONO at 16 bits leaves the switch and comes out empty,
// like an unknown format.
std::optional<JpegPixelLayout> DirectJpegLayout(std::uint32_t format, std::uint32_t bitDepth) {
    switch (format) {
        case FORMAT_MONO:
        case FORMAT_MONO_BAYER:
            if (bitDepth == 8) return JpegPixelLayout{TJPF_GRAY, TJSAMP_GRAY, 1};
            break;
        case FORMAT_BGR:
            if (bitDepth == 24) return JpegPixelLayout{TJPF_BGR, kColourSampling, 3};
            break;
        case FORMAT_RGB:
            if (bitDepth == 24) return JpegPixelLayout{TJPF_RGB, kColourSampling, 3};
            break;
        case FORMAT_BGRX:
            if (bitDepth == 32) return JpegPixelLayout{TJPF_BGRX, kColourSampling, 4};
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::size_t JpegStreamBound(std::uint32_t width, std::uint32_t height, int subsampling) {
    // The sizes are cast to int below, so larger values are turned away first.
    if (width == 0 || height == 0 || width > std::numeric_limits<int>::max() ||
        height > std::numeric_limits<int>::max()) {
        return 0;
    }
    const unsigned long bound =
        tjBufSize(static_cast<int>(width), static_cast<int>(height), subsampling);
    // TurboJPEG reports a failed size calculation as -1 in an unsigned type, which would otherwise
    // pass for a huge bound.
    if (bound == static_cast<unsigned long>(-1) ||
        bound > std::numeric_limits<std::uint32_t>::max())
        return 0;
    return bound;
}

TurboCompressor::TurboCompressor() : handle_(Reported(tjInitCompress())) {}

TurboCompressor::~TurboCompressor() {
    if (handle_ != nullptr) tjDestroy(handle_);
}

bool TurboCompressor::Compress(const std::uint8_t* pixels, std::uint32_t width,
                               std::uint32_t height, const JpegPixelLayout& layout, int quality,
                               std::uint8_t* out, std::size_t capacity, std::size_t& written) {
    if (handle_ == nullptr || pixels == nullptr || out == nullptr || capacity == 0) return false;
    // Dividing the limit avoids overflow in the test itself and keeps the row pitch within int: at
    // 3 bytes a pixel, widths up to 715827882 pass.
    if (width > std::numeric_limits<int>::max() / layout.bytesPerPixel ||
        height > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return false;
    const std::size_t bound = JpegStreamBound(width, height, layout.subsampling);
    if (bound == 0) return false;
    // TurboJPEG is told to keep to the buffer it is given, which must then hold the worst case;
    // a smaller caller buffer gets the stream through the scratch buffer, copied when it fits.
    std::uint8_t* target = out;
    // With a worst case of 5000 bytes and a capacity of 3000, the stream is built in scratch: one
    // of 2500 bytes is then copied out, one of 3500 fails. The scratch buffer only grows, so later
    // frames of the same size allocate nothing.
    if (capacity < bound) {
        try {
            if (scratch_.size() < bound) scratch_.resize(bound);
        } catch (const std::bad_alloc&) {
            return false;
        }
        target = scratch_.data();
    }
    unsigned char* stream = target;
    // Goes in as the room available and comes back as the stream's real length.
    unsigned long length = bound;
    const int pitch = static_cast<int>(width * layout.bytesPerPixel);
    // TJFLAG_NOREALLOC forbids the library to replace the buffer, and the pointer comparison
    // confirms that it did not. The length test matters for the scratch path, where the room
    // exceeds the caller's capacity.
    if (!Succeeded(handle_, tjCompress2(handle_, pixels, static_cast<int>(width), pitch,
                                        static_cast<int>(height), layout.pixelFormat, &stream,
                                        &length, layout.subsampling, quality, TJFLAG_NOREALLOC)) ||
        stream != target || length > capacity) {
        return false;
    }
    if (target != out) std::memcpy(out, target, length);
    written = length;
    return true;
}

TurboDecompressor::TurboDecompressor() : handle_(Reported(tjInitDecompress())) {}

TurboDecompressor::~TurboDecompressor() {
    if (handle_ != nullptr) tjDestroy(handle_);
}

std::optional<TurboDecompressor::Header> TurboDecompressor::ReadHeader(const std::uint8_t* stream,
                                                                       std::size_t length) {
    if (handle_ == nullptr || stream == nullptr || length == 0) return std::nullopt;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    // Sizes that are not positive are refused, so the conversion to unsigned below cannot wrap.
    if (!Succeeded(handle_, tjDecompressHeader3(handle_, stream, length, &width, &height,
                                                &subsampling, &colourspace)) ||
        width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return Header{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                  colourspace == TJCS_GRAY};
}

// No capacity is passed, so `pixels` must hold width * height bytes for grey and three times that
// for BGR: 640x480 in colour needs 921600. The pitch of 0 makes TurboJPEG pack the rows without
// padding.
bool TurboDecompressor::Decompress(const std::uint8_t* stream, std::size_t length,
                                   const Header& header, std::uint8_t* pixels) {
    if (handle_ == nullptr || pixels == nullptr) return false;
    const int format = header.grey ? TJPF_GRAY : TJPF_BGR;
    return Succeeded(
        handle_, tjDecompress2(handle_, stream, length, pixels, static_cast<int>(header.width), 0,
                               static_cast<int>(header.height), format, 0));
}

}  // namespace pixmorph::detail
