#include "gpu/common/JpegStreamWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/CaseNames.h"
#include "tests/support/LibjpegOracle.h"

namespace gpu {
namespace {

using testing_support::PrintTo;

std::vector<std::uint8_t> Header(const JpegHeaderSettings& settings, std::int32_t quality,
                                 std::int32_t capacity = 1 << 20) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(capacity));
    JpegStreamCursor cursor{buffer.data(), 0, capacity};
    JpegWriteHeader(cursor, settings, QuantTables::ForQuality(quality));
    EXPECT_EQ(cursor.written + cursor.free, capacity);
    buffer.resize(static_cast<std::size_t>(cursor.written));
    return buffer;
}

// libjpeg-turbo's stream for a flat picture of the layout, configured like ours.
std::vector<std::uint8_t> LibjpegStream(JpegLayout layout, int width, int height, int quality,
                                        bool restart) {
    jpeg_test::LibjpegSettings settings;
    settings.width = width;
    settings.height = height;
    settings.components = layout == JpegLayout::Mono ? 1 : 3;
    settings.space = layout == JpegLayout::Mono ? JCS_GRAYSCALE : JCS_YCbCr;
    settings.quality = quality;
    settings.subsample422 = layout == JpegLayout::Yuv422;
    settings.restartInterval = restart ? RestartIntervalOf(layout) : 0;
    const std::vector<std::uint8_t> rows(std::size_t(width) * height * settings.components, 128);
    return jpeg_test::LibjpegCompress(settings, rows.data());
}

struct LayoutCase {
    const char* name;
    JpegLayout layout;
    bool restart;
    std::size_t headerBytes;
    std::size_t sofOffset;
};

class HeaderOracleTest : public testing::TestWithParam<LayoutCase> {};

// The whole header, DQT and DHT included, equals libjpeg-turbo's at every quality.
TEST_P(HeaderOracleTest, EqualsLibjpegTurboAtEveryQuality) {
    const LayoutCase& c = GetParam();
    for (const int quality : {-5, 0, 1, 10, 50, 75, 90, 100, 150}) {
        SCOPED_TRACE(quality);
        const JpegHeaderSettings settings{c.layout, 176, 144, c.restart};
        const std::vector<std::uint8_t> ours = Header(settings, quality);
        ASSERT_EQ(ours.size(), c.headerBytes);
        const std::vector<std::uint8_t> theirs =
            LibjpegStream(c.layout, 176, 144, quality, c.restart);
        ASSERT_GT(theirs.size(), ours.size());
        EXPECT_EQ(ours, std::vector<std::uint8_t>(theirs.begin(), theirs.begin() + ours.size()));
        EXPECT_EQ(ours[c.sofOffset], 0xFF);
        EXPECT_EQ(ours[c.sofOffset + 1], 0xC0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, HeaderOracleTest,
    testing::Values(LayoutCase{"Mono", JpegLayout::Mono, false, 378, 139},
                    LayoutCase{"MonoRestart", JpegLayout::Mono, true, 384, 139},
                    LayoutCase{"Yuv444", JpegLayout::Yuv444, false, 673, 208},
                    LayoutCase{"Yuv444Restart", JpegLayout::Yuv444, true, 679, 208},
                    LayoutCase{"Yuv422", JpegLayout::Yuv422, false, 673, 208},
                    LayoutCase{"Yuv422Restart", JpegLayout::Yuv422, true, 679, 208}),
    testing_support::CaseName());

TEST(JpegStreamWriterTest, SegmentsStandAtTheirOffsets) {
    const std::vector<std::uint8_t> mono = Header({JpegLayout::Mono, 300, 200}, 50);
    const std::vector<std::uint8_t> expectedStart = {
        0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00, 0x01, 0x02,
        0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x30, 'T'};
    EXPECT_EQ(std::vector<std::uint8_t>(mono.begin(), mono.begin() + 25), expectedStart);
    EXPECT_EQ(mono[69], 0x00);  // the comment's terminating zero
    // DQT 0 at 70 with K.1 in zig-zag order (16 11 12 14 ...).
    EXPECT_EQ(std::vector<std::uint8_t>(mono.begin() + 70, mono.begin() + 79),
              (std::vector<std::uint8_t>{0xFF, 0xDB, 0x00, 0x43, 0x00, 16, 11, 12, 14}));
    EXPECT_EQ(std::vector<std::uint8_t>(mono.begin() + 139, mono.begin() + 152),
              (std::vector<std::uint8_t>{0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 200, 0x01, 0x2C, 0x01,
                                         0x00, 0x11, 0x00}));
    EXPECT_EQ(
        std::vector<std::uint8_t>(mono.end() - 10, mono.end()),
        (std::vector<std::uint8_t>{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x3F, 0x00}));
    const std::vector<std::uint8_t> yuv422 = Header({JpegLayout::Yuv422, 320, 240, true}, 50);
    EXPECT_EQ(yuv422[139 + 4], 0x01);   // DQT 1
    EXPECT_EQ(yuv422[208 + 11], 0x21);  // component 0 sampled 2x1
    EXPECT_EQ(std::vector<std::uint8_t>(yuv422.begin() + 659, yuv422.begin() + 665),
              (std::vector<std::uint8_t>{0xFF, 0xDD, 0x00, 0x04, 0x00, 0x04}));
}

TEST(JpegStreamWriterTest, App1StandsAfterDriJustBeforeSos) {
    const std::uint8_t payload[] = {'E', 'x', 'i', 'f', 0xFF, 0x00};
    const std::vector<std::uint8_t> withApp1 =
        Header({JpegLayout::Yuv444, 256, 256, true, payload, 6}, 90);
    ASSERT_EQ(withApp1.size(), 679u + 4 + 6);
    EXPECT_EQ(std::vector<std::uint8_t>(withApp1.begin() + 659, withApp1.begin() + 675),
              (std::vector<std::uint8_t>{0xFF, 0xDD, 0x00, 0x04, 0x00, 0x08, 0xFF, 0xE1, 0x00, 0x08,
                                         'E', 'x', 'i', 'f', 0xFF, 0x00}));
    EXPECT_EQ(withApp1[675], 0xFF);
    EXPECT_EQ(withApp1[676], 0xDA);

    // No segment for a null pointer, a length of 0 or less, or one the length field cannot hold.
    const std::vector<std::uint8_t> plain = Header({JpegLayout::Yuv444, 256, 256}, 90);
    const std::vector<std::uint8_t> large(kMaxApp1Length + 1, 0x55);
    struct Case {
        const std::uint8_t* data;
        std::int32_t length;
    };
    for (const Case& c : {Case{nullptr, 6}, Case{payload, 0}, Case{payload, -4},
                          Case{large.data(), kMaxApp1Length + 1}}) {
        EXPECT_EQ(Header({JpegLayout::Yuv444, 256, 256, false, c.data, c.length}, 90), plain)
            << c.length;
    }
    const std::vector<std::uint8_t> longest =
        Header({JpegLayout::Mono, 256, 256, false, large.data(), kMaxApp1Length}, 90);
    ASSERT_EQ(longest.size(), 378u + 4 + kMaxApp1Length);
    EXPECT_EQ(longest[370], 0xFF);
    EXPECT_EQ(longest[371], 0xFF);  // length 65535
    EXPECT_FALSE(App1LengthAccepted(-1));
    EXPECT_TRUE(App1LengthAccepted(0));
    EXPECT_TRUE(App1LengthAccepted(kMaxApp1Length));
    EXPECT_FALSE(App1LengthAccepted(kMaxApp1Length + 1));
}

TEST(JpegStreamWriterTest, CursorStopsAtItsCapacity) {
    const JpegHeaderSettings settings{JpegLayout::Yuv444, 256, 256};
    const std::vector<std::uint8_t> full = Header(settings, 75);
    std::vector<std::uint8_t> buffer(120, 0xAA);
    JpegStreamCursor cursor{buffer.data(), 0, 100};
    JpegWriteHeader(cursor, settings, QuantTables::ForQuality(75));
    EXPECT_EQ(cursor.written, 100);  // inside DQT 0, which starts at 70
    EXPECT_EQ(cursor.free, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 100),
              std::vector<std::uint8_t>(full.begin(), full.begin() + 100));
    JpegWriteEoi(cursor);
    JpegPutWord(cursor, 0x1234);
    EXPECT_EQ(cursor.written, 100);
    EXPECT_EQ(cursor.position, buffer.data() + 100);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 100, buffer.end()),
              std::vector<std::uint8_t>(20, 0xAA));
}

}  // namespace
}  // namespace gpu
