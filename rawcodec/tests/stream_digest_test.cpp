// Streams of a spread of frames, pinned by digest: any change to the coder's output shows here.
#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/CaseNames.h"
#include "rawcodec/Bixor.h"
#include "rawcodec/tests/frames.h"

namespace bixor::testing {
namespace {

using testing_support::PrintTo;

// Shading, hard-edged tiles and hashed noise of `noiseBits` bits (no library random numbers, so
// the frame is the same everywhere), wrapping through 0 and 255.
std::vector<uint8_t> HashedFrame(uint32_t width, uint32_t height, int noiseBits) {
    std::vector<uint8_t> frame(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t i = y * width + x;
            const uint32_t noise = noiseBits ? (i * 2654435761u) >> (32 - noiseBits) : 0;
            const uint32_t tile = (x / 37 + y / 29) % 3 * 70;
            frame[i] = uint8_t(x / 3 + y / 2 + tile + noise);
        }
    }
    return frame;
}

struct DigestCase {
    const char* name;
    uint32_t width, height;
    int noiseBits;
    uint64_t digests[4];  // per type
};

const DigestCase kDigestCases[] = {
    {"vga_quiet",
     640,
     480,
     3,
     {13041654975481736260ull, 15868145733696957492ull, 4483491968408060942ull,
      10626076752489684189ull}},
    {"hd_noisy",
     1920,
     1080,
     6,
     {18030279832214133565ull, 12051336042525470568ull, 7072696294192153358ull,
      10921732448891797610ull}},
    {"wide_short",
     4096,
     22,
     8,
     {14555717668229330448ull, 4173342429794808099ull, 6742441943739511179ull,
      1474236486667076974ull}},
    {"narrow_two_columns",
     2,
     26,
     4,
     {14287793216387008909ull, 5314384389248623860ull, 18097996802012563555ull,
      3534846263432102623ull}},
    {"odd_band_rows",
     130,
     106,
     5,
     {4270890013544776156ull, 1288089251893829127ull, 8929399476154112483ull,
      4804006628461832359ull}},
    {"flat",
     64,
     64,
     0,
     {450008790253848872ull, 7053504358449444869ull, 3524651287943129712ull,
      16031378712067737863ull}},
};

class StreamDigestTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(StreamDigestTest, StreamsOfEveryTypeKeepTheirBytes) {
    const DigestCase& c = GetParam();
    const std::vector<uint8_t> frame = HashedFrame(c.width, c.height, c.noiseBits);
    for (uint32_t type = 0; type < 4; ++type) {
        const std::vector<uint8_t> stream =
            CompressOrFail(frame, PackedInfo(c.width, c.height), type);
        EXPECT_EQ(StreamDigest(stream), c.digests[type]) << "type " << type;
        const Decoded decoded = DecompressInto(stream, c.width * c.height);
        EXPECT_EQ(decoded.result, BIXOR_OK);
        if (type == BIXOR_LOSSLESS) {
            EXPECT_TRUE(decoded.frame == frame);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, StreamDigestTest, ::testing::ValuesIn(kDigestCases),
                         testing_support::CaseName());

TEST(StreamDigestTest, LongCodeStreamKeepsItsBytes) {
    const uint32_t side = 718;
    const std::vector<uint8_t> frame = LongCodeFrame(side);
    const std::vector<uint8_t> stream = CompressOrFail(frame, PackedInfo(side, side), 0);
    EXPECT_EQ(StreamDigest(stream), 7626420080350414303ull);
}

}  // namespace
}  // namespace bixor::testing
