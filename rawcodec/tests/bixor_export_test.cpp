/*
 * Tests the exported compress and decompress functions on whole streams. Some cases compare the
 * bytes with streams built by hand or with stored digests, others go through both directions and
 * compare pixels. Two tables alter one valid input per row to pin the result code and, where two
 * things are wrong, the order of the checks. One test calls the predictor classes directly, to
 * compute what a changed mode word must give. 0xEE in an output buffer marks bytes that no call
 * has written.
 */
#include "rawcodec/Bixor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "rawcodec/detail/Predictor.h"
#include "rawcodec/tests/frames.h"

namespace bixor::testing {
namespace {

TEST(BixorExportTest, VersionIsOne) {
    EXPECT_EQ(BixorVersion(), 1);
}

// A frame of one symbol takes the 24-byte header, 4 bytes of coded length, 1 byte for the number
// of symbols less one and one 5-byte entry: 24 + 4 + 1 + 5 = 34. No code bits follow, since the
// entry's count already describes the whole frame.
TEST(BixorExportTest, EqualBytesOfTwoByTwoFrameGiveThirtyFourBytes) {
    const std::vector<uint8_t> frame(4, 0x5A);
    BixorImageInfo info = PackedInfo(2, 2);
    info.bayerPattern = 3;
    const std::vector<uint8_t> stream = CompressOrFail(frame, info, BIXOR_LOSSLESS);

    std::vector<uint8_t> expected = Header(2, 2, 0x10002, 3);
    PutU32(expected, 4);    // L
    expected.push_back(0);  // n - 1
    PutU32(expected, 4);
    expected.push_back(0x5A);
    EXPECT_EQ(stream, expected);
    ASSERT_EQ(stream.size(), 34u);

    const Decoded decoded = DecompressInto(stream, 4);
    EXPECT_EQ(decoded.result, BIXOR_OK);
    EXPECT_EQ(decoded.consumed, 34);
    EXPECT_EQ(decoded.frame, frame);
    EXPECT_EQ(decoded.info.bayerPattern, 3u);
}

TEST(BixorExportTest, TwoSymbolFrameGivesTheCodesOfItsCounts) {
    // Rows 0 and 1 of a band are coded raw in columns 0 and 1: the residuals are the pixels.
    const std::vector<uint8_t> frame = {'a', 'a', 'b', 'a'};
    const std::vector<uint8_t> stream = CompressOrFail(frame, PackedInfo(2, 2), BIXOR_LOSSLESS);
    std::vector<uint8_t> expected = Header(2, 2, 0x10002);
    PutU32(expected, 4);
    expected.push_back(1);
    PutU32(expected, 3);
    expected.push_back('a');
    PutU32(expected, 1);
    expected.push_back('b');
    // Sorted by falling count, b comes last, so BuildHuffmanTree gives it bit 0 and a bit 1. The
    // bits fill the byte from the lowest up: 1 + 2 + 8 = 0x0B.
    expected.push_back(0x0B);  // a = 1, b = 0: bits 1, 1, 0, 1
    EXPECT_EQ(stream, expected);
    EXPECT_EQ(DecompressInto(stream, 4).frame, frame);
}

// Comparing digests shows a change in the coded bytes even when the frames would still round-trip.
TEST(BixorExportTest, StreamsOfEveryTypeArePinned) {
    // A gradient with hashed noise (no library random numbers, so the frame is the same
    // everywhere), in twelve bands of 8 rows.
    const uint32_t width = 96, height = 96;
    std::vector<uint8_t> frame(width * height);
    for (uint32_t i = 0; i < frame.size(); ++i) {
        // The product wraps modulo 2^32 and its top four bits give noise of 0 to 15. The pixel sum
        // is at most 95 + 47 + 15 = 157, so the cast to a byte cuts nothing off.
        const uint32_t noise = (i * 2654435761u) >> 28;
        frame[i] = uint8_t(i % width + i / width / 2 + noise);
    }
    const uint64_t expected[] = {8948453360319146273ull, 1633430243387395499ull,
                                 17376465947001767068ull, 5495998776146860982ull};
    for (uint32_t type = 0; type < 4; ++type) {
        EXPECT_EQ(StreamDigest(CompressOrFail(frame, PackedInfo(width, height), type)),
                  expected[type])
            << type;
    }
}

// One row of the compress checks: `change` alters a valid 8 x 6 descriptor before the call. A row
// that is wrong in two ways shows by its expected code which check comes first.
struct CompressCheckCase {
    const char* name;
    std::function<void(BixorImageInfo&)> change;
    bool nullSource;
    uint32_t type;
    int32_t expected;
};

// The unchanged descriptor has stride 8 and buffer size 48, so one byte less in either is already
// refused. A negative stride is judged by its magnitude: 1 - 8 = -7 is too short for a row of 8.
// INT32_MIN has no positive counterpart in 32 bits, so negating it as an int32_t would overflow.
const CompressCheckCase kCompressChecks[] = {
    {"valid", [](BixorImageInfo&) {}, false, 0, BIXOR_OK},
    {"width_zero", [](BixorImageInfo& i) { i.width = 0; }, false, 0, BIXOR_BAD_GEOMETRY},
    {"height_zero", [](BixorImageInfo& i) { i.height = 0; }, false, 0, BIXOR_BAD_GEOMETRY},
    {"width_65536", [](BixorImageInfo& i) { i.width = 65536; }, false, 0, BIXOR_BAD_GEOMETRY},
    {"height_65536", [](BixorImageInfo& i) { i.height = 65536; }, false, 0, BIXOR_BAD_GEOMETRY},
    {"buffer_one_short", [](BixorImageInfo& i) { --i.bufferSize; }, false, 0, BIXOR_BAD_GEOMETRY},
    {"stride_below_row", [](BixorImageInfo& i) { i.stride = int32_t(i.width) - 1; }, false, 0,
     BIXOR_BAD_GEOMETRY},
    {"negative_stride_below_row", [](BixorImageInfo& i) { i.stride = 1 - int32_t(i.width); }, false,
     0, BIXOR_BAD_GEOMETRY},
    {"most_negative_stride", [](BixorImageInfo& i) { i.stride = INT32_MIN; }, false, 0,
     BIXOR_BAD_GEOMETRY},
    {"width_3",
     [](BixorImageInfo& i) {
         // A stride of 4 still holds a row of 3 bytes, so the geometry passes and the odd width
         // decides the result.
         i.width = 3;
         i.stride = 4;
     },
     false, 0, BIXOR_ODD_SIZE},
    {"height_3", [](BixorImageInfo& i) { i.height = 3; }, false, 0, BIXOR_ODD_SIZE},
    {"odd_width_before_null_source", [](BixorImageInfo& i) { i.width = 3; }, true, 0,
     BIXOR_ODD_SIZE},
    {"pattern_4", [](BixorImageInfo& i) { i.bayerPattern = 4; }, false, 0, BIXOR_BAD_PATTERN},
    {"bits_16_with_room",
     [](BixorImageInfo& i) {
         // Stride 16 and buffer size 96 give two-byte pixels enough room, which leaves the depth
         // as the reason for refusal. The next row keeps the stride at 8 and therefore stops
         // earlier, at the geometry.
         i.bitsPerPixel = 16;
         i.stride = int32_t(2 * i.width);
         i.bufferSize = 2 * i.width * i.height;
     },
     false, 0, BIXOR_BAD_DEPTH},
    {"bits_16_in_a_byte_stride", [](BixorImageInfo& i) { i.bitsPerPixel = 16; }, false, 0,
     BIXOR_BAD_GEOMETRY},
    {"null_source", [](BixorImageInfo&) {}, true, 0, BIXOR_NO_SOURCE},
    {"type_4", [](BixorImageInfo&) {}, false, 4, BIXOR_BAD_MODE},
    {"frame_beyond_the_coder_sizes",
     [](BixorImageInfo& i) {
         // 65534 x 65534 is 4294705156 bytes: the 32-bit buffer size can hold it, a signed 32-bit
         // size cannot. The source is null, so the expected code also shows that the geometry is
         // checked before the source.
         i.width = i.height = 65534;
         i.stride = 65534;
         i.bufferSize = 0xFFFFFFFF;
     },
     true, 0, BIXOR_BAD_GEOMETRY},
};

TEST(BixorExportTest, CompressChecksItsArgumentsInOrder) {
    const std::vector<uint8_t> frame = NoisyFrame(8, 6, 1);
    std::vector<uint8_t> destination(1024);
    for (const CompressCheckCase& c : kCompressChecks) {
        BixorImageInfo info = PackedInfo(8, 6);
        c.change(info);
        // Starts at a value other than 0, so that the check below proves a refused call has
        // cleared it.
        uint32_t outSize = 777;
        const int32_t result = BixorCompress(c.nullSource ? nullptr : frame.data(), &info,
                                             destination.data(), 1024, &outSize, c.type);
        EXPECT_EQ(result, c.expected) << c.name;
        if (c.expected != BIXOR_OK) {
            EXPECT_EQ(outSize, 0u) << c.name;
        }
    }
}

TEST(BixorExportTest, DestinationSizeProtocol) {
    const std::vector<uint8_t> frame = NoisyFrame(16, 12, 2);
    const BixorImageInfo info = PackedInfo(16, 12);
    uint32_t needed = 0;
    // A null destination with capacity 0 serves as a size query: the call fails, yet reports the
    // bytes needed.
    ASSERT_EQ(BixorCompress(frame.data(), &info, nullptr, 0, &needed, 0), BIXOR_NO_DESTINATION);
    // A one-symbol stream takes 34 bytes, so a larger size means that the noisy frame has several
    // symbols. It also keeps needed - 1 apart from the capacity 10 tried below.
    ASSERT_GT(needed, 34u);

    std::vector<uint8_t> destination(needed, 0xEE);
    uint32_t outSize = 0;
    // Whether one byte or the whole stream is missing, the full size is reported and the
    // destination keeps its 0xEE, so no partial stream may be written before the capacity is
    // checked.
    for (uint32_t capacity : {needed - 1, 10u, 0u}) {
        EXPECT_EQ(BixorCompress(frame.data(), &info, destination.data(), capacity, &outSize, 0),
                  BIXOR_DESTINATION_TOO_SMALL)
            << capacity;
        EXPECT_EQ(outSize, needed);
        EXPECT_TRUE(std::all_of(destination.begin(), destination.end(),
                                [](uint8_t b) { return b == 0xEE; }));
    }
    EXPECT_EQ(BixorCompress(frame.data(), &info, destination.data(), needed, &outSize, 0),
              BIXOR_OK);
    EXPECT_EQ(outSize, needed);
}

TEST(BixorExportTest, StridesGiveIdenticalStreams) {
    // BandHeight(26) is 2, so eleven bands have 2 rows and the last has 4; the strides are thus
    // tried across band edges.
    const uint32_t width = 10, height = 26;
    const std::vector<uint8_t> frame = NoisyFrame(width, height, 3);
    std::vector<uint8_t> bottomUp(frame.size());
    const uint32_t wide = width + 7;
    std::vector<uint8_t> padded(size_t(wide) * height, 0xCC);
    for (uint32_t r = 0; r < height; ++r) {
        // Under a negative stride the rows lie in memory in reverse order, so frame row 0 goes to
        // the last row of the buffer.
        std::copy_n(&frame[r * width], width, &bottomUp[(height - 1 - r) * width]);
        std::copy_n(&frame[r * width], width, &padded[r * wide]);
    }
    for (uint32_t type = 0; type < 4; ++type) {
        const std::vector<uint8_t> packed = CompressOrFail(frame, PackedInfo(width, height), type);
        BixorImageInfo info = PackedInfo(width, height);
        info.stride = -int32_t(width);
        EXPECT_EQ(CompressOrFail(bottomUp, info, type), packed) << type;
        info.stride = int32_t(wide);
        // The buffer now covers 17 x 26 = 442 bytes. Its 0xCC padding must leave no trace in the
        // stream.
        info.bufferSize = uint32_t(padded.size());
        EXPECT_EQ(CompressOrFail(padded, info, type), packed) << type;
    }
}

struct RoundTripCase {
    uint32_t width, height;
    int noise;
};

TEST(BixorExportTest, EveryTypeRoundTripsWithinItsBound) {
    // Heights 2 and 22 give BandHeight 0, so the twelfth band takes the whole frame; 62 gives
    // bands of 4 rows and leaves 62 - 44 = 18 to the last.
    const RoundTripCase cases[] = {{2, 2, 0},    {2, 30, 40},    {4, 22, 3},   {6, 24, 9},
                                   {64, 100, 2}, {130, 62, 200}, {256, 48, 20}};
    // The nonzero bounds match the widest errors of the level tables: OddLevels maps 128 to 127
    // (1), both step tables map 129 to 126 (3), and TriangularLevels maps 135 to 120 (15), since
    // its next level sits at 256 - 120 = 136. The bounds hold per pixel because the lossy encoder
    // predicts from reconstructed values, so errors do not add up along a row.
    const int bounds[] = {0, 1, 3, 15};
    for (const RoundTripCase& c : cases) {
        const std::vector<uint8_t> frame = NoisyFrame(c.width, c.height, c.width, c.noise);
        for (uint32_t type = 0; type < 4; ++type) {
            const std::vector<uint8_t> stream =
                CompressOrFail(frame, PackedInfo(c.width, c.height), type);
            ASSERT_FALSE(stream.empty());
            const Decoded decoded = DecompressInto(stream, c.width * c.height);
            ASSERT_EQ(decoded.result, BIXOR_OK);
            EXPECT_EQ(decoded.consumed, int32_t(stream.size()));
            int worst = 0;
            for (size_t i = 0; i < frame.size(); ++i) {
                worst = std::max(worst, std::abs(int(decoded.frame[i]) - int(frame[i])));
            }
            EXPECT_LE(worst, bounds[type]) << c.width << "x" << c.height << " type " << type;
        }
    }
}

TEST(BixorExportTest, DecodingFollowsTheModeWord) {
    const uint32_t width = 8, height = 6;
    const std::vector<uint8_t> frame = NoisyFrame(width, height, 4);
    std::vector<uint8_t> stream = CompressOrFail(frame, PackedInfo(width, height), 0);
    std::vector<uint8_t> residuals(frame.size()), expected(frame.size());
    // BandHeight(6) is 0, so the frame is a single band, and one direct call over its six rows
    // matches the banded work of the exported functions. With more bands the expected pixels would
    // have to be built band by band.
    Flat2D().Encode(frame.data(), residuals.data(), width, height);
    Flat1D().Decode(residuals.data(), expected.data(), width, height);

    // The stream was coded with Flat2D; predictor byte 1 makes the decoder undo it with Flat1D.
    // The result differs from the source frame by design, hence the separately computed
    // `expected`.
    const uint32_t flat1D = 0x10001;
    std::memcpy(&stream[20], &flat1D, 4);
    const Decoded decoded = DecompressInto(stream, width * height);
    EXPECT_EQ(decoded.result, BIXOR_OK);
    EXPECT_EQ(decoded.frame, expected);
}

struct DecompressCheckCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    int32_t expected;
};

// Overwrites one 32-bit header word in place. The table below uses offsets 4 for width, 8 for
// height, 12 for pattern, 16 for depth and 20 for the mode word.
void SetU32(std::vector<uint8_t>& stream, size_t at, uint32_t value) {
    std::memcpy(&stream[at], &value, 4);
}

// A lossy byte of 5 lies outside 1 to 4, so CreatePredictor falls back to the predictor byte:
// 0x10502 decodes as Flat2D, while 0x10503 finds no predictor. Cutting to 23 bytes breaks the
// 24-byte header; cutting to 28 leaves a block of 4 bytes, one short of its length word and
// symbol-count byte.
const DecompressCheckCase kDecompressChecks[] = {
    {"valid", [](std::vector<uint8_t>&) {}, BIXOR_OK},
    {"version_7", [](std::vector<uint8_t>& s) { s[3] = 7; }, BIXOR_OK},
    {"header_only", [](std::vector<uint8_t>& s) { s.resize(23); }, BIXOR_CORRUPT_STREAM},
    {"magic", [](std::vector<uint8_t>& s) { s[2] = 'Q'; }, BIXOR_NOT_A_FRAME},
    {"width_3", [](std::vector<uint8_t>& s) { SetU32(s, 4, 3); }, BIXOR_NOT_A_FRAME},
    {"height_0", [](std::vector<uint8_t>& s) { SetU32(s, 8, 0); }, BIXOR_NOT_A_FRAME},
    {"pattern_4", [](std::vector<uint8_t>& s) { SetU32(s, 12, 4); }, BIXOR_NOT_A_FRAME},
    {"bits_16", [](std::vector<uint8_t>& s) { SetU32(s, 16, 16); }, BIXOR_NOT_A_FRAME},
    {"bits_huge", [](std::vector<uint8_t>& s) { SetU32(s, 16, 0xFFFFFFFF); }, BIXOR_NOT_A_FRAME},
    {"no_predictor", [](std::vector<uint8_t>& s) { SetU32(s, 20, 0x10003); }, BIXOR_BAD_MODE},
    {"lossy_5_predictor_3", [](std::vector<uint8_t>& s) { SetU32(s, 20, 0x10503); },
     BIXOR_BAD_MODE},
    {"lossy_5_predictor_2", [](std::vector<uint8_t>& s) { SetU32(s, 20, 0x10502); }, BIXOR_OK},
    {"lossy_level_2", [](std::vector<uint8_t>& s) { SetU32(s, 20, 0x10202); }, BIXOR_OK},
    {"no_coder", [](std::vector<uint8_t>& s) { SetU32(s, 20, 0x20002); }, BIXOR_BAD_MODE},
    {"block_shorter_than_5", [](std::vector<uint8_t>& s) { s.resize(28); }, BIXOR_CORRUPT_STREAM},
};

TEST(BixorExportTest, DecompressChecksTheStreamInOrder) {
    const std::vector<uint8_t> valid = CompressOrFail(NoisyFrame(8, 6, 5), PackedInfo(8, 6), 0);
    for (const DecompressCheckCase& c : kDecompressChecks) {
        std::vector<uint8_t> stream = valid;
        c.change(stream);
        EXPECT_EQ(DecompressInto(stream, 48).result, c.expected) << c.name;
    }
}

TEST(BixorExportTest, DecompressReportsTheDescriptor) {
    std::vector<uint8_t> stream = CompressOrFail(NoisyFrame(8, 6, 6), PackedInfo(8, 6), 0);
    BixorImageInfo info{};
    int32_t consumed = 99;
    EXPECT_EQ(BixorDecompress(nullptr, 100, &consumed, nullptr, 0, &info), BIXOR_NO_SOURCE);
    EXPECT_EQ(BixorDecompress(stream.data(), 100, &consumed, nullptr, 0, nullptr),
              BIXOR_NO_DESTINATION);
    // The descriptor is filled in although there is no destination, so a caller can read the
    // frame's size first and allocate afterwards. It describes packed rows: stride 8 and buffer
    // size 8 x 6 = 48.
    EXPECT_EQ(BixorDecompress(stream.data(), uint32_t(stream.size()), &consumed, nullptr, 0, &info),
              BIXOR_NO_DESTINATION);
    const BixorImageInfo expected{8, 6, 8, 48, 0, 8};
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0);

    EXPECT_EQ(DecompressInto(stream, 47).result, BIXOR_DESTINATION_TOO_SMALL);
    // Even a stream refused for its magic gets its descriptor reported, so a filled descriptor is
    // no sign of success.
    stream[0] = 'X';
    const Decoded wrongMagic = DecompressInto(stream, 48);
    EXPECT_EQ(wrongMagic.result, BIXOR_NOT_A_FRAME);
    EXPECT_EQ(std::memcmp(&wrongMagic.info, &expected, sizeof expected), 0);
}

TEST(BixorExportTest, CutStreamsReportWhatTheyKnow) {
    const std::vector<uint8_t> stream =
        CompressOrFail(NoisyFrame(32, 24, 7), PackedInfo(32, 24), 0);
    // One missing byte at the end leaves the symbol table intact, so the full length is still
    // known and reported. The second cut keeps the 5 leading block bytes, one whole entry and 2
    // bytes of the next; the third ends before the symbol-count byte. Neither can tell the length,
    // hence -1.
    const struct {
        size_t length;
        int32_t consumed;
    } cuts[] = {{stream.size() - 1, int32_t(stream.size())}, {24 + 5 + 7, -1}, {24 + 4, -1}};
    for (const auto& cut : cuts) {
        const std::vector<uint8_t> shortStream(stream.begin(), stream.begin() + cut.length);
        const Decoded decoded = DecompressInto(shortStream, 32 * 24);
        EXPECT_EQ(decoded.result, BIXOR_CORRUPT_STREAM) << cut.length;
        EXPECT_EQ(decoded.consumed, cut.consumed) << cut.length;
        EXPECT_TRUE(std::all_of(decoded.frame.begin(), decoded.frame.end(),
                                [](uint8_t b) { return b == 0xEE; }));
    }
}

// A 2 x 2 frame's stream with a hand-made block.
std::vector<uint8_t> CraftedStream(uint32_t coded,
                                   std::initializer_list<std::pair<uint32_t, uint8_t>> entries) {
    // The block goes straight behind the 24-byte header, and its entries are written as given, so
    // counts can contradict the 4 pixels of the frame.
    std::vector<uint8_t> stream = Header(2, 2, 0x10002);
    const std::vector<uint8_t> block = CraftedBlock(coded, entries);
    stream.insert(stream.end(), block.begin(), block.end());
    return stream;
}

// The two counts of 0x80000000 add up to 2^32, which is 0 in 32 bits, so a 32-bit sum would pass
// them as small. BuildHuffmanTree stops at the first zero count, so the entry {0, 1} in front
// would leave a tree without leaves, whatever follows.
TEST(BixorExportTest, CraftedBlocksAreRefused) {
    const struct {
        const char* name;
        std::vector<uint8_t> stream;
    } cases[] = {
        {"count_above_frame", CraftedStream(4, {{5, 1}})},
        {"counts_wrap_in_32_bits", CraftedStream(4, {{0x80000000u, 1}, {0x80000000u, 2}})},
        {"length_above_frame", CraftedStream(5, {{4, 1}})},
        {"zero_count_first", CraftedStream(4, {{0, 1}, {4, 2}})},
    };
    for (const auto& c : cases) {
        const Decoded decoded = DecompressInto(c.stream, 4);
        EXPECT_EQ(decoded.result, BIXOR_CORRUPT_STREAM) << c.name;
    }
}

// The entry covers 2 of the 4 residuals and the other two must read as 0 instead of what the
// buffer held. In a 2 x 2 frame residuals are pixels, so the zeros appear unchanged in the output.
TEST(BixorExportTest, OutputTheCountsLeaveOpenIsZeroed) {
    const Decoded decoded = DecompressInto(CraftedStream(4, {{2, 7}}), 4);
    EXPECT_EQ(decoded.result, BIXOR_OK);
    EXPECT_EQ(decoded.consumed, 34);
    EXPECT_EQ(decoded.frame, (std::vector<uint8_t>{7, 7, 0, 0}));
}

// A 26-bit Huffman code needs counts that grow roughly like Fibonacci numbers, hundreds of
// thousands in total, hence the 718 x 718 = 515524 pixels.
TEST(BixorExportTest, FrameWithCodesBeyondTwentyFiveBitsRoundTrips) {
    const uint32_t side = 718;
    const std::vector<uint8_t> frame = LongCodeFrame(side);
    const std::vector<uint8_t> stream = CompressOrFail(frame, PackedInfo(side, side), 0);
    // Skips the 24-byte header to reach the block. If the longest code were shorter, the round
    // trip below would not exercise long codes, so the test stops here.
    ASSERT_EQ(LongestCode(stream.data() + 24), 26);
    const Decoded decoded = DecompressInto(stream, side * side);
    EXPECT_EQ(decoded.result, BIXOR_OK);
    EXPECT_TRUE(decoded.frame == frame);
}

}  // namespace
}  // namespace bixor::testing
