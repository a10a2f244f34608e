// Which sources a row of a dispatch table takes: a format (or a grey format and its Bayer twin)
// and a test of the bit depths. A table has a column per target; the first row that takes the
// source and fills the target's column decides.
#pragma once

#include <cstdint>
#include <optional>

#include "seqlib/Image.h"

namespace imaging::detail {

using DepthTest = bool (*)(const ImageInfo& source);

inline bool AnyDepth(const ImageInfo&) {
    return true;
}
// `kBits` bits of storage; with kReals, one of these counts of significant bits.
template <std::uint32_t kBits, std::uint32_t... kReals>
bool Bits(const ImageInfo& source) {
    return source.bitDepth == kBits &&
           (sizeof...(kReals) == 0 || ((source.realBitDepth == kReals) || ...));
}
// 16-bit samples with 9 to 16 significant bits.
inline bool Deep16(const ImageInfo& source) {
    return source.bitDepth == 16 && source.realBitDepth > 8 && source.realBitDepth <= 16;
}

struct SourceKind {
    constexpr SourceKind(std::uint32_t only, DepthTest test = AnyDepth)
        : format(only), twin(only), depths(test) {}
    constexpr SourceKind(std::uint32_t grey, std::uint32_t bayer, DepthTest test = AnyDepth)
        : format(grey), twin(bayer), depths(test) {}

    bool Takes(const ImageInfo& source) const {
        return (source.imageFormat == format || source.imageFormat == twin) && depths(source);
    }

    std::uint32_t format, twin;
    DepthTest depths;
};

// The target's column (`column`) of the first row that takes the source and fills it.
template <class Row, class Call, std::size_t kRows>
std::optional<Call> FirstFilled(const Row (&rows)[kRows], std::optional<Call> Row::*column,
                                const ImageInfo& source) {
    for (const Row& row : rows) {
        if (row.*column && row.source.Takes(source)) return row.*column;
    }
    return std::nullopt;
}

}  // namespace imaging::detail
