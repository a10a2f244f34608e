// The wavelet codec: lossless for every geometry it accepts, within the capacity it is told,
// smaller than the frame on camera-like content, and a damaged block is a failed call.
#include "pixmorph/IppWavletCompression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "tests/support/SceneFrames.h"

namespace {

using testing_support::PrintTo;
using Bytes = std::vector<std::uint8_t>;

// Assembles the little-endian total length from the first four bytes, so the block must hold at
// least four. For example 10 02 00 00 (hex) gives 0x210, or 528. The last byte is widened to
// unsigned before its shift because a value of 0x80 or more, promoted to int, would run into the
// sign bit.
std::uint32_t LengthOf(const Bytes& block) {
    return block[0] | block[1] << 8 | block[2] << 16 | std::uint32_t{block[3]} << 24;
}

// The cases below fill this by position, so reordering fields would silently change their meaning.
// The noise flag both selects random content and switches off the size check.
struct Geometry {
    const char* name;
    std::uint32_t format;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitDepth;
    std::int32_t levels;
    bool noise;  // bytes no transform shrinks
};

class WaveletRoundTrip : public testing::TestWithParam<Geometry> {};

Bytes FrameOf(const Geometry& g) {
    const std::uint32_t bytes = g.bitDepth / 8;
    if (!g.noise) {
        return testing_support::SceneFrame(
            {g.width, g.height, 1, bytes, bytes == 1 ? 255u : 4095u});
    }
    Bytes frame(std::size_t{g.width} * g.height * bytes);
    // Seeding from the geometry makes a failing noise case repeat with the same bytes; 128x64
    // seeds with 128 * 131 + 64 = 16832.
    std::mt19937 random(g.width * 131 + g.height);
    for (std::uint8_t& b : frame)
        b = static_cast<std::uint8_t>(random());
    return frame;
}

TEST_P(WaveletRoundTrip, DecodesBitForBitWithinTheBound) {
    const Geometry& g = GetParam();
    CIppWavletCompression codec;
    ASSERT_TRUE(codec.Initialize(g.format, g.width, g.height, g.bitDepth, g.bitDepth, g.levels, 1,
                                 1, g.levels));
    const Bytes frame = FrameOf(g);
    // Encode is given no frame size, so this check must stop the test before a frame shorter than
    // the codec expects is read past its end.
    ASSERT_EQ(codec.FrameBytes(), frame.size());
    // Exactly the bound: the codec must not need a byte more.
    Bytes block(codec.MaxBlockSize());
    ASSERT_TRUE(codec.Encode(nullptr, nullptr, frame.data(), block.data(), block.size()));
    // The vector is as long as the bound; how much of it is coded data is known only from the
    // length stored in the block.
    const std::uint32_t length = LengthOf(block);
    ASSERT_GE(length, CIppWavletCompression::kBlockHeaderSize);
    ASSERT_LE(length, block.size());
    // Small frames are exempt because fixed costs can outweigh the saving: 64x48 is 3072 bytes and
    // skips the check, while 256x192 at 8 bits is 49152 bytes and must come out below 36864.
    if (!g.noise && frame.size() >= 4096) {
        EXPECT_LT(length, frame.size() * 3 / 4);
    }
    // A decoder of its own, set up alike, reads the block.
    CIppWavletCompression decoder;
    ASSERT_TRUE(decoder.Initialize(g.format, g.width, g.height, g.bitDepth, g.bitDepth, g.levels, 1,
                                   1, g.levels));
    // The filler makes bytes the decoder leaves unwritten show up as mismatches, where zeros could
    // pass for dark pixels.
    Bytes decoded(frame.size(), 0xA5);
    ASSERT_TRUE(
        decoder.Decode(block.data(), length, nullptr, nullptr, decoded.data(), decoded.size()));
    EXPECT_EQ(decoded, frame);
}

// Besides plain frames, the list covers odd sides, zero levels, frames one pixel high and noise in
// both sample sizes. Sides too short for the requested levels, such as 1x1 with three, must still
// be accepted and come back exactly.
INSTANTIATE_TEST_SUITE_P(Geometries, WaveletRoundTrip,
                         testing::Values(Geometry{"mono8", 100, 256, 192, 8, 3, false},
                                         Geometry{"bayer8", 101, 256, 192, 8, 3, false},
                                         Geometry{"mono16", 112, 160, 120, 16, 3, false},
                                         Geometry{"bayer16_odd", 113, 97, 61, 16, 5, false},
                                         Geometry{"mono8_odd_five_levels", 100, 101, 33, 8, 5,
                                                  false},
                                         Geometry{"no_transform", 100, 64, 48, 8, 0, false},
                                         Geometry{"single_pixel", 100, 1, 1, 8, 3, false},
                                         Geometry{"single_row", 101, 77, 1, 8, 3, false},
                                         Geometry{"noise8_stored", 100, 128, 64, 8, 3, true},
                                         Geometry{"noise16_stored", 113, 64, 32, 16, 2, true}),
                         testing_support::CaseName());

TEST(WaveletCodecTest, RefusesWhatItCannotCode) {
    struct Case {
        std::uint32_t format, width, height, bitDepth;
        std::int32_t levels;
    };
    // Formats 100 and 112 appear here with the bit depth the other does take. The last entry has
    // 4,900,000,000 pixels, which a 32-bit product would wrap to 605,032,704.
    const Case refused[] = {{200, 64, 64, 24, 3}, {100, 64, 64, 16, 3},     {112, 64, 64, 8, 3},
                            {100, 0, 64, 8, 3},   {100, 64, 0, 8, 3},       {100, 64, 64, 8, 6},
                            {100, 64, 64, 8, -1}, {100, 70000, 70000, 8, 3}};
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height << " "
                                        << c.bitDepth << " levels " << c.levels);
        CIppWavletCompression codec;
        EXPECT_FALSE(codec.Initialize(c.format, c.width, c.height, c.bitDepth, c.bitDepth, c.levels,
                                      1, 1, c.levels));
        EXPECT_FALSE(codec.IsInitialized());
    }
    CIppWavletCompression codec;
    ASSERT_TRUE(codec.Initialize(100, 32, 32, 8, 8, 3, 1, 1, 3));
    const Bytes frame(32 * 32, 7);
    // One byte under the bound must be refused even for a flat frame of equal bytes, so callers
    // have to size the block by MaxBlockSize and not by the content they expect.
    Bytes block(codec.MaxBlockSize() - 1);
    EXPECT_FALSE(codec.Encode(nullptr, nullptr, frame.data(), block.data(), block.size()));
}

TEST(WaveletCodecTest, DamagedBlocksFail) {
    const Bytes frame = testing_support::SceneFrame({64, 48, 1, 1, 255});
    CIppWavletCompression codec;
    ASSERT_TRUE(codec.Initialize(101, 64, 48, 8, 8, 3, 1, 1, 3));
    Bytes block(codec.MaxBlockSize());
    ASSERT_TRUE(codec.Encode(nullptr, nullptr, frame.data(), block.data(), block.size()));
    const std::uint32_t length = LengthOf(block);
    // Trimming to the coded length makes block.size() the true size for the checks below, and each
    // damaged copy holds no slack after its last coded byte.
    block.resize(length);
    Bytes decoded(frame.size());

    // Every cut of the block is refused.
    for (std::uint32_t cut = 0; cut < length; cut += 7) {
        // Cuts run 0, 7, 14 and so on below the full length, so they start with an empty block and
        // reach both the header and the coded data.
        EXPECT_FALSE(
            codec.Decode(block.data(), cut, nullptr, nullptr, decoded.data(), decoded.size()))
            << cut;
    }
    // Header fields that do not match the set-up geometry, or a bad version or coding.
    for (const std::size_t field : {4u, 6u, 7u, 8u, 9u, 10u, 12u, 16u}) {
        Bytes damaged = block;
        // XOR is sure to change the byte, whatever it held, and the fresh copy keeps the damage to
        // one field at a time.
        damaged[field] ^= 0x40;
        EXPECT_FALSE(codec.Decode(damaged.data(), damaged.size(), nullptr, nullptr, decoded.data(),
                                  decoded.size()))
            << field;
    }
    // A plane smaller than the frame.
    EXPECT_FALSE(codec.Decode(block.data(), block.size(), nullptr, nullptr, decoded.data(),
                              decoded.size() - 1));
    // Flipped coded bits give some frame or a failure, never a read or write outside (sanitizer).
    std::mt19937 random(5);
    for (int trial = 0; trial < 200; ++trial) {
        Bytes damaged = block;
        // The index starts after the header and ends at length - 1, so the header stays intact and
        // decoding gets as far as the coded data. The block must be longer than its header, or the
        // remainder would divide by zero.
        damaged[CIppWavletCompression::kBlockHeaderSize +
                random() % (length - CIppWavletCompression::kBlockHeaderSize)] ^=
            static_cast<std::uint8_t>(1u << (random() % 8));
        // The result is dropped on purpose, since both outcomes are allowed here.
        codec.Decode(damaged.data(), damaged.size(), nullptr, nullptr, decoded.data(),
                     decoded.size());
    }
}

}  // namespace
