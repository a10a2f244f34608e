// The imaging library's demosaicer: turns a raw Bayer frame (format 100 or 101, 8-bit samples or
// 16-bit little-endian samples with `real` significant bits at the bottom) into BGR 24-bit,
// BGRx 32-bit (fourth byte 0xFF) or BGR 48-bit (samples keep the source's significant bits),
// rows packed without gaps.
//
// Algorithm 0 interpolates every missing colour with a fixed 5x5 gradient-corrected kernel: the
// bilinear estimate plus a share of the local Laplacian of the site's own colour, which keeps
// edges sharp where plain bilinear interpolation smears them. Flat areas come back exactly. Its
// sample factor 2, 4 or 8 gives one output pixel per factor x factor block instead (each colour
// the mean of its samples in the block). Algorithm 1 is plain bilinear interpolation at full
// size. Borders are handled by mirroring the frame about its edge rows and columns, which
// keeps every site's colour.
//
// The caller holds its own lock around the calls; the object itself keeps only settings.
#pragma once

#include <cstdint>
#include <span>

#include "pixmorph/ImageFormat.h"

// Colours of the top-left 2 x 2 cell of the frame, first row then second row.
enum BAYERPATTERN : int {
    BAYER_GBRG = 0,
    BAYER_GRBG = 1,
    BAYER_BGGR = 2,
    BAYER_RGGB = 3,
};

enum BAYER_ALG : int {
    BAYER_ALG_GRADIENT_CORRECTED = 0,
    BAYER_ALG_BILINEAR = 1,
};

class CIppBayerConvertor {
  public:
    using u32 = std::uint32_t;

    // Algorithm 0, pattern 0 (GB-RG), sample factor 1.
    CIppBayerConvertor() = default;

    // An unknown algorithm is refused (false) and the previous one kept.
    bool SetBayerAlg(BAYER_ALG algorithm);
    BAYER_ALG GetBayerAlg() const { return algorithm_; }

    // A pattern outside 0..3 is refused (false) and the previous one kept.
    bool SetBayerPattern(BAYERPATTERN pattern);

    // 1, 2, 4 or 8; any other value is refused (false) and the previous one kept. Factors above
    // 1 apply to algorithm 0 only; the other algorithms always give full-size output.
    bool SetSampleFactor(int factor);
    int GetSampleFactor() const { return sampleFactor_; }

    // 16-bit samples are taken as they are (no reduction to 8 bits first).
    bool IsSupport16bit() const { return true; }

    // Decides the output for an input frame. The caller passes the output it wants in the out
    // values; they receive what RawConvert will write: BGRx (500, 32 bits, real 8) when 500 is
    // wanted; BGR 48-bit (200, 48, the input's real bits) when 48 bits are wanted and the input
    // has 16-bit samples with more than 8 significant bits; otherwise BGR 24-bit (200, 24, 8).
    // The size is the input's, divided by the sample factor under algorithm 0. False, leaving
    // the out values as they are, for an input that cannot be demosaiced: a format other than
    // 100 or 101, samples of other than 8 or 16 bits, 16-bit samples with real bits outside
    // 1..16, fewer than 2 rows or columns, or an output smaller than one pixel.
    bool DecideOutputImageFormat(eIMAGEFORMAT format, u32 width, u32 height, u32 bitDepth,
                                 u32 realBitDepth, eIMAGEFORMAT& outFormat, u32& outWidth,
                                 u32& outHeight, u32& outBitDepth, u32& outRealBitDepth) const;

    // Demosaics `input` (the layout given) into `output`, which must be described exactly as
    // DecideOutputImageFormat decides for that input; false, writing nothing, otherwise, for a
    // null or misaligned buffer, or when working memory runs out. With `rows` (ascending output
    // rows) only those rows are written, each as the whole frame's conversion gives it; false
    // for rows that are not ascending or lie outside the output.
    bool RawConvert(const std::uint8_t* input, eIMAGEFORMAT format, u32 width, u32 height,
                    u32 bitDepth, u32 realBitDepth, eIMAGEFORMAT outFormat, u32 outWidth,
                    u32 outHeight, u32 outBitDepth, u32 outRealBitDepth, std::uint8_t* output,
                    std::span<const u32> rows = {}) const;

  private:
    BAYER_ALG algorithm_ = BAYER_ALG_GRADIENT_CORRECTED;
    BAYERPATTERN pattern_ = BAYER_GBRG;
    int sampleFactor_ = 1;
};
