// The dispatch tables: for each target, source format and depths, the imaging-library method
// that runs (its output compared with a direct call of that method on the same source), the
// destination's ImageInfo, the result and the error code.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "imaging/ImageConverter.h"
#include "seqlib/Codes.h"

namespace {

using Converter = CIppImageConverter;
using Call = std::function<bool(Converter&, const CQuorinImage&, std::uint8_t*)>;

// Checks, for each listed target and source format with its depths, what the converter returns,
// which error code it leaves, how it describes the destination and which pixels it writes. A case
// can hold a callable that makes the expected imaging-library call directly. The fixture fills a
// source with random bytes; the test runs the conversion, then the callable on the same source,
// and compares the two outputs byte for byte. The enumerators index kTargetNames and kTargets, so
// all three must keep the same order.
enum Target { kBGR24, kBGRx, kRGB24, kBGR48, kMono16, kMono16MSB, kMono8 };
constexpr const char* kTargetNames[] = {"BGR24",  "BGRx",      "RGB24", "BGR48",
                                        "Mono16", "Mono16MSB", "Mono8"};
// Eight pixels fill whole bytes in the packed formats (10 bytes a row at 10 bits, 12 at 12 bits),
// and both sides are even, so chroma planes can be halved both ways.
constexpr std::uint32_t kW = 8, kH = 4;
// Differs from 0, the code a recorded success leaves, so a conversion that keeps the old code can
// be told from one that resets it.
constexpr std::int32_t kEarlierCode = 47;  // recorded before each conversion
// A marker for the cases, not a code to compare with; the test puts kEarlierCode in its place.
constexpr std::int32_t kUnchanged = -1;

// Calls of each shape, as the converter makes them with the source's depths and planes (the
// planar formats' planes at the image's standard offsets).
const std::uint8_t* Plane(const CQuorinImage& s, int i) {
    const ImageInfo& info = *s.GetImageInfo();
    const std::uint8_t* p0 = s.GetImageData()->plane0;
    if (i == 0) return p0;
    // Three planes of equal size: 8 by 4 at 24 bits is 96 bytes, so plane 1 starts at 32 and plane
    // 2 at 64.
    if (info.imageFormat == kFormatBgrPlanar) return p0 + i * (info.imageSize / 3);
    // In a 4:2:0 frame the full-size plane takes 4/6 of the bytes and each chroma plane 1/6: of 48
    // bytes, plane 1 starts at 32 and plane 2 at 40.
    return p0 + 4 * info.imageSize / 6 + (i - 1) * (info.imageSize / 6);
}
// Wraps a method that takes the size, one source pointer and the output. The method pointer is
// captured by value because the callable outlives this function. The closing false matches the one
// RunConversion gives the converter, so that both outputs are comparable.
template <class M>
Call Plain(M m) {
    return [m](Converter& c, const CQuorinImage& s, std::uint8_t* d) {
        return (c.*m)(kW, kH, Plane(s, 0), d, false);
    };
}
// For methods that also take the count of significant bits, read from the source when the call is
// made.
template <class M>
Call Real(M m) {
    return [m](Converter& c, const CQuorinImage& s, std::uint8_t* d) {
        return (c.*m)(kW, kH, s.GetImageInfo()->realBitDepth, Plane(s, 0), d, false);
    };
}
// For the packed methods, which take both the stored and the significant bits, in that order.
template <class M>
Call DepthReal(M m) {
    return [m](Converter& c, const CQuorinImage& s, std::uint8_t* d) {
        const ImageInfo& i = *s.GetImageInfo();
        return (c.*m)(kW, kH, i.bitDepth, i.realBitDepth, Plane(s, 0), d, false);
    };
}
// The indices give the order in which the method gets the planes: 0, 2, 1 hands over the third
// plane before the second, and 2, 1, 0 hands them over backwards.
template <class M>
Call Planes(M m, int a, int b, int e) {
    return [=](Converter& c, const CQuorinImage& s, std::uint8_t* d) {
        return (c.*m)(kW, kH, Plane(s, a), Plane(s, b), Plane(s, e), d, false);
    };
}
// As Planes, with the significant bits ahead of the plane pointers.
template <class M>
Call PlanesReal(M m, int a, int b, int e) {
    return [=](Converter& c, const CQuorinImage& s, std::uint8_t* d) {
        return (c.*m)(kW, kH, s.GetImageInfo()->realBitDepth, Plane(s, a), Plane(s, b), Plane(s, e),
                      d, false);
    };
}

// One expectation: the source to build, the library call whose output must be matched, and the
// result and error code the converter must leave.
struct Case {
    Target target;
    std::uint32_t format, depth, real;
    Call method;  // null: no imaging-library call is expected
    bool result;
    std::int32_t code;  // kUnchanged: the earlier code stays
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failed case in place of
// the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << kTargetNames[c.target] << " of format " << c.format << ", depth " << c.depth << "/"
        << c.real;
}

// A conversion that succeeds and resets the error code to 0.
Case Ok(Target t, std::uint32_t f, std::uint32_t d, std::uint32_t r, Call m) {
    return {t, f, d, r, std::move(m), true, 0};
}
// A conversion that succeeds but leaves the earlier error code standing, so after it the return
// value tells the outcome and the code does not.
Case Passed(Target t, std::uint32_t f, std::uint32_t d, std::uint32_t r, Call m) {
    return {t, f, d, r, std::move(m), true, kUnchanged};
}
// A source that no table row takes: false and the unsupported-conversion code, with no pixels to
// compare.
Case NoRow(Target t, std::uint32_t f, std::uint32_t d, std::uint32_t r) {
    return {t, f, d, r, nullptr, false, kErrUnsupportedConversion};
}

// Neighbouring cases pin the depth tests: format 100 stored in 16 bits converts to BGR24 with 12
// significant bits but has no row with 8. Grey sources use the BGR methods for RGB24 too, since
// equal channels make their order irrelevant. The 48-bit BGR to RGB24 case is spelled out because
// it fits none of the helpers: it fails and yet keeps the earlier code.
std::vector<Case> Cases() {
    return {
        // 24-bit BGR
        Ok(kBGR24, 100, 8, 8, Plain(&Converter::Mono8ToBGR)),
        Ok(kBGR24, 100, 16, 12, Real(&Converter::Mono16ToBGR)),
        NoRow(kBGR24, 100, 16, 8),
        NoRow(kBGR24, 101, 12, 12),
        Ok(kBGR24, 4001, 16, 16, Real(&Converter::Mono16ToBGR)),
        Ok(kBGR24, 112, 8, 10, Plain(&Converter::Mono8ToBGR)),
        Passed(kBGR24, 113, 16, 10, Real(&Converter::Mono16MSBToBGR24)),
        Passed(kBGR24, 114, 16, 12, Real(&Converter::Mono16MSBSwapToBGR24)),
        Passed(kBGR24, 123, 30, 10, Plain(&Converter::BGR10PixelPackedToBGR24)),
        NoRow(kBGR24, 124, 30, 10),
        NoRow(kBGR24, 125, 30, 10),
        NoRow(kBGR24, 126, 30, 10),
        Ok(kBGR24, 131, 8, 8, Plain(&Converter::Mono8ToBGR)),
        Passed(kBGR24, 132, 10, 10, DepthReal(&Converter::Mono16PixelPackedToBGR24)),
        Passed(kBGR24, 133, 12, 12, DepthReal(&Converter::Mono16PixelPacked8448ToBGR24)),
        Passed(kBGR24, 135, 32, 10, Plain(&Converter::GVSPBGR10v1ToBGR24)),
        Passed(kBGR24, 136, 32, 10, Plain(&Converter::GVSPBGR10v2ToBGR24)),
        Passed(kBGR24, 138, 12, 12, DepthReal(&Converter::Mono16PixelPacked8844ToBGR24)),
        Ok(kBGR24, 200, 24, 8, Plain(&Converter::BGR24ToBGR24)),
        Ok(kBGR24, 200, 48, 12, Real(&Converter::BGR48ToBGR24)),
        NoRow(kBGR24, 200, 32, 8),
        Ok(kBGR24, 300, 24, 8, Planes(&Converter::BGR24PToBGR24, 0, 1, 2)),
        Ok(kBGR24, 300, 48, 16, PlanesReal(&Converter::BGR48PToBGR24, 0, 1, 2)),
        Ok(kBGR24, 400, 24, 8, Plain(&Converter::RGB24ToBGR24)),
        Ok(kBGR24, 400, 48, 12, Real(&Converter::RGB48ToBGR24)),
        Ok(kBGR24, 500, 32, 8, Plain(&Converter::BGRxToBGR24)),
        Ok(kBGR24, 500, 64, 16, Real(&Converter::BGR64ToBGR24)),
        Ok(kBGR24, 600, 16, 8, Plain(&Converter::YUV422ToBGR24)),
        NoRow(kBGR24, 610, 20, 10),
        Ok(kBGR24, 620, 20, 10, Plain(&Converter::YUV422_10BitPPToBGR24)),
        Ok(kBGR24, 630, 12, 8, Planes(&Converter::YUV420PlanarToBGR24, 0, 2, 1)),
        Ok(kBGR24, 700, 16, 8, Plain(&Converter::UVY422ToBGR24)),
        Ok(kBGR24, 800, 12, 8, Plain(&Converter::UVY411ToBGR24)),
        Ok(kBGR24, 900, 24, 8, Plain(&Converter::UVY444ToBGR24)),
        Passed(kBGR24, 905, 16, 8, Plain(&Converter::BGR555PackedToBGR24)),
        Passed(kBGR24, 906, 16, 8, Plain(&Converter::BGR565PackedToBGR24)),
        NoRow(kBGR24, 910, 16, 12),
        NoRow(kBGR24, 1005, 10, 10),
        Passed(kBGR24, 1009, 12, 10, Plain(&Converter::MonoGVSP_PIX_10BitPackedToBGR24)),
        NoRow(kBGR24, 1008, 24, 8),
        NoRow(kBGR24, 1013, 10, 10),
        NoRow(kBGR24, 1017, 8, 8),
        NoRow(kBGR24, 7, 8, 8),
        // 32-bit BGRx
        Ok(kBGRx, 101, 8, 8, Plain(&Converter::Mono8ToBGRx)),
        Ok(kBGRx, 4000, 16, 14, Real(&Converter::Mono16ToBGRx)),
        Passed(kBGRx, 112, 8, 10, Real(&Converter::Mono16MSBToBGRx)),
        Ok(kBGRx, 113, 8, 8, Plain(&Converter::Mono8ToBGRx)),
        Passed(kBGRx, 115, 16, 12, Real(&Converter::Mono16MSBSwapToBGRx)),
        Passed(kBGRx, 123, 30, 10, Plain(&Converter::BGR10PixelPackedToBGRx)),
        Passed(kBGRx, 131, 12, 12, DepthReal(&Converter::Mono16PixelPackedToBGRx)),
        Passed(kBGRx, 134, 12, 12, DepthReal(&Converter::Mono16PixelPacked8448ToBGRx)),
        Passed(kBGRx, 137, 12, 12, DepthReal(&Converter::Mono16PixelPacked8844ToBGRx)),
        Ok(kBGRx, 200, 24, 10, Plain(&Converter::BGR24ToBGRx)),
        Ok(kBGRx, 200, 48, 12, Real(&Converter::BGR48ToBGRx)),
        Ok(kBGRx, 300, 24, 8, Planes(&Converter::BGR24PToBGRx, 2, 1, 0)),
        Ok(kBGRx, 300, 48, 10, Planes(&Converter::BGR30PToBGRx, 2, 1, 0)),
        Ok(kBGRx, 300, 48, 12, Planes(&Converter::BGR36PToBGRx, 2, 1, 0)),
        Ok(kBGRx, 300, 48, 14, PlanesReal(&Converter::BGR42PToBGRx, 2, 1, 0)),
        NoRow(kBGRx, 300, 48, 16),
        Ok(kBGRx, 400, 24, 8, Real(&Converter::RGB24ToBGRx)),
        Ok(kBGRx, 400, 48, 16, Real(&Converter::RGB48ToBGRx)),
        Ok(kBGRx, 500, 32, 8, Plain(&Converter::BGRxToBGRx)),
        Ok(kBGRx, 500, 64, 12, Real(&Converter::BGR64ToBGRx)),
        Ok(kBGRx, 600, 16, 8, Plain(&Converter::YUV422ToBGRx)),
        Ok(kBGRx, 620, 20, 10, Plain(&Converter::YUV422_10BitPPToBGRx)),
        Ok(kBGRx, 630, 12, 8, Planes(&Converter::YUV420PlanarToBGRx, 0, 2, 1)),
        Ok(kBGRx, 700, 16, 8, Plain(&Converter::UVY422ToBGRx)),
        Ok(kBGRx, 800, 12, 8, Plain(&Converter::UVY411ToBGRx)),
        Ok(kBGRx, 900, 24, 8, Plain(&Converter::UVY444ToBGRx)),
        Passed(kBGRx, 905, 16, 8, Plain(&Converter::BGR555PackedToBGRx)),
        Passed(kBGRx, 906, 16, 8, Plain(&Converter::BGR565PackedToBGRx)),
        Passed(kBGRx, 1006, 12, 10, Plain(&Converter::MonoGVSP_PIX_10BitPackedToBGRx)),
        NoRow(kBGRx, 920, 16, 12),
        NoRow(kBGRx, 1016, 16, 12),
        // 24-bit RGB
        Ok(kRGB24, 100, 8, 8, Plain(&Converter::Mono8ToBGR)),
        Ok(kRGB24, 100, 16, 12, Real(&Converter::Mono16ToBGR)),
        Passed(kRGB24, 200, 24, 8, Plain(&Converter::BGR24ToRGB24)),
        {kRGB24, 200, 48, 16, nullptr, false, kUnchanged},
        Passed(kRGB24, 600, 16, 8, Plain(&Converter::YUV422ToRGB24)),
        Passed(kRGB24, 700, 16, 8, Plain(&Converter::UVY422ToRGB24)),
        Passed(kRGB24, 800, 12, 8, Plain(&Converter::UVY411ToRGB24)),
        Passed(kRGB24, 900, 24, 8, Plain(&Converter::UVY444ToRGB24)),
        Passed(kRGB24, 905, 16, 8, Plain(&Converter::BGR555PackedToRGB24)),
        Passed(kRGB24, 906, 16, 8, Plain(&Converter::BGR565PackedToRGB24)),
        NoRow(kRGB24, 400, 24, 8),
        NoRow(kRGB24, 112, 16, 12),
        // 48-bit BGR
        Passed(kBGR48, 123, 30, 10, Plain(&Converter::BGR10PixelPackedToBGR48)),
        Passed(kBGR48, 136, 32, 10, Plain(&Converter::GVSPBGR10v2ToBGR48)),
        NoRow(kBGR48, 135, 32, 10),
        Passed(kBGR48, 200, 24, 8, Plain(&Converter::BGR24ToBGR48)),
        Ok(kBGR48, 200, 48, 12, Real(&Converter::BGR48ToBGR48)),
        Passed(kBGR48, 400, 48, 12, Real(&Converter::RGB48ToBGR48)),
        NoRow(kBGR48, 400, 24, 8),
        Passed(kBGR48, 500, 64, 12, Real(&Converter::BGR64ToBGR48)),
        Ok(kBGR48, 620, 20, 10, Plain(&Converter::YUV422_10BitPPToBGR48)),
        NoRow(kBGR48, 100, 16, 12),
        // 16-bit mono
        Passed(kMono16, 100, 16, 12, Real(&Converter::Mono16ToMono16)),
        NoRow(kMono16, 100, 8, 8),
        Passed(kMono16, 4005, 16, 16, Real(&Converter::Mono16ToMono16)),
        Passed(kMono16, 112, 16, 12, Real(&Converter::Mono16MSBToMono16)),
        Passed(kMono16, 114, 16, 12, Real(&Converter::Mono16MSBSwapToMono16)),
        Passed(kMono16, 131, 10, 10, DepthReal(&Converter::Mono16PixelPackedToMono16)),
        Passed(kMono16, 133, 12, 12, DepthReal(&Converter::Mono16PixelPacked8448ToMono16)),
        Passed(kMono16, 137, 12, 12, DepthReal(&Converter::Mono16PixelPacked8844ToMono16)),
        Passed(kMono16, 1009, 12, 10, Plain(&Converter::MonoGVSP_PIX_10BitPackedToMono16)),
        Passed(kMono16, 1003, 16, 10, Real(&Converter::Mono16ToMono16)),
        Passed(kMono16, 1008, 16, 16, Real(&Converter::Mono16ToMono16)),
        NoRow(kMono16, 200, 24, 8),
        NoRow(kMono16, 910, 16, 12),
        NoRow(kMono16, 1005, 16, 10),
        NoRow(kMono16, 1012, 16, 10),
        NoRow(kMono16, 1014, 16, 12),
        // 16-bit mono, high bits
        Passed(kMono16MSB, 100, 8, 8, Plain(&Converter::Mono8ToMono16MSB)),
        Passed(kMono16MSB, 101, 16, 12, Real(&Converter::Mono16ToMono16MSB)),
        NoRow(kMono16MSB, 100, 12, 12),
        Passed(kMono16MSB, 113, 16, 12, Plain(&Converter::Mono16MSBToMono16MSB)),
        Passed(kMono16MSB, 115, 16, 12, Plain(&Converter::Mono16MSBSwapToMono16MSB)),
        Passed(kMono16MSB, 132, 12, 12, DepthReal(&Converter::Mono16PixelPackedToMono16MSB)),
        Passed(kMono16MSB, 134, 12, 12, DepthReal(&Converter::Mono16PixelPacked8448ToMono16MSB)),
        Passed(kMono16MSB, 138, 12, 12, DepthReal(&Converter::Mono16PixelPacked8844ToMono16MSB)),
        Passed(kMono16MSB, 1006, 12, 10, Plain(&Converter::MonoGVSP_PIX_10BitPackedToMono16MSB)),
        NoRow(kMono16MSB, 4000, 16, 12),
        NoRow(kMono16MSB, 1003, 16, 12),
        // 8-bit mono
        Ok(kMono8, 100, 8, 8, Plain(&Converter::Mono8ToMono8)),
        Ok(kMono8, 4002, 16, 10, Real(&Converter::Mono16ToMono8)),
        NoRow(kMono8, 101, 16, 8),
        Ok(kMono8, 112, 16, 12, Real(&Converter::Mono16MSBToMono8)),
        Ok(kMono8, 115, 16, 12, Real(&Converter::Mono16MSBSwapToMono8)),
        Ok(kMono8, 131, 10, 10, DepthReal(&Converter::Mono16PixelPackedToMono8)),
        Ok(kMono8, 134, 12, 12, DepthReal(&Converter::Mono16PixelPacked8448ToMono8)),
        Ok(kMono8, 137, 12, 12, DepthReal(&Converter::Mono16PixelPacked8844ToMono8)),
        Passed(kMono8, 1009, 12, 10, Plain(&Converter::MonoGVSP_PIX_10BitPackedToMono8)),
        NoRow(kMono8, 920, 16, 12),
        NoRow(kMono8, 1015, 16, 12),
        NoRow(kMono8, 200, 24, 8),
    };
}

struct TargetInfo {
    std::uint32_t bytesPerPixel, bitDepth, realBitDepth, format;  // real 0: the source's
};
// Indexed by Target. A 0 stands for the source's count: BGR48 made from a packed source with 10
// significant bits must report 10, whereas the high-bits mono target reports 16 even for a 12-bit
// source.
constexpr TargetInfo kTargets[] = {{3, 24, 8, 200}, {4, 32, 8, 500}, {3, 24, 8, 400},
                                   {6, 48, 0, 200}, {2, 16, 0, 100}, {2, 16, 16, 112},
                                   {1, 8, 8, 100}};

// Maps a Target to the converter's method. The BGRx method takes no third argument; the others get
// false, in step with the direct calls.
bool RunConversion(CQuorinImageConverter& converter, Target target, const CQuorinImage& source,
                   CQuorinImage& destination) {
    switch (target) {
        case kBGR24:
            return converter.ConvertToBGR24(source, destination, false);
        case kBGRx:
            return converter.ConvertToBGRx(source, destination);
        case kRGB24:
            return converter.ConvertToRGB24(source, destination, false);
        case kBGR48:
            return converter.ConvertToBGR48(source, destination, false);
        case kMono16:
            return converter.ConvertToMono16(source, destination, false);
        case kMono16MSB:
            return converter.ConvertToMono16MSB(source, destination, false);
        case kMono8:
            return converter.ConvertToMono8(source, destination, false);
    }
    // Reached only for a value that is none of the enumerators. Having no default lets the
    // compiler warn when a new target lacks its case.
    return false;
}

// Holds the source, destination and converter for one case; the two images are released explicitly
// in TearDown.
class ConverterDispatch : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        const Case& c = GetParam();
        // A fatal failure in SetUp keeps the test body from running, so the body can count on an
        // allocated source.
        ASSERT_TRUE(source_.Allocate(kW, kH, c.depth, c.real, c.format));
        // Seeding with the format makes the bytes repeat from run to run, so a failing case can be
        // reproduced.
        std::mt19937 random(c.format);
        const ImageInfo& info = *source_.GetImageInfo();
        for (std::size_t i = 0; i < info.imageSize; ++i) {
            source_.GetImageData()->plane0[i] = static_cast<std::uint8_t>(random());
        }
        source_.SetTimestamp(1234, 5, 6);
        converter_.SetErrorReporting(false, false, false);
    }
    void TearDown() override {
        source_.Release(true);
        destination_.Release(true);
    }

    CQuorinImage source_, destination_;
    CQuorinImageConverter converter_;
};

TEST_P(ConverterDispatch, TakesTheRowOfTheTable) {
    const Case& c = GetParam();
    const TargetInfo& t = kTargets[c.target];
    // Set right before the conversion, so the code read afterwards is either this one or one the
    // conversion recorded.
    converter_.SetError(kEarlierCode);
    EXPECT_EQ(RunConversion(converter_, c.target, source_, destination_), c.result);
    EXPECT_EQ(converter_.GetLastErrorCode(), c.code == kUnchanged ? kEarlierCode : c.code);

    // The destination is described and stamped whether or not a row took the source.
    const ImageInfo& out = *destination_.GetImageInfo();
    const std::uint32_t size = kW * kH * t.bytesPerPixel;
    // For BGR48 the size is 8 * 4 * 6 = 192 bytes, and its 0 for the significant bits is replaced
    // by the source's count.
    EXPECT_EQ(out, (ImageInfo{kW, kH, t.bitDepth, t.realBitDepth ? t.realBitDepth : c.real, size,
                              t.format}));
    EXPECT_EQ(destination_.GetImageData()->timestamp.seconds, 1234);
    // Ends the test if the buffer is too short, because the comparison below reads `size` bytes
    // from it.
    ASSERT_GE(destination_.BufferCapacity(), size);

    if (c.method) {
        std::vector<std::uint8_t> expected(size);
        // A separate library object, so the expected bytes do not depend on any state of the
        // converter being tested.
        Converter direct;
        // If the direct call failed, `expected` might hold no more than the zeros it was created
        // with, and comparing would mean nothing.
        ASSERT_TRUE(c.method(direct, source_, expected.data()));
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.end(), destination_.GetImageData()->plane0))
            << "the output differs from the expected method's";
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, ConverterDispatch, testing::ValuesIn(Cases()),
                         [](const auto& info) {
                             const Case& c = info.param;
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and rejects duplicates, so two cases with the same target, format
                             // and depths would clash.
                             return std::string(kTargetNames[c.target]) + "_" +
                                    std::to_string(c.format) + "_" + std::to_string(c.depth) + "_" +
                                    std::to_string(c.real);
                         });

}  // namespace
