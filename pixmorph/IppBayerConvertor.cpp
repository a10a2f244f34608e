/*
 * Checks a raw Bayer frame, settles the output it can give and hands it to the demosaicing
 * routines. DecideOutputImageFormat and RawConvert share one decision function, so a caller asks
 * the first for the output description, allocates the buffer and passes the same values to the
 * second. The algorithm and sample factor must not change in between, because RawConvert decides
 * again and refuses a description that differs.
 */
#include "pixmorph/IppBayerConvertor.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "pixmorph/detail/Convert.h"
#include "pixmorph/detail/Demosaic.h"

using u32 = std::uint32_t;

namespace {

// Larger frames are refused, so that every size computed from them fits comfortably.
constexpr u32 kMaxSide = 1u << 20;

struct OutputInfo {
    eIMAGEFORMAT format;
    u32 width;
    u32 height;
    u32 bitDepth;
    u32 realBitDepth;

    // Compares all five fields, which lets RawConvert check the caller's description in one step.
    bool operator==(const OutputInfo&) const = default;
};

// What a frame gives when the caller wants `wantedFormat` at `wantedDepth`, reduced by
// `factor`; nothing for a frame that cannot be demosaiced.
std::optional<OutputInfo> Decide(u32 factor, eIMAGEFORMAT format, u32 width, u32 height,
                                 u32 bitDepth, u32 realBitDepth, eIMAGEFORMAT wantedFormat,
                                 u32 wantedDepth) {
    const bool mono = format == FORMAT_MONO || format == FORMAT_MONO_BAYER;
    // The significant bit count matters for 16-bit storage alone; with 8-bit storage it is
    // ignored.
    const bool depthUsable =
        bitDepth == 8 || (bitDepth == 16 && realBitDepth >= 1 && realBitDepth <= 16);
    // The division drops incomplete blocks: at factor 4 a width of 1283 gives 320, while at factor
    // 8 a width of 7 gives 0 and is refused.
    if (!mono || !depthUsable || width < 2 || height < 2 || width > kMaxSide || height > kMaxSide ||
        width / factor == 0 || height / factor == 0) {
        return std::nullopt;
    }
    // Any wish that cannot be met falls back to 24-bit BGR instead of failing.
    OutputInfo out{FORMAT_BGR, width / factor, height / factor, 24, 8};
    if (wantedFormat == FORMAT_BGRX) {
        out.format = FORMAT_BGRX;
        out.bitDepth = 32;
    } else if (wantedDepth == 48 && bitDepth == 16 && realBitDepth > 8) {
        // Deep output needs a source with more than 8 significant bits: 12 bits in 16 give 48-bit
        // pixels with 12 real bits, while 8 in 16 stay at 24. A wish for BGRX is handled first and
        // gives 8-bit channels.
        out.bitDepth = 48;
        out.realBitDepth = realBitDepth;
    }
    return out;
}

pixmorph::detail::DemosaicTarget TargetOf(const OutputInfo& out) {
    using pixmorph::detail::DemosaicTarget;
    if (out.format == FORMAT_BGRX) return DemosaicTarget::BGRx;
    return out.bitDepth == 48 ? DemosaicTarget::BGR48 : DemosaicTarget::BGR24;
}

}  // namespace

bool CIppBayerConvertor::SetBayerAlg(BAYER_ALG algorithm) {
    if (algorithm != BAYER_ALG_GRADIENT_CORRECTED && algorithm != BAYER_ALG_BILINEAR) return false;
    algorithm_ = algorithm;
    return true;
}

bool CIppBayerConvertor::SetBayerPattern(BAYERPATTERN pattern) {
    // The range test relies on the pattern enumerators being consecutive from BAYER_GBRG to
    // BAYER_RGGB.
    if (pattern < BAYER_GBRG || pattern > BAYER_RGGB) return false;
    pattern_ = pattern;
    return true;
}

bool CIppBayerConvertor::SetSampleFactor(int factor) {
    if (factor != 1 && factor != 2 && factor != 4 && factor != 8) return false;
    sampleFactor_ = factor;
    return true;
}

bool CIppBayerConvertor::DecideOutputImageFormat(eIMAGEFORMAT format, u32 width, u32 height,
                                                 u32 bitDepth, u32 realBitDepth,
                                                 eIMAGEFORMAT& outFormat, u32& outWidth,
                                                 u32& outHeight, u32& outBitDepth,
                                                 u32& outRealBitDepth) const {
    // Reduction applies to the gradient-corrected algorithm alone. With bilinear the stored factor
    // is kept but has no effect, so the output has full size.
    const u32 factor = algorithm_ == BAYER_ALG_GRADIENT_CORRECTED ? sampleFactor_ : 1;
    // The caller presets outFormat and outBitDepth with its wishes; they are read here and
    // overwritten below. On failure all five outputs keep their values.
    const auto decided =
        Decide(factor, format, width, height, bitDepth, realBitDepth, outFormat, outBitDepth);
    if (!decided) return false;
    outFormat = decided->format;
    outWidth = decided->width;
    outHeight = decided->height;
    outBitDepth = decided->bitDepth;
    outRealBitDepth = decided->realBitDepth;
    return true;
}

bool CIppBayerConvertor::RawConvert(const std::uint8_t* input, eIMAGEFORMAT format, u32 width,
                                    u32 height, u32 bitDepth, u32 realBitDepth,
                                    eIMAGEFORMAT outFormat, u32 outWidth, u32 outHeight,
                                    u32 outBitDepth, u32 outRealBitDepth, std::uint8_t* output,
                                    std::span<const u32> rows) const {
    const u32 factor = algorithm_ == BAYER_ALG_GRADIENT_CORRECTED ? sampleFactor_ : 1;
    // Feeding a decided format and depth back in yields the same decision, so values from
    // DecideOutputImageFormat match here.
    const auto decided =
        Decide(factor, format, width, height, bitDepth, realBitDepth, outFormat, outBitDepth);
    const OutputInfo given{outFormat, outWidth, outHeight, outBitDepth, outRealBitDepth};
    // The row list must rise strictly: with less_equal as the comparison, a repeated row such as
    // 0, 2, 2 is refused too. That order makes the last row the largest, so testing it alone
    // bounds the whole list. An empty list passes.
    if (!decided || *decided != given || input == nullptr || output == nullptr ||
        !std::is_sorted(rows.begin(), rows.end(), std::less_equal<>()) ||
        (!rows.empty() && rows.back() >= outHeight)) {
        return false;
    }
    using pixmorph::detail::IsAligned;
    const bool wide = bitDepth == 16;
    // Samples of 16 bits are accessed as whole words, so their buffers must be aligned for that
    // type; 8-bit data may start anywhere.
    if ((wide && !IsAligned<std::uint16_t>(input)) ||
        (outBitDepth == 48 && !IsAligned<std::uint16_t>(output))) {
        return false;
    }
    const pixmorph::detail::RawFrame frame{
        input, width, height, wide ? 2u : 1u, wide ? realBitDepth : 8u, pattern_};
    const auto target = TargetOf(*decided);
    // A factor above 1 implies the gradient-corrected setting, yet binning takes no kernel; the
    // choice below matters at full size only.
    if (factor > 1) {
        return pixmorph::detail::DemosaicBinned(frame, factor, target, output, rows);
    }
    const auto kernel = algorithm_ == BAYER_ALG_BILINEAR
                            ? pixmorph::detail::DemosaicKernel::Bilinear
                            : pixmorph::detail::DemosaicKernel::GradientCorrected;
    return pixmorph::detail::Demosaic(frame, kernel, target, output, rows);
}
