// The walk over a stream's marker segments to the start of its scan, and the APP1 segment the
// encoder puts in front of them.
#include "pixmorph/detail/JpegSegments.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace pixmorph::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs FindScanStart over short hand-made streams and checks the two offsets it returns, or that
// it returns nothing. The case table drives the first test. The second test sizes a buffer with
// App1SegmentBytes, fills it with WriteApp1Segment and then sends the same walk across the result,
// so the writer and the walk have to agree on how a segment's length is counted.
struct ScanCase {
    const char* name;
    Bytes stream;
    std::optional<ScanStart> expected;
};

// A segment's length counts its own two bytes but not the marker: with the scan marker at 8 and
// length 3, data is 8 + 2 + 3 = 13. It may equal the stream's size, as in the first case, but not
// exceed it.
const ScanCase kScanCases[] = {
    {"scan_right_after_soi", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}, ScanStart{2, 6}},
    {"segment_before_the_scan",
     {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xDA, 0x00, 0x03, 0x01, 0x77},
     ScanStart{8, 13}},
    {"scan_header_runs_one_byte_past_the_end", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x03}, std::nullopt},
    {"segment_length_below_its_own_field",
     {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xDA},
     std::nullopt},
    {"largest_length_past_the_end", {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0x00}, std::nullopt},
    {"entropy_bytes_where_a_marker_belongs", {0xFF, 0xD8, 0x12, 0xDA, 0x00, 0x02}, std::nullopt},
    {"cut_inside_a_marker", {0xFF, 0xD8, 0xFF, 0xDA, 0x00}, std::nullopt},
    {"soi_only", {0xFF, 0xD8}, std::nullopt},
    {"empty", {}, std::nullopt},
};

TEST(JpegSegmentsTest, FindsTheScanOnlyInsideTheStream) {
    for (const ScanCase& c : kScanCases) {
        const std::optional<ScanStart> found = FindScanStart(c.stream.data(), c.stream.size());
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
        if (!found) continue;
        EXPECT_EQ(found->marker, c.expected->marker) << c.name;
        EXPECT_EQ(found->data, c.expected->data) << c.name;
    }
}

TEST(JpegSegmentsTest, App1SegmentCarriesItsBigEndianLengthAndPayload) {
    const std::array<std::uint8_t, 3> payload{'E', 'x', 0};
    Bytes stream{0xFF, 0xD8};
    // The space has to exist before the write: 2 marker bytes, 2 length bytes and 3 payload bytes
    // make 7, while the length field holds 5.
    stream.resize(2 + App1SegmentBytes(payload.size()));
    WriteApp1Segment(stream.data() + 2, payload.data(), payload.size());
    EXPECT_EQ(stream, (Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x05, 'E', 'x', 0}));

    // The walk passes over the segment to a scan behind it.
    stream.insert(stream.end(), {0xFF, 0xDA, 0x00, 0x02});
    const std::optional<ScanStart> scan = FindScanStart(stream.data(), stream.size());
    ASSERT_TRUE(scan.has_value());
    EXPECT_EQ(scan->marker, 9u);
    // An empty payload gets no segment at all, not a bare marker and length.
    EXPECT_EQ(App1SegmentBytes(0), 0u);
}

}  // namespace
}  // namespace pixmorph::detail
