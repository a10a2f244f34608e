#include "imaging/detail/LutDispatch.h"

#include "seqlib/Codes.h"

namespace imaging::detail {

namespace {

using C1 = CIpp1DLookupConverter;
using C3 = CIpp3DLookupConverter;
using J = LutJob;

// A call that both converters make (F takes either converter).
template <class F>
LutCall Both(F, unsigned bitsPerPixel, Planes planes = Planes::kOne) {
    return {[](C1& c, const J& j) { return F{}(c, j); },
            [](C3& c, const J& j) { return F{}(c, j); }, bitsPerPixel, planes};
}
// A call of the 1D converter only.
template <class F>
LutCall OneD(F, unsigned bitsPerPixel) {
    return {[](C1& c, const J& j) { return F{}(c, j); }, nullptr, bitsPerPixel, Planes::kOne};
}
// A call whose plane order differs between the two converters.
template <class F1, class F3>
LutCall Split(F1, F3, Planes planes) {
    return {[](C1& c, const J& j) { return F1{}(c, j); },
            [](C3& c, const J& j) { return F3{}(c, j); }, 0, planes};
}

const std::uint8_t* P(const J& j, int plane) {
    return j.planes[plane];
}

// The four calls of a grey layout, one per target.
struct GreyCalls {
    std::optional<LutCall> bgr24, bgrx, mono16, mono8;
    std::optional<LutCall> For(LutTarget t) const {
        switch (t) {
            case LutTarget::kBGR24:
                return bgr24;
            case LutTarget::kBGRx:
                return bgrx;
            case LutTarget::kMono16:
                return mono16;
            case LutTarget::kMono8:
                return mono8;
            case LutTarget::kBGR48:
                break;
        }
        return std::nullopt;
    }
};

const LutCall kMono8ToBGR = OneD(
    [](C1& c, const J& j) { return c.Mono8ToBGR(j.width, j.height, P(j, 0), j.dst, j.flip); }, 8);
const LutCall kMono8ToBGRx = OneD(
    [](C1& c, const J& j) { return c.Mono8ToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip); }, 8);
const LutCall kMono16ToMono16 = OneD(
    [](C1& c, const J& j) {
        return c.Mono16ToMono16(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
    },
    16);

GreyCalls Mono8Calls() {
    return {
        kMono8ToBGR, kMono8ToBGRx, kMono16ToMono16,
        OneD([](C1& c,
                const J& j) { return c.Mono8ToMono8(j.width, j.height, P(j, 0), j.dst, j.flip); },
             8)};
}

GreyCalls Mono16Calls() {
    return {OneD(
                [](C1& c, const J& j) {
                    return c.Mono16ToBGR(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                },
                16),
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16ToBGRx(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                },
                16),
            kMono16ToMono16,
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16ToMono8(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                },
                16)};
}

GreyCalls Mono16MsbCalls(const ImageInfo& in, bool bigEndian) {
    const bool eight = in.realBitDepth == 8 && in.bitDepth == 8;
    if (bigEndian) {
        return {OneD(
                    [](C1& c, const J& j) {
                        return c.Mono16MSBSwapToBGR24(j.width, j.height, j.real, P(j, 0), j.dst,
                                                      j.flip);
                    },
                    16),
                OneD(
                    [](C1& c, const J& j) {
                        return c.Mono16MSBSwapToBGRx(j.width, j.height, j.depth, P(j, 0), j.dst,
                                                     j.flip);
                    },
                    16),
                OneD(
                    [](C1& c, const J& j) {
                        return c.Mono16MSBSwapToMono16(j.width, j.height, j.real, P(j, 0), j.dst,
                                                       j.flip);
                    },
                    16),
                OneD(
                    [](C1& c, const J& j) {
                        return c.Mono16MSBSwapToMono8(j.width, j.height, j.real, P(j, 0), j.dst,
                                                      j.flip);
                    },
                    16)};
    }
    const LutCall toBgr24 = OneD(
        [](C1& c, const J& j) {
            return c.Mono16MSBToBGR24(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
        },
        16);
    const LutCall toBgrx = OneD(
        [](C1& c, const J& j) {
            return c.Mono16MSBToBGRx(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
        },
        16);
    const bool bayer = in.imageFormat == kFormatMonoBayerLE;
    return {bayer && in.bitDepth == 8 ? kMono8ToBGR : toBgr24, eight ? kMono8ToBGRx : toBgrx,
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16MSBToMono16(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                },
                16),
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16MSBToMono8(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                },
                16)};
}

GreyCalls BitPackedCalls(const ImageInfo& in) {
    const bool eight = in.realBitDepth == 8 && in.bitDepth == 8;
    return {eight ? kMono8ToBGR
                  : OneD(
                        [](C1& c, const J& j) {
                            return c.Mono16PixelPackedToBGR24(j.width, j.height, j.depth, j.real,
                                                              P(j, 0), j.dst, j.flip);
                        },
                        0),
            eight ? kMono8ToBGRx
                  : OneD(
                        [](C1& c, const J& j) {
                            return c.Mono16PixelPackedToBGRx(j.width, j.height, j.depth, j.real,
                                                             P(j, 0), j.dst, j.flip);
                        },
                        0),
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16PixelPackedToMono16(j.width, j.height, j.depth, j.real, P(j, 0),
                                                       j.dst, j.flip);
                },
                0),
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16PixelPackedToMono8(j.width, j.height, j.depth, j.real, P(j, 0),
                                                      j.dst, j.flip);
                },
                0)};
}

GreyCalls Packed8448Calls() {
    return {OneD(
                [](C1& c, const J& j) {
                    return c.Mono16PixelPacked8448ToBGR24(j.width, j.height, j.depth, j.real,
                                                          P(j, 0), j.dst, j.flip);
                },
                12),
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16PixelPacked8448ToBGRx(j.width, j.height, j.depth, j.real,
                                                         P(j, 0), j.dst, j.flip);
                },
                12),
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16PixelPacked8448ToMono16(j.width, j.height, j.depth, j.real,
                                                           P(j, 0), j.dst, j.flip);
                },
                12),
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16PixelPacked8448ToMono8(j.width, j.height, j.depth, j.real,
                                                          P(j, 0), j.dst, j.flip);
                },
                12)};
}

GreyCalls Packed8844Calls() {
    return {OneD(
                [](C1& c, const J& j) {
                    return c.Mono16PixelPacked8844ToBGR24(j.width, j.height, j.depth, j.real,
                                                          P(j, 0), j.dst, j.flip);
                },
                12),
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16PixelPacked8844ToBGRx(j.width, j.height, j.depth, j.real,
                                                         P(j, 0), j.dst, j.flip);
                },
                12),
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16PixelPacked8844ToMono16(j.width, j.height, j.depth, j.real,
                                                           P(j, 0), j.dst, j.flip);
                },
                12),
            OneD(
                [](C1& c, const J& j) {
                    return c.Mono16PixelPacked8844ToMono8(j.width, j.height, j.depth, j.real,
                                                          P(j, 0), j.dst, j.flip);
                },
                12)};
}

std::optional<LutCall> GreyCall(LutTarget target, const ImageInfo& in) {
    const bool eight = in.realBitDepth == 8 && in.bitDepth == 8;
    switch (in.imageFormat) {
        case kFormatMono:
        case kFormatMonoBayer:
            if (eight) return Mono8Calls().For(target);
            if (in.bitDepth == 16 && in.realBitDepth >= 9 && in.realBitDepth <= 16) {
                return Mono16Calls().For(target);
            }
            return std::nullopt;
        case kFormatMonoLE:
        case kFormatMonoBayerLE:
            return Mono16MsbCalls(in, false).For(target);
        case kFormatMonoBE:
            return Mono16MsbCalls(in, true).For(target);
        case kFormatMonoBayerBE:
            if (target == LutTarget::kBGR24) return std::nullopt;
            return Mono16MsbCalls(in, true).For(target);
        case kFormatMonoPixelPacked:
        case kFormatMonoBayerPixelPacked:
            return BitPackedCalls(in).For(target);
        case kFormatMonoPixelPacked8448:
        case kFormatMonoBayerPixelPacked8448:
            return Packed8448Calls().For(target);
        case kFormatMonoPixelPackedMsb:
        case kFormatMonoBayerPixelPackedMsb:
            return Packed8844Calls().For(target);
        default:
            return std::nullopt;
    }
}

// The two calls of a colour layout into BGR24 and BGRx, made by both converters.
template <class F24, class Fx>
std::optional<LutCall> ColourPair(LutTarget target, F24 toBgr24, Fx toBgrx, unsigned bits) {
    if (target == LutTarget::kBGR24) return Both(toBgr24, bits);
    if (target == LutTarget::kBGRx) return Both(toBgrx, bits);
    return std::nullopt;
}

std::optional<LutCall> ColourCall(LutTarget target, const ImageInfo& in) {
    const bool to24 = target == LutTarget::kBGR24, tox = target == LutTarget::kBGRx,
               to48 = target == LutTarget::kBGR48;
    switch (in.imageFormat) {
        case kFormatBgr10Packed:
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.BGR10PixelPackedToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.BGR10PixelPackedToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                30);
        case kFormatGvspBgr10PackedV1:
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.GVSPBGR10v1ToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.GVSPBGR10v1ToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                32);
        case kFormatGvspBgr10PackedV2:
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.GVSPBGR10v2ToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.GVSPBGR10v2ToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                32);
        case kFormatBgr:
            if (in.bitDepth == 24) {
                if (to24 && in.realBitDepth == 8) {
                    return Both(
                        [](auto& c, const J& j) {
                            return c.BGR24ToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                        },
                        24);
                }
                if (tox) {
                    return Both(
                        [](auto& c, const J& j) {
                            return c.BGR24ToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                        },
                        24);
                }
                return std::nullopt;
            }
            if (in.bitDepth != 48) return std::nullopt;
            if (to48) {
                return Both(
                    [](auto& c, const J& j) {
                        return c.BGR48ToBGR48(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                    },
                    48);
            }
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.BGR48ToBGR24(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.BGR48ToBGRx(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                },
                48);
        case kFormatBgrPlanar:
            if (in.bitDepth == 24) {
                if (to24) {
                    return Split(
                        [](C1& c, const J& j) {
                            return c.BGR24PToBGR24(j.width, j.height, P(j, 2), P(j, 0), P(j, 1),
                                                   j.dst, j.flip);
                        },
                        [](C3& c, const J& j) {
                            return c.BGR24PToBGR24(j.width, j.height, P(j, 0), P(j, 2), P(j, 1),
                                                   j.dst, j.flip);
                        },
                        Planes::kThree8);
                }
                if (tox && in.realBitDepth == 8) {
                    return Both(
                        [](auto& c, const J& j) {
                            return c.BGR24PToBGRx(j.width, j.height, P(j, 2), P(j, 1), P(j, 0),
                                                  j.dst, j.flip);
                        },
                        0, Planes::kThree8);
                }
                return std::nullopt;
            }
            if (in.bitDepth != 48) return std::nullopt;
            if (to24) {
                return Split(
                    [](C1& c, const J& j) {
                        return c.BGR48PToBGR24(j.width, j.height, j.real, P(j, 2), P(j, 1), P(j, 0),
                                               j.dst, j.flip);
                    },
                    [](C3& c, const J& j) {
                        return c.BGR48PToBGR24(j.width, j.height, j.real, P(j, 0), P(j, 1), P(j, 2),
                                               j.dst, j.flip);
                    },
                    Planes::kThree16);
            }
            if (tox && (in.realBitDepth == 10 || in.realBitDepth == 12 || in.realBitDepth == 14)) {
                return Both(
                    [](auto& c, const J& j) {
                        return c.BGR48PToBGRx(j.width, j.height, j.real, P(j, 2), P(j, 1), P(j, 0),
                                              j.dst, j.flip);
                    },
                    0, Planes::kThree16);
            }
            return std::nullopt;
        case kFormatRgb:
            if (in.bitDepth == 24) {
                return ColourPair(
                    target,
                    [](auto& c, const J& j) {
                        return c.RGB24ToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                    },
                    [](auto& c, const J& j) {
                        return c.RGB24ToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                    },
                    24);
            }
            if (in.bitDepth != 48) return std::nullopt;
            if (to48) {
                return Both(
                    [](auto& c, const J& j) {
                        return c.RGB48ToBGR48(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                    },
                    48);
            }
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.RGB48ToBGR24(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.RGB48ToBGRx(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                },
                48);
        case kFormatBgrx:
            if (in.bitDepth == 32 && in.realBitDepth == 8) {
                return ColourPair(
                    target,
                    [](auto& c, const J& j) {
                        return c.BGRxToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                    },
                    [](auto& c, const J& j) {
                        return c.BGRxToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                    },
                    32);
            }
            if (in.bitDepth <= 32) return std::nullopt;
            if (tox) {
                return Both(
                    [](auto& c, const J& j) {
                        return c.BGR64ToBGRx(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                    },
                    64);
            }
            if (to48 && in.bitDepth == 64) {
                return Both(
                    [](auto& c, const J& j) {
                        return c.BGR64ToBGR48(j.width, j.height, j.real, P(j, 0), j.dst, j.flip);
                    },
                    64);
            }
            return std::nullopt;
        case kFormatYuv422:
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.YUV422ToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.YUV422ToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                16);
        case kFormatYuv422_10BitPacked:
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.YUV422_10BitPPToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.YUV422_10BitPPToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                20);
        case kFormatUvy422:
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.UVY422ToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.UVY422ToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                16);
        case kFormatUvy411:
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.UVY411ToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.UVY411ToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                12);
        case kFormatUvy444:
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.UVY444ToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.UVY444ToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                24);
        case kFormatBgr555:
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.BGR555PackedToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.BGR555PackedToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                16);
        case kFormatBgr565:
            return ColourPair(
                target,
                [](auto& c, const J& j) {
                    return c.BGR565PackedToBGR24(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                [](auto& c, const J& j) {
                    return c.BGR565PackedToBGRx(j.width, j.height, P(j, 0), j.dst, j.flip);
                },
                16);
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<LutCall> FindLutCall(LutTarget target, const ImageInfo& source) {
    if (auto call = GreyCall(target, source)) return call;
    if (auto call = ColourCall(target, source)) return call;
    // Mono16 takes every other layout of 16-bit samples as they are.
    if (target == LutTarget::kMono16) return kMono16ToMono16;
    return std::nullopt;
}

}  // namespace imaging::detail
