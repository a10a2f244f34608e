// The target layouts, the row order, refused arguments and the colour map.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "pixmorph/IppImageConverter.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"

namespace {

using testing_support::PrintTo;

using Bytes = std::vector<std::uint8_t>;
// An odd width leaves a tail after the last whole group of 4, 8 or 16 pixels in a row, and makes a
// row of 3-byte pixels 63 bytes long.
constexpr std::uint32_t kW = 21, kH = 4;

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Each byte is the
// low 8 bits of one generator draw.
Bytes RandomBytes(std::size_t n, unsigned seed = 9) {
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// 16-bit samples whose top bits may hold garbage above the 12 significant ones.
Bytes Samples12(std::size_t count) {
    // All 16 bits of a sample are random, so values run to 65535 while the conversions are told of
    // 12 bits. Samples above 4095 are what exercises the clamping.
    return RandomBytes(2 * count, 5);
}

// Low byte first, whatever the byte order of the host: bytes 0x34, 0x12 give 0x1234. The index
// counts samples, not bytes.
int Sample(const Bytes& b, std::size_t i) {
    return b[2 * i] | b[2 * i + 1] << 8;
}
// The inverse of Sample; each cast drops the bits that do not belong in its byte.
void Put16(Bytes& b, std::size_t i, int v) {
    b[2 * i] = static_cast<std::uint8_t>(v);
    b[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Keeps the top 8 of the significant bits and clamps what lies above them. With 12 bits, 4095 >> 4
// is 255, while 0xF123 >> 4 is 3858 and becomes 255 instead of wrapping to 0x12. With 8 bits
// nothing is shifted and only the clamp acts.
std::uint8_t To8(int v, int bits) {
    return static_cast<std::uint8_t>(std::min(v >> (bits - 8), 255));
}

// One conversion and its reference. Both functions get the same source: convert runs the code
// under test into a buffer of outBytes, and expected works out the same bytes with plain scalar
// code. std::function lets conversions with different parameter lists share one table.
struct PackCase {
    std::string name;
    Bytes source;
    std::size_t outBytes;
    std::function<bool(CIppImageConverter&, const Bytes&, std::uint8_t*)> convert;
    std::function<Bytes(const Bytes&)> expected;
};

// googletest calls this to describe a parameter; printing the name keeps the source bytes out of
// failure messages.
void PrintTo(const PackCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds the expected output pixel by pixel from the source.
template <class PixelBytes>
Bytes PerPixel(std::size_t bytesPerPixel, PixelBytes pixel) {
    // Pixels are packed without padding between rows and come out in source order, so this
    // reference fits unflipped output only.
    Bytes out(kW * kH * bytesPerPixel);
    for (std::size_t i = 0; i < kW * kH; ++i)
        pixel(i, out.data() + i * bytesPerPixel);
    return out;
}

std::vector<PackCase> PackCases() {
    using C = CIppImageConverter;
    // A constant expression, so the lambdas below can use it without capturing it.
    const std::size_t n = kW * kH;
    // The returned function outlives this call, so it holds copies of the pixel size and the
    // writer. The inner lambda may capture by reference because PerPixel finishes with it before
    // returning.
    const auto grey12 = [](std::size_t bytes, auto write) {
        return [=](const Bytes& s) {
            return PerPixel(bytes, [&](std::size_t i, std::uint8_t* o) { write(Sample(s, i), o); });
        };
    };
    // The same wrapper for sources of one byte a pixel, where the byte index is the pixel index.
    const auto grey8 = [](std::size_t bytes, auto write) {
        return [=](const Bytes& s) {
            return PerPixel(bytes, [&](std::size_t i, std::uint8_t* o) { write(s[i], o); });
        };
    };
    return {
        {"Mono16ToBGR", Samples12(n), 3 * n,
         [](C& c, const Bytes& s, auto d) { return c.Mono16ToBGR(kW, kH, 12, s.data(), d, false); },
         grey12(3, [](int v, std::uint8_t* o) { o[0] = o[1] = o[2] = To8(v, 12); })},
        {"Mono16ToBGRx", Samples12(n), 4 * n,
         [](C& c, const Bytes& s, auto d) {
             return c.Mono16ToBGRx(kW, kH, 12, s.data(), d, false);
         },
         grey12(4,
                [](int v, std::uint8_t* o) {
                    o[0] = o[1] = o[2] = To8(v, 12);
                    // The fourth byte has no source sample and must be written as 0xFF, not left
                    // as it was.
                    o[3] = 0xFF;
                })},
        {"Mono16ToMono8", Samples12(n), n,
         [](C& c, const Bytes& s, auto d) {
             return c.Mono16ToMono8(kW, kH, 12, s.data(), d, false);
         },
         grey12(1, [](int v, std::uint8_t* o) { o[0] = To8(v, 12); })},
        {"Mono16ToMono16", Samples12(n), 2 * n,
         [](C& c, const Bytes& s, auto d) {
             return c.Mono16ToMono16(kW, kH, 12, s.data(), d, false);
         },
         grey12(2,
                [](int v, std::uint8_t* o) {
                    // Equal source and target layouts make this a plain copy: the bits above the
                    // 12 significant ones are expected to come through, neither masked nor
                    // clamped.
                    o[0] = static_cast<std::uint8_t>(v);
                    o[1] = static_cast<std::uint8_t>(v >> 8);
                })},
        {"Mono16ToMono16MSB", Samples12(n), 2 * n,
         [](C& c, const Bytes& s, auto d) {
             return c.Mono16ToMono16MSB(kW, kH, 12, s.data(), d, false);
         },
         grey12(2,
                [](int v, std::uint8_t* o) {
                    // The sample moves up 4 bits so that its 12 significant bits end at bit 15,
                    // and the garbage above them falls off. 0xF123 gives bytes 0x30, 0x12, which
                    // is 0x1230.
                    o[0] = static_cast<std::uint8_t>(v << 4);
                    o[1] = static_cast<std::uint8_t>(v >> 4);
                })},
        {"Mono16With8BitsToMono8", Samples12(n), n,
         [](C& c, const Bytes& s, auto d) {
             // With 8 significant bits there is no shift, so this case tests the clamp alone:
             // 0x0034 stays 0x34 and 0x0134 becomes 255.
             return c.Mono16ToMono8(kW, kH, 8, s.data(), d, false);
         },
         grey12(1, [](int v, std::uint8_t* o) { o[0] = To8(v, 8); })},
        {"Mono8ToBGR", RandomBytes(n), 3 * n,
         [](C& c, const Bytes& s, auto d) { return c.Mono8ToBGR(kW, kH, s.data(), d, false); },
         grey8(3,
               [](int v, std::uint8_t* o) { o[0] = o[1] = o[2] = static_cast<std::uint8_t>(v); })},
        {"Mono8ToMono16MSB", RandomBytes(n), 2 * n,
         [](C& c, const Bytes& s, auto d) {
             return c.Mono8ToMono16MSB(kW, kH, s.data(), d, false);
         },
         grey8(2,
               [](int v, std::uint8_t* o) {
                   // The grey goes into the high byte over a zero low byte, so 200 becomes 200 *
                   // 256 = 51200.
                   o[0] = 0;
                   o[1] = static_cast<std::uint8_t>(v);
               })},
        {"BGR48ToBGRx", Samples12(3 * n), 4 * n,
         [](C& c, const Bytes& s, auto d) { return c.BGR48ToBGRx(kW, kH, 12, s.data(), d, false); },
         [](const Bytes& s) {
             return PerPixel(4, [&](std::size_t i, std::uint8_t* o) {
                 // Samples are interleaved, three to a pixel, so channel k of pixel i is sample 3
                 // * i + k; the channel order does not change.
                 for (int k = 0; k < 3; ++k)
                     o[k] = To8(Sample(s, 3 * i + k), 12);
                 o[3] = 0xFF;
             });
         }},
        {"BGR48ToBGR24", Samples12(3 * n), 3 * n,
         [](C& c, const Bytes& s, auto d) {
             return c.BGR48ToBGR24(kW, kH, 12, s.data(), d, false);
         },
         [](const Bytes& s) {
             return PerPixel(3, [&](std::size_t i, std::uint8_t* o) {
                 for (int k = 0; k < 3; ++k)
                     o[k] = To8(Sample(s, 3 * i + k), 12);
             });
         }},
        {"BGR24ToRGB24", RandomBytes(3 * n), 3 * n,
         [](C& c, const Bytes& s, auto d) { return c.BGR24ToRGB24(kW, kH, s.data(), d, false); },
         [](const Bytes& s) {
             return PerPixel(3, [&](std::size_t i, std::uint8_t* o) {
                 // Reads the three source bytes backwards, which swaps the outer channels and
                 // leaves the middle one.
                 for (int k = 0; k < 3; ++k)
                     o[k] = s[3 * i + 2 - k];
             });
         }},
        {"BGR24ToBGR48", RandomBytes(3 * n), 6 * n,
         [](C& c, const Bytes& s, auto d) { return c.BGR24ToBGR48(kW, kH, s.data(), d, false); },
         [](const Bytes& s) {
             Bytes out(6 * n);
             // Runs over samples, not pixels. Values are widened without scaling: 200 stays 200
             // with a zero high byte.
             for (std::size_t i = 0; i < 3 * n; ++i)
                 Put16(out, i, s[i]);
             return out;
         }},
    };
}

class TargetPacker : public testing::TestWithParam<PackCase> {};

TEST_P(TargetPacker, WritesTheTargetLayout) {
    const PackCase& c = GetParam();
    // The filler is not zero because some targets contain zero bytes, such as the low bytes of
    // Mono8ToMono16MSB; a skipped write there would pass unseen in a cleared buffer.
    Bytes out(c.outBytes, 0xAB);
    CIppImageConverter converter;
    ASSERT_TRUE(c.convert(converter, c.source, out.data()));
    EXPECT_EQ(out, c.expected(c.source));
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetPacker, testing::ValuesIn(PackCases()),
                         testing_support::CaseName());

// Flipping reverses the rows on each of the three row paths: a source row handed out in place,
// one unpacked into a row buffer, and one written straight into the destination.
TEST(RowOrder, FlipReversesTheRows) {
    using C = CIppImageConverter;
    const Bytes source = RandomBytes(4 * kW * kH);
    // Each entry pairs the output bytes of a pixel with its conversion. The lambdas refer to the
    // source above, which must outlive them.
    const std::vector<std::pair<std::size_t, std::function<bool(C&, std::uint8_t*, bool)>>> paths =
        {
            {4, [&](C& c, auto d, bool f) { return c.Mono8ToBGRx(kW, kH, source.data(), d, f); }},
            {2, [&](C& c, auto d,
                    bool f) { return c.Mono16MSBToMono16(kW, kH, 12, source.data(), d, f); }},
            {4, [&](C& c, auto d, bool f) { return c.YUV422ToBGRx(kW, kH, source.data(), d, f); }},
        };
    for (const auto& [pixelBytes, convert] : paths) {
        C converter;
        const std::size_t rowBytes = pixelBytes * kW;
        Bytes upright(rowBytes * kH), flipped(rowBytes * kH);
        ASSERT_TRUE(convert(converter, upright.data(), false));
        ASSERT_TRUE(convert(converter, flipped.data(), true));
        // Compares the two outputs with each other, not with reference pixels: upright row 0 must
        // be flipped row 3, and row 1 must be row 2.
        for (std::size_t r = 0; r < kH; ++r) {
            EXPECT_TRUE(std::equal(upright.begin() + r * rowBytes,
                                   upright.begin() + (r + 1) * rowBytes,
                                   flipped.begin() + (kH - 1 - r) * rowBytes));
        }
    }
}

TEST(RefusedArguments, WriteNothing) {
    using C = CIppImageConverter;
    // The 16-byte alignment makes source + 1 certain to be odd, and keeps the other cases from
    // being refused for misalignment instead of the argument they name.
    alignas(16) std::uint8_t source[64] = {};
    const std::vector<std::pair<const char*, std::function<bool(C&, std::uint8_t*)>>> refused = {
        {"null source", [](C& c, auto d) { return c.Mono8ToBGRx(2, 2, nullptr, d, false); }},
        {"null destination",
         [&](C& c, auto) { return c.Mono8ToBGRx(2, 2, source, nullptr, false); }},
        {"no significant bits",
         [&](C& c, auto d) { return c.Mono16ToBGRx(2, 2, 0, source, d, false); }},
        {"17 significant bits",
         [&](C& c, auto d) { return c.Mono16ToBGRx(2, 2, 17, source, d, false); }},
        {"misaligned 16-bit source",
         [&](C& c, auto d) { return c.Mono16ToBGRx(2, 2, 12, source + 1, d, false); }},
        {"misaligned 16-bit destination",
         [&](C& c, auto d) { return c.Mono8ToMono16MSB(2, 2, source, d + 1, false); }},
        {"packed depth 0",
         [&](C& c, auto d) { return c.Mono16PixelPackedToBGRx(2, 2, 0, 0, source, d, false); }},
        {"more bits than the depth",
         [&](C& c, auto d) { return c.Mono16PixelPackedToBGRx(2, 2, 10, 12, source, d, false); }},
        {"8448 not 12 bits deep",
         [&](C& c, auto d) {
             // The two bit counts agree with each other, so the refusal must come from the
             // layout's own demand for 12.
             return c.Mono16PixelPacked8448ToBGRx(2, 2, 10, 10, source, d, false);
         }},
        {"negative planar depth",
         [&](C& c, auto d) { return c.BGR48PToBGR24(2, 2, -1, source, source, source, d, false); }},
    };
    for (const auto& [what, convert] : refused) {
        C converter;
        alignas(16) std::uint8_t out[64];
        // Checking the filler afterwards shows that arguments are judged before the first byte is
        // written, not partway through the image.
        std::fill(std::begin(out), std::end(out), 0xAB);
        EXPECT_FALSE(convert(converter, out)) << what;
        EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](auto b) { return b == 0xAB; }))
            << what;
    }
}

// googletest builds a new fixture for each test, so no table or enabled flag carries over from one
// test to the next.
class ColorMapTest : public testing::Test {
  protected:
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = (dir_.Path() / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a converter opens it.
        std::ofstream(path) << text;
        return path;
    }
    std::string InvertedLut() {
        std::string text;
        // Line v holds the output for input v, so 10 maps to 245 and 200 to 55.
        for (int v = 0; v < 256; ++v)
            text += std::to_string(255 - v) + "\n";
        return WriteFile("inverted.lut", text);
    }
    Bytes ToBgrx(const Bytes& grey) {
        Bytes out(4 * grey.size());
        // Treats the greys as an image one row high. EXPECT is used because ASSERT cannot return
        // from a function that has a result.
        EXPECT_TRUE(converter_.Mono8ToBGRx(static_cast<std::uint32_t>(grey.size()), 1, grey.data(),
                                           out.data(), false));
        return out;
    }

    testing_support::TempDir dir_;
    CIppImageConverter converter_;
};

TEST_F(ColorMapTest, LoadedTableAppliesOnlyWhileEnabled) {
    ASSERT_TRUE(converter_.LoadLUTFrom(InvertedLut().c_str()));
    // Loading alone changes nothing; the map takes effect with the call that enables it.
    EXPECT_EQ(ToBgrx({10, 200}), (Bytes{10, 10, 10, 0xFF, 200, 200, 200, 0xFF}));
    converter_.SetImageColorMap(true);
    EXPECT_TRUE(converter_.EnableImageColorMap());
    EXPECT_EQ(ToBgrx({10, 200}), (Bytes{245, 245, 245, 0xFF, 55, 55, 55, 0xFF}));
    // 16-bit targets are not mapped.
    const Bytes grey = {10, 200};
    Bytes msb(4);
    ASSERT_TRUE(converter_.Mono8ToMono16MSB(2, 1, grey.data(), msb.data(), false));
    EXPECT_EQ(msb, (Bytes{0, 10, 0, 200}));
    EXPECT_TRUE(converter_.LoadLUTPredfined(-1));  // no predefined table: the file stays
    EXPECT_EQ(ToBgrx({10}), (Bytes{245, 245, 245, 0xFF}));
    converter_.SetImageColorMap(false);
    EXPECT_EQ(ToBgrx({10}), (Bytes{10, 10, 10, 0xFF}));
}

TEST_F(ColorMapTest, ColourTableMapsEachChannelAndExportsBack) {
    std::string text;
    // Three columns give one table per channel. The check below shows their order to be blue,
    // green, red: blue 1 becomes 0, green 2 stays 2 and red 3 becomes 255.
    for (int v = 0; v < 256; ++v)
        text += "0 " + std::to_string(v) + " 255\n";
    ASSERT_TRUE(converter_.LoadLUTFrom(WriteFile("colour.lut", text).c_str()));
    converter_.SetImageColorMap(true);
    const Bytes bgr = {1, 2, 3};
    Bytes rgb(3);
    ASSERT_TRUE(converter_.BGR24ToRGB24(1, 1, bgr.data(), rgb.data(), false));
    EXPECT_EQ(rgb, (Bytes{255, 2, 0}));  // red 255, green kept, blue 0, in RGB order
    const std::string exported = (dir_.Path() / "out.lut").string();
    ASSERT_TRUE(converter_.ExportCurrentColorLUT(exported.c_str()));
    std::ifstream in(exported);
    const std::string back((std::istreambuf_iterator<char>(in)), {});
    // Compares the text exactly, so the export must use the same single spaces and closing newline
    // as the file that was loaded.
    EXPECT_EQ(back, text);
}

TEST_F(ColorMapTest, RefusesFilesThatAreNotTables) {
    // A good table is loaded and enabled first, so that the last check can tell a dropped table
    // from one that was never there.
    ASSERT_TRUE(converter_.LoadLUTFrom(InvertedLut().c_str()));
    converter_.SetImageColorMap(true);
    std::string threeLines = "0\n1\n2\n";
    std::string tooBig;
    for (int v = 0; v < 256; ++v)
        tooBig += "256\n";
    // Two values a line fit neither the grey form of one column nor the colour form of three.
    std::string twoColumns;
    for (int v = 0; v < 256; ++v)
        twoColumns += "1 2\n";
    for (const std::string& path :
         {WriteFile("three.lut", threeLines), WriteFile("big.lut", tooBig),
          WriteFile("two.lut", twoColumns), (dir_.Path() / "none").string()}) {
        EXPECT_FALSE(converter_.LoadLUTFrom(path.c_str())) << path;
    }
    EXPECT_FALSE(converter_.LoadLUTFrom(nullptr));
    EXPECT_EQ(ToBgrx({10}), (Bytes{10, 10, 10, 0xFF}));  // a refused file leaves none in use
}

TEST_F(ColorMapTest, PredefinedTablesByIndex) {
    const int count = converter_.Get1DPreDefinedLUTCount();
    ASSERT_GT(count, 0);
    int inverse = -1;
    // Searches by name, so the test does not depend on where the table stands in the list.
    for (int i = 0; i < count; ++i) {
        wchar_t name[260];
        int length = 260;
        ASSERT_TRUE(converter_.Get1DPreDefinedLUT(i, name, length));
        if (std::wstring(name) == L"Inverse") inverse = i;
    }
    // Stops here if the name was not found: loading index -1 succeeds without choosing a table,
    // which would hide the cause.
    ASSERT_GE(inverse, 0);
    EXPECT_TRUE(converter_.LoadLUTPredfined(inverse));
    converter_.SetImageColorMap(true);
    EXPECT_EQ(ToBgrx({10}), (Bytes{245, 245, 245, 0xFF}));
    // The count is one past the last index. Unlike -1, which keeps the current table, this fails
    // and leaves none in use.
    EXPECT_FALSE(converter_.LoadLUTPredfined(count));
    EXPECT_EQ(ToBgrx({10}), (Bytes{10, 10, 10, 0xFF}));
}

TEST_F(ColorMapTest, CorrectionFollowsSlopeOffsetPower) {
    // The arrays run red, green, blue while the pixels run blue, green, red. Blue 128 therefore
    // takes the power of 2: (128 / 255)² * 255 is about 64. Red 200 takes the slope of 0.5 and
    // gives 100.
    double slope[3] = {0.5, 1, 1}, offset[3] = {0, 0, 0}, power[3] = {1, 1, 2};
    ASSERT_TRUE(converter_.SetASCColorMapParam(slope, offset, power));
    const Bytes bgr = {128, 128, 200};
    Bytes out(3);
    ASSERT_TRUE(converter_.BGR24ToBGR24(1, 1, bgr.data(), out.data(), false));
    EXPECT_EQ(out, bgr);  // not enabled yet
    converter_.SetASCColorMap(true);
    ASSERT_TRUE(converter_.BGR24ToBGR24(1, 1, bgr.data(), out.data(), false));
    // Blue squared, green kept, red halved.
    EXPECT_NEAR(out[0], 64, 1);
    EXPECT_EQ(out[1], 128);
    EXPECT_NEAR(out[2], 100, 1);
    double s[3], o[3], p[3];
    ASSERT_TRUE(converter_.GetASCColorMapParam(s, o, p));
    EXPECT_EQ(s[0], 0.5);
    EXPECT_EQ(p[2], 2);
}

}  // namespace
