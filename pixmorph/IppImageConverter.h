// The imaging library's pixel-format converter: one method per source layout and target layout.
// Every method takes (width, height, [bit depths], source plane(s), destination, flip) and
// returns false, writing nothing, when an argument is unusable (null buffer, bit depth out of
// range, misaligned 16-bit buffer). The destination holds the target layout with rows packed
// without gaps: BGR24/RGB24 3 bytes a pixel, BGRx 4 (the fourth byte 0xFF), BGR48 three
// little-endian 16-bit samples, Mono16 one, Mono8 one byte. `flip` writes the rows bottom-up.
// Source rows are packed without gaps, each starting on a byte; the layout of every packed
// source is described beside its unpacker in pixmorph/detail.
//
// The converter also keeps the display settings of the look-up-table engine: a colour map (a 1D
// look-up table, a predefined table and the slope/offset/power colour correction, applied to
// the 8-bit targets while enabled), the mono pseudo-colour mode and the image clip level.
#pragma once

#include <cstdint>

#include "pixmorph/detail/ColorMap.h"
#include "pixmorph/detail/Convert.h"

class CIppImageConverter {
  public:
    using u32 = std::uint32_t;
    using Src = const std::uint8_t*;
    using Dst = std::uint8_t*;

    // 8-bit and 16-bit grey (`real` significant bits, at the bottom).
    bool Mono8ToBGR(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool Mono8ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool Mono8ToMono8(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool Mono8ToMono16MSB(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool Mono16ToBGR(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16ToMono8(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16ToMono16(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16ToMono16MSB(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);

    // 16-bit grey with the `real` significant bits at the top; Swap: big-endian samples.
    bool Mono16MSBToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBToMono8(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBToMono16(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBToMono16MSB(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool Mono16MSBSwapToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBSwapToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBSwapToMono8(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBSwapToMono16(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBSwapToMono16MSB(u32 w, u32 h, Src src, Dst dst, bool flip);

    // Bit-packed grey: `depth` bits of storage a pixel, `real` of them significant.
    bool Mono16PixelPackedToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst, bool flip);
    bool Mono16PixelPackedToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst, bool flip);
    bool Mono16PixelPackedToMono8(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst, bool flip);
    bool Mono16PixelPackedToMono16(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst, bool flip);
    bool Mono16PixelPackedToMono16MSB(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                      bool flip);
    bool Mono16PixelPacked8448ToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                      bool flip);
    bool Mono16PixelPacked8448ToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                     bool flip);
    bool Mono16PixelPacked8448ToMono8(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                      bool flip);
    bool Mono16PixelPacked8448ToMono16(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                       bool flip);
    bool Mono16PixelPacked8448ToMono16MSB(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                          bool flip);
    bool Mono16PixelPacked8844ToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                      bool flip);
    bool Mono16PixelPacked8844ToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                     bool flip);
    bool Mono16PixelPacked8844ToMono8(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                      bool flip);
    bool Mono16PixelPacked8844ToMono16(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                       bool flip);
    bool Mono16PixelPacked8844ToMono16MSB(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                          bool flip);
    bool MonoGVSP_PIX_10BitPackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool MonoGVSP_PIX_10BitPackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool MonoGVSP_PIX_10BitPackedToMono8(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool MonoGVSP_PIX_10BitPackedToMono16(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool MonoGVSP_PIX_10BitPackedToMono16MSB(u32 w, u32 h, Src src, Dst dst, bool flip);

    // 10-bit packed colour.
    bool BGR10PixelPackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR10PixelPackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR10PixelPackedToBGR48(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool GVSPBGR10v1ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool GVSPBGR10v1ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool GVSPBGR10v2ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool GVSPBGR10v2ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool GVSPBGR10v2ToBGR48(u32 w, u32 h, Src src, Dst dst, bool flip);

    // Packed BGR/RGB of 8 bits (24 and 32 bits a pixel) and of `real` bits in 16-bit samples.
    bool BGR24ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR24ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR24ToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR24ToBGR48(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR48ToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool BGR48ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool BGR48ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool RGB24ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool RGB24ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);  // real not used
    bool RGB48ToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool RGB48ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool RGB48ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool BGRxToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGRxToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR64ToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool BGR64ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool BGR64ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool BGR555PackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR555PackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR555PackedToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR565PackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR565PackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR565PackedToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip);

    // Planar BGR: three planes of w x h samples. The plane arguments are named by colour; the
    // 16-bit planes hold `real` (BGR30P 10, BGR36P 12) significant bits.
    bool BGR24PToBGR24(u32 w, u32 h, Src blue, Src green, Src red, Dst dst, bool flip);
    bool BGR48PToBGR24(u32 w, u32 h, int real, Src blue, Src green, Src red, Dst dst, bool flip);
    bool BGR24PToBGRx(u32 w, u32 h, Src red, Src green, Src blue, Dst dst, bool flip);
    bool BGR30PToBGRx(u32 w, u32 h, Src red, Src green, Src blue, Dst dst, bool flip);
    bool BGR36PToBGRx(u32 w, u32 h, Src red, Src green, Src blue, Dst dst, bool flip);
    bool BGR42PToBGRx(u32 w, u32 h, u32 real, Src red, Src green, Src blue, Dst dst, bool flip);

    // YUV (BT.601, studio range).
    bool YUV422ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool YUV422ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool YUV422ToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool YUV422_10BitPPToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool YUV422_10BitPPToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool YUV422_10BitPPToBGR48(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool YUV420PlanarToBGR24(u32 w, u32 h, Src luma, Src v, Src u, Dst dst, bool flip);
    bool YUV420PlanarToBGRx(u32 w, u32 h, Src luma, Src v, Src u, Dst dst, bool flip);
    bool UVY422ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY422ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY422ToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY411ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY411ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY411ToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY444ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY444ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY444ToRGB24(u32 w, u32 h, Src src, Dst dst, bool flip);

    // To planar YUV 4:2:0 and 4:2:2 (BT.601, studio range): Y of w x h bytes, U and V of
    // w/2 x h/2 (420P) or w/2 x h (422P). The width must be even (a multiple of 4 for UVY 4:1:1),
    // and for 4:2:0 the height too. The planar BGR sources take their planes in the order
    // blue, red, green (planes 0, 2 and 1 of a format-300 image).
    static bool BGR24PackedToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool BGR24PackedToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool RGB24PackedToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool RGB24PackedToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool BGR32PackedToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool BGR32PackedToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool BGR555PackedToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool BGR555PackedToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool BGR565PackedToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool BGR565PackedToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool YUV422ToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool YUV422ToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool UVY422ToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool UVY422ToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool YUV411ToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool YUV411ToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool YUV444ToYUV420P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool YUV444ToYUV422P(u32 w, u32 h, Src src, Dst y, Dst u, Dst v, bool flip);
    static bool BGRPlannarToYUV420P(u32 w, u32 h, Src blue, Src red, Src green, Dst y, Dst u, Dst v,
                                    bool flip);
    static bool BGRPlannarToYUV422P(u32 w, u32 h, Src blue, Src red, Src green, Dst y, Dst u, Dst v,
                                    bool flip);

    // Display settings.
    bool LoadLUTFrom(const char* path) { return colorMap_.Load(path); }
    bool LoadLUTPredfined(int index) { return colorMap_.LoadPredefined(index); }
    bool ExportCurrentColorLUT(const char* path) { return colorMap_.ExportColor(path); }
    bool ExportCurrentMonoLUT(const char* path) { return colorMap_.ExportMono(path); }
    int Get1DPreDefinedLUTCount() const { return pixmorph::detail::ColorMap::PredefinedCount(); }
    bool Get1DPreDefinedLUT(int index, wchar_t* name, int& length) const {
        return pixmorph::detail::ColorMap::PredefinedName(index, name, length);
    }
    void SetImageColorMap(bool enable) { colorMap_.Enable(enable); }
    bool EnableImageColorMap() const { return colorMap_.Enabled(); }
    void SetASCColorMap(bool enable) { colorMap_.EnableCorrection(enable); }
    bool GetASCColorMap() const { return colorMap_.CorrectionEnabled(); }
    bool SetASCColorMapParam(const double* slope, const double* offset, const double* power) {
        return colorMap_.SetCorrection(slope, offset, power);
    }
    bool GetASCColorMapParam(double* slope, double* offset, double* power) const {
        return colorMap_.GetCorrection(slope, offset, power);
    }
    void SetMonoPseudoColorMode(int mode) { pseudoColorMode_ = mode; }
    int GetMonoPseudoColorMode() const { return pseudoColorMode_; }
    void SetImageClipLevel(int level) { clipLevel_ = level; }
    int GetImageClipLevel() const { return clipLevel_; }

  private:
    template <class Target, class Source>
    bool Run(u32 w, u32 h, const Source& source, Dst dst, bool flip);

    pixmorph::detail::ScratchRow scratch_;
    pixmorph::detail::ColorMap colorMap_;
    int pseudoColorMode_ = -1;
    int clipLevel_ = -1;
};
