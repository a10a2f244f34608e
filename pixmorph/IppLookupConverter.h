// What the 1D and 3D look-up converters share: the per-format conversions of every colour
// source, each (width, height, [bits], source plane(s), destination, flip) like the converter's
// (pixmorph/IppImageConverter.h) with the table applied on the way. The destination holds the
// target layout with rows packed without gaps; `flip` writes the rows bottom-up. The source may
// be the destination itself when the two layouts are equal and flip is off. False, writing
// nothing, for an unusable argument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixmorph/detail/Convert.h"

class CIppLookupConverter {
  public:
    using u32 = std::uint32_t;
    using Src = const std::uint8_t*;
    using Dst = std::uint8_t*;

    // Builds the table from the manager's settings.
    virtual void UpdateLut() = 0;
    virtual ~CIppLookupConverter() = default;

    bool BGR10PixelPackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR10PixelPackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool GVSPBGR10v1ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool GVSPBGR10v1ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool GVSPBGR10v2ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool GVSPBGR10v2ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);

    bool BGR24ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR24ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR48ToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool BGR48ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool BGR48ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool RGB24ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool RGB24ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool RGB48ToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool RGB48ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool RGB48ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool BGRxToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGRxToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR64ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool BGR64ToBGR48(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool BGR555PackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR555PackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR565PackedToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool BGR565PackedToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);

    // Planar BGR: the plane arguments are named by colour (the planar calls to BGR24 take
    // their planes in an order of each converter's own).
    bool BGR24PToBGRx(u32 w, u32 h, Src red, Src green, Src blue, Dst dst, bool flip);
    bool BGR48PToBGRx(u32 w, u32 h, u32 real, Src red, Src green, Src blue, Dst dst, bool flip);

    bool YUV422ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool YUV422ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool YUV422_10BitPPToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool YUV422_10BitPPToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY422ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY422ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY411ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY411ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY444ToBGR24(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool UVY444ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);

    // The target layouts.
    enum class Layout { kBGR24, kBGRx, kBGR48, kMono16, kMono8 };

  protected:
    // One source row: `width` grey values or BGR triples of 8 or 16 bits, `bits` significant.
    struct Row {
        const void* values;
        bool wide;
        bool colour;
        unsigned bits;
        std::size_t width;
    };

    // Readies the tables for sources of `bits` significant bits; false when this converter
    // cannot map such a source into the layout.
    virtual bool PrepareTables(unsigned bits, bool colour, Layout target) = 0;
    // Maps one row into the target row (which may be the row's own memory, sample for sample).
    virtual void MapRow(const Row& row, Layout target, std::uint8_t* out) const = 0;

    // Three planes of 8 or (`real` not 0) 16-bit samples into BGR24.
    bool PlanarToBGR24(u32 w, u32 h, u32 real, Src blue, Src green, Src red, Dst dst, bool flip);

    template <Layout kTarget, class Source>
    bool Run(u32 w, u32 h, const Source& source, Dst dst, bool flip);

  private:
    pixmorph::detail::ScratchRow scratch_;
};
