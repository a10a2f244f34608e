/*
 * Turns a source frame into a destination frame of a fixed target layout by looking up a
 * conversion row for the target layout and the source's ImageInfo. The public ConvertTo methods
 * only pick a TargetSpec and a row order; Convert then prepares the destination, and Dispatch
 * finds the row and runs it. Sources that need no decoder go straight to the row's method,
 * double-rate and quad-rate frames pass through a temporary grey image first, and the two JPEG
 * kinds are written without the row's method. The look-up-table methods act on the same library
 * converter that the rows run on.
 */
#include "imaging/ImageConverter.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "imaging/detail/ConversionRows.h"
#include "imaging/detail/JpegFrame.h"
#include "platform/Text.h"
#include "seqlib/Codes.h"

using imaging::detail::Decoder;
using imaging::detail::Job;
using imaging::detail::Outcome;
using imaging::detail::Row;
using imaging::detail::TargetLayout;
using imaging::detail::TargetSpec;

namespace {

// After the layout come bytes per pixel, bit depth, real bit depth, image format and the code
// reported for an exception. A real bit depth of 0 means the source's value is taken over, and an
// exception code of 0 means kErrOutOfMemory is reported.
constexpr TargetSpec kBGR24{TargetLayout::kBGR24, 3, 24, 8, kFormatBgr, kErrConversionToBgr24};
constexpr TargetSpec kBGRx{TargetLayout::kBGRx, 4, 32, 8, kFormatBgrx, kErrConversionToBgrx};
constexpr TargetSpec kRGB24{TargetLayout::kRGB24, 3, 24, 8, kFormatRgb, kErrConversionToBgr24};
constexpr TargetSpec kBGR48{TargetLayout::kBGR48, 6, 48, 0, kFormatBgr, 0};
constexpr TargetSpec kMono16{TargetLayout::kMono16, 2, 16, 0, kFormatMono, 0};
constexpr TargetSpec kMono16MSB{TargetLayout::kMono16MSB, 2, 16, 16, kFormatMonoLE, 0};
constexpr TargetSpec kMono8{TargetLayout::kMono8, 1, 8, 8, kFormatMono, 0};

constexpr std::size_t kLutPathLimit = 260;  // bytes, the terminator included
constexpr auto kIntMax = static_cast<std::uint32_t>(std::numeric_limits<int>::max());

// A temporary frame buffer; null when memory runs out.
std::unique_ptr<std::uint8_t[]> TemporaryBuffer(std::uint64_t bytes) {
    // The bytes are left uninitialised, so a caller whose decoder may not fill the whole buffer
    // has to clear it first.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

// The multibyte form of a LUT path, or nothing when it is null or too long.
std::optional<std::string> LutPath(const wchar_t* path) {
    if (path == nullptr) return std::nullopt;
    std::string bytes = platform::WideToUtf8(path);
    // The limit counts UTF-8 bytes, not characters: 130 characters of two bytes each make 260 and
    // are refused.
    if (bytes.size() >= kLutPathLimit) return std::nullopt;
    return bytes;
}

}  // namespace

CQuorinImageConverter::CQuorinImageConverter()
    : rateDecoders_(imaging::detail::RateDecoders::Load()) {}

CQuorinImageConverter::~CQuorinImageConverter() = default;

bool CQuorinImageConverter::ConvertToBGR24(const CQuorinImage& source, CQuorinImage& destination,
                                           bool flip) {
    const bool jpegFrame = source.GetImageInfo()->imageFormat == kFormatJpegIsg1394;
    // Acts as an exclusive or: a frame in kFormatJpegIsg1394 gets the opposite of the requested
    // flip, so flip = false reaches Convert as true, while other formats pass the request on
    // unchanged.
    return Convert(kBGR24, source, destination, flip != jpegFrame);
}

bool CQuorinImageConverter::ConvertToBGRx(const CQuorinImage& source, CQuorinImage& destination) {
    const bool jpegFrame = source.GetImageInfo()->imageFormat == kFormatJpegIsg1394;
    // Callers cannot choose the row order here; it is reversed for the one JPEG format and kept
    // for the rest.
    return Convert(kBGRx, source, destination, jpegFrame);
}

bool CQuorinImageConverter::ConvertToRGB24(const CQuorinImage& source, CQuorinImage& destination,
                                           bool flip) {
    return Convert(kRGB24, source, destination, flip);
}
bool CQuorinImageConverter::ConvertToBGR48(const CQuorinImage& source, CQuorinImage& destination,
                                           bool flip) {
    return Convert(kBGR48, source, destination, flip);
}
bool CQuorinImageConverter::ConvertToMono16(const CQuorinImage& source, CQuorinImage& destination,
                                            bool flip) {
    return Convert(kMono16, source, destination, flip);
}
bool CQuorinImageConverter::ConvertToMono16MSB(const CQuorinImage& source,
                                               CQuorinImage& destination, bool flip) {
    return Convert(kMono16MSB, source, destination, flip);
}
bool CQuorinImageConverter::ConvertToMono8(const CQuorinImage& source, CQuorinImage& destination,
                                           bool flip) {
    return Convert(kMono8, source, destination, flip);
}

// Prepares the destination (ImageInfo, timestamp, metadata, buffer), then dispatches.
bool CQuorinImageConverter::Convert(const TargetSpec& target, const CQuorinImage& source,
                                    CQuorinImage& destination, bool flip) {
    // The destination's ImageInfo is rewritten before the source is read for the conversion, so
    // one image cannot serve as both.
    if (&source == &destination) return SetError(kErrUnsupportedConversion);
    const ImageInfo& in = *source.GetImageInfo();
    const std::uint64_t size = std::uint64_t{in.width} * in.height * target.bytesPerPixel;
    // Keeps the size, and the size plus the 8 spare bytes requested below, within 32 bits, so the
    // cast for SetImageInfo loses nothing. A 1920 x 1080 BGR24 frame needs 6,220,800 bytes; 65536
    // x 65536 in Mono8 needs 4,294,967,296 and is refused.
    if (size > std::numeric_limits<std::uint32_t>::max() - 8) {
        return SetError(kErrUnsupportedConversion);
    }
    ImageData& out = *destination.GetImageData();
    // Has to come before SetImageInfo, which replaces the old recorded size that this test
    // compares.
    if (reallocate_ && out.plane0 != nullptr && destination.GetImageInfo()->imageSize != size) {
        destination.Release(false);
    }
    // From here on the destination describes the new frame, even if the buffer or the conversion
    // fails afterwards. The recorded size leaves out the 8 spare bytes.
    destination.SetImageInfo(in.width, in.height, target.bitDepth,
                             target.realBitDepth ? target.realBitDepth : in.realBitDepth,
                             static_cast<std::uint32_t>(size), target.format);
    out.timestamp = source.GetImageData()->timestamp;
    out.metadata.Assign(source.GetImageData()->metadata);
    // A buffer too small for the frame is replaced whatever the reallocate setting.
    if (out.plane0 == nullptr || destination.BufferCapacity() < size) {
        if (!destination.EnsureBuffer(size + 8)) return SetError(kErrOutOfMemory);
    }
    // No exception from the row lookup, the decoders or the library leaves Convert; it becomes an
    // error code instead.
    try {
        return Dispatch(target, source, destination, flip);
    } catch (...) {
        return SetError(target.exceptionCode ? target.exceptionCode : kErrOutOfMemory);
    }
}

bool CQuorinImageConverter::Dispatch(const TargetSpec& target, const CQuorinImage& source,
                                     CQuorinImage& destination, bool flip) {
    // The lookup comes before the null check, so an unsupported format without image data reports
    // kErrUnsupportedConversion rather than kErrNoImageData.
    const std::optional<Row> row = imaging::detail::FindRow(target.layout, *source.GetImageInfo());
    if (!row) return SetError(kErrUnsupportedConversion);
    const ImageInfo& in = *source.GetImageInfo();
    const ImageData& planes = *source.GetImageData();
    std::uint8_t* dst = destination.GetImageData()->plane0;
    if (planes.plane0 == nullptr) return SetError(kErrNoImageData);
    switch (row->decoder) {
        case Decoder::kNone:
            break;
        case Decoder::kFreeImageJpeg: {
            // The smaller of the recorded size and the real capacity bounds what the decoder may
            // read. The test for more than 4 keeps the unsigned held - 4 from wrapping round once
            // the 4 leading bytes are skipped.
            const std::size_t held = std::min<std::size_t>(in.imageSize, source.BufferCapacity());
            if (held > 4) {
                imaging::detail::DecodeJpegFrame(planes.plane0 + 4, held - 4, in.width, in.height,
                                                 target.layout == TargetLayout::kBGRx, flip, dst);
            }
            return SetError(kErrSuccess);
        }
        default:
            // The camera libraries take the frame's size as int.
            if (in.width > kIntMax || in.height > kIntMax) {
                return SetError(kErrUnsupportedConversion);
            }
            if (row->decoder == Decoder::kFrameGrabberJpeg) {
                return FrameGrabberJpeg(target, source, dst, flip);
            }
            return RunDecoded(*row, source, dst, flip);
    }
    // Frames that need a decoder have returned by now, so the method reads the source's own planes
    // directly.
    const imaging::detail::SourcePlanes sourcePlanes = imaging::detail::PlanesOf(source);
    if (!imaging::detail::SourceHolds(*row, source, sourcePlanes)) {
        return SetError(kErrUnsupportedConversion);
    }
    const Job job{in.width, in.height, in.bitDepth, in.realBitDepth, sourcePlanes, dst, flip};
    const bool converted = row->method(ipp_, job);
    // The row decides what the method's result means: kPassed hands it back without setting a code
    // here, kSuccess reports success whatever it was, and kCode turns false into the row's own
    // error code.
    switch (row->outcome) {
        case Outcome::kPassed:
            return converted;
        case Outcome::kSuccess:
            return SetError(kErrSuccess);
        case Outcome::kCode:
            return SetError(converted ? kErrSuccess : row->code);
    }
    return converted;
}

// The double-rate and quad-rate frames: decoded into 8-bit grey, then converted from there.
bool CQuorinImageConverter::RunDecoded(const Row& row, const CQuorinImage& source,
                                       std::uint8_t* destination, bool flip) {
    const ImageInfo& in = *source.GetImageInfo();
    // One byte per pixel, freed on every return path by the unique_ptr.
    auto grey = TemporaryBuffer(std::uint64_t{in.width} * in.height);
    if (!grey) return SetError(kErrOutOfMemory);
    const std::uint8_t* frame = source.GetImageData()->plane0;
    const int w = static_cast<int>(in.width), h = static_cast<int>(in.height);
    // Any decoder other than kQuadRate goes to DoubleRate, with the flag true only for
    // kDoubleRateColour.
    const bool decoded = row.decoder == Decoder::kQuadRate
                             ? rateDecoders_.QuadRate(frame, w, h, grey.get())
                             : rateDecoders_.DoubleRate(row.decoder == Decoder::kDoubleRateColour,
                                                        frame, w, h, grey.get());
    if (!decoded) return SetError(kErrUnsupportedConversion);
    // The method sees an ordinary 8-bit single-plane image in place of the source's depths and
    // planes. The flip is applied in this second step, as the decoders are not told of it.
    const Job job{in.width, in.height, 8, 8, {grey.get(), nullptr, nullptr}, destination, flip};
    row.method(ipp_, job);
    return SetError(kErrSuccess);
}

// Format 1001 through the frame grabber's decoder, which writes BGR rows top-down; its result
// is not examined.
bool CQuorinImageConverter::FrameGrabberJpeg(const TargetSpec& target, const CQuorinImage& source,
                                             std::uint8_t* destination, bool flip) {
    // Created on the first such frame and kept for later ones.
    if (!frameGrabberDecoder_) frameGrabberDecoder_ = std::make_unique<CQuorinEuresysJpegConv>();
    const ImageInfo& in = *source.GetImageInfo();
    const std::uint8_t* frame = source.GetImageData()->plane0;
    const int w = static_cast<int>(in.width), h = static_cast<int>(in.height);
    const std::size_t rowBytes = std::size_t{in.width} * 3;
    // Only this case matches the decoder's own layout and row order, so it needs no temporary
    // buffer.
    if (target.layout == TargetLayout::kBGR24 && !flip) {
        frameGrabberDecoder_->Decompress(frame, w, h, destination);
        return SetError(kErrSuccess);
    }
    auto bgr = TemporaryBuffer(std::uint64_t{rowBytes} * in.height);
    if (!bgr) return SetError(kErrOutOfMemory);
    // Pixels the decoder does not write come out black instead of as leftover memory.
    std::memset(bgr.get(), 0, rowBytes * in.height);
    frameGrabberDecoder_->Decompress(frame, w, h, bgr.get());
    for (std::uint32_t r = 0; r < in.height; ++r) {
        const std::uint8_t* from = bgr.get() + rowBytes * r;
        // BGR24 gets this far only with flip set, so its rows are always reversed: with a height
        // of 4, row 0 lands in row 3.
        if (target.layout == TargetLayout::kBGR24) {
            std::memcpy(destination + rowBytes * (in.height - 1 - r), from, rowBytes);
            continue;
        }
        // Every other layout is written as 4 bytes per pixel, so the row table may pair this
        // decoder only with BGR24 and BGRx; a 3-byte target would be overrun. Rows keep their
        // order here.
        std::uint8_t* to = destination + std::size_t{in.width} * 4 * r;
        for (std::uint32_t x = 0; x < in.width; ++x) {
            // Pixel 2 is copied from bytes 6 to 8 into bytes 8 to 10, and byte 11 becomes 0xFF.
            std::memcpy(to + 4 * x, from + 3 * x, 3);
            to[4 * x + 3] = 0xFF;
        }
    }
    return SetError(kErrSuccess);
}

bool CQuorinImageConverter::LoadLUTFrom(const wchar_t* path) {
    const auto bytes = LutPath(path);
    // A null path, one that is too long and a file the library refuses all give the same error
    // code.
    if (!bytes || !ipp_.LoadLUTFrom(bytes->c_str())) return SetError(kErrInvalidLutFile);
    return SetError(kErrSuccess);
}

bool CQuorinImageConverter::ExportCurrentColorLUT(const wchar_t* path) {
    const auto bytes = LutPath(path);
    // Failure shows only in the return value; unlike LoadLUTFrom, the exports set no error code.
    return bytes && ipp_.ExportCurrentColorLUT(bytes->c_str());
}

bool CQuorinImageConverter::ExportCurrentMonoLUT(const wchar_t* path) {
    const auto bytes = LutPath(path);
    return bytes && ipp_.ExportCurrentMonoLUT(bytes->c_str());
}
