/*
 * Checks a set of encoder settings once, then turns pictures into JPEG streams on the host. Create
 * derives the input kind and Bayer pattern and hands out an encoder only when its checks pass, and
 * the later steps rely on them. Encode checks the picture size and APP1 length, gets quantised
 * blocks from Coefficients, codes them into one segment, and puts header, segment and EOI into a
 * buffer through a cursor. Both methods are const, so one picture leaves nothing behind for the
 * next.
 */
#include "gpu/reference/ReferenceEncoder.h"

#include <cstdint>
#include <cstdio>

#include "gpu/common/JpegStreamWriter.h"
#include "platform/DebugOutput.h"

namespace gpu {
namespace {

std::optional<ReferenceEncoder> Refuse(const char* reason, std::int32_t value) {
    char line[128];
    std::snprintf(line, sizeof line, "Reference JPEG encoder: %s (%d)", reason, value);
    platform::DebugOutput(std::string_view(line));
    return std::nullopt;
}

}  // namespace

std::optional<ReferenceEncoder> ReferenceEncoder::Create(const ReferenceSettings& settings) {
    if (settings.width < kMinimumPictureSide || settings.height < kMinimumPictureSide) {
        return Refuse("picture smaller than the minimum",
                      std::min(settings.width, settings.height));
    }
    // The output buffer holds three bytes a pixel and counts them in 32 bits.
    if (std::int64_t{settings.width} * settings.height * 3 > INT32_MAX) {
        return Refuse("picture larger than the output buffer can be", settings.width);
    }
    // The colour flag can change the kind, so it is applied before the bit depth, width and Bayer
    // checks, which go by the final kind. A bad Bayer code is refused only for a Bayer kind; for
    // others it is ignored.
    const InputKind kind = ApplyColourFlag(InputKindOf(settings.formatCode), settings.colour);
    if (kind == InputKind::Rejected) return Refuse("format not accepted", settings.formatCode);
    if (!BitsAccepted(kind, settings.bitsPerPixel)) {
        return Refuse("bits per pixel not accepted", settings.bitsPerPixel);
    }
    if (!WidthAccepted(kind, settings.width)) return Refuse("width not accepted", settings.width);
    const BayerPattern pattern = BayerPatternOf(settings.bayerCode);
    if (kind == InputKind::Bayer && pattern == BayerPattern::Invalid) {
        return Refuse("Bayer pattern not accepted", settings.bayerCode);
    }
    return ReferenceEncoder(settings, kind, pattern);
}

// The picture's size is not checked here; Encode does that before the call. Component 0 takes the
// luma reciprocals and the later ones take the chroma reciprocals.
std::vector<std::vector<Block>> ReferenceEncoder::Coefficients(
    std::span<const std::uint8_t> picture, std::int32_t quality) const {
    const PictureView view{kind_, settings_.width, settings_.height, picture};
    const std::vector<Plane> planes =
        ConvertToPlanes(view, pattern_, settings_.luts, settings_.matrix);
    const QuantTables tables = QuantTables::ForQuality(quality);
    std::vector<std::vector<Block>> components;
    for (std::size_t c = 0; c < planes.size(); ++c) {
        components.push_back(
            TransformPlane(planes[c], c == 0 ? tables.lumaQuantRecip : tables.chromaQuantRecip));
    }
    return components;
}

std::vector<std::uint8_t> ReferenceEncoder::Encode(std::span<const std::uint8_t> picture,
                                                   std::int32_t quality,
                                                   const std::uint8_t* app1Data,
                                                   std::int32_t app1Length) const {
    const std::int64_t pictureBytes =
        std::int64_t{settings_.width} * settings_.height * BytesPerPixel(kind_);
    if (static_cast<std::int64_t>(picture.size()) < pictureBytes) return {};
    if (!App1LengthAccepted(app1Length)) return {};

    const std::vector<std::vector<Block>> components = Coefficients(picture, quality);
    const std::vector<std::vector<McuBlock>> layout =
        McuLayout(kind_, static_cast<std::int32_t>(components[0].size()));
    const JpegLayout jpegLayout = JpegLayoutOf(kind_);
    const std::vector<std::uint8_t> segment =
        settings_.restartMarkers
            ? PackRestartSegment(components, layout, RestartIntervalOf(jpegLayout))
            : PackSegment(CodeMcus(components, layout));

    // Create has kept this product within INT32_MAX, so the casts to 32 bits below lose nothing.
    const std::int64_t capacity = std::int64_t{settings_.width} * settings_.height * 3;
    std::vector<std::uint8_t> stream(static_cast<std::size_t>(capacity));
    JpegStreamCursor cursor{stream.data(), 0, static_cast<std::int32_t>(capacity)};
    const JpegHeaderSettings header{jpegLayout,       settings_.width,
                                    settings_.height, settings_.restartMarkers,
                                    app1Data,         app1Length};
    // The quality must be the one given to Coefficients, because a decoder multiplies the
    // coefficients by the tables in the header.
    JpegWriteHeader(cursor, header, QuantTables::ForQuality(quality));
    // Coded data that does not fit with its EOI leaves the picture not encoded.
    if (segment.empty() || static_cast<std::int64_t>(segment.size()) + 2 > cursor.free) return {};
    // The copy goes round the stream writer, so position, written and free are moved together by
    // hand. JpegWriteEoi carries on from them, and written then sets the final size.
    cursor.position = std::copy(segment.begin(), segment.end(), cursor.position);
    cursor.written += static_cast<std::int32_t>(segment.size());
    cursor.free -= static_cast<std::int32_t>(segment.size());
    JpegWriteEoi(cursor);
    stream.resize(static_cast<std::size_t>(cursor.written));
    return stream;
}

}  // namespace gpu
