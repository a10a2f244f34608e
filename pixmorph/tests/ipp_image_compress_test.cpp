// The fast frame coder: each type round-trips a frame, and its LZ blocks are LZ4's fast level.
#include "pixmorph/IppImageCompress.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>
#include <vector>

#include "tests/support/SceneFrames.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(IppImageCompressTest, EachTypeRoundTripsAFrame) {
    const Bytes frame = testing_support::SceneFrame({48, 32, 1, 2, 4095});
    for (const IppCompressType type : {IPP_COMPRESS_HUFFMAN, IPP_COMPRESS_LZ, IPP_COMPRESS_RLE}) {
        SCOPED_TRACE(int(type));
        CIppImageCompress codec;
        const std::uint32_t bound = codec.InitCompress(type, frame.size());
        // The bound has to exceed the raw frame, as a block carries a header even when its data
        // does not shrink.
        ASSERT_GT(bound, frame.size());
        Bytes block(bound);
        ASSERT_TRUE(codec.EncodeImage(frame.data(), block.data(), block.size()));
        // The first four bytes hold the block's length, header included. It is this length, not
        // the size of the buffer, that goes to DecodeImage.
        std::uint32_t length;
        std::memcpy(&length, block.data(), 4);
        EXPECT_LE(length, bound);
        EXPECT_EQ(block[4], std::uint8_t(type));
        Bytes decoded(frame.size());
        ASSERT_TRUE(codec.DecodeImage(block.data(), length, decoded.data(), decoded.size()));
        EXPECT_EQ(decoded, frame);
    }
}

TEST(IppImageCompressTest, LzBlocksCarryLz4sFastLevelBlock) {
    const Bytes frame = testing_support::SceneFrame({64, 40, 3, 1, 255});
    CIppImageCompress codec;
    Bytes block(codec.InitCompress(IPP_COMPRESS_LZ, frame.size()));
    ASSERT_TRUE(codec.EncodeImage(frame.data(), block.data(), block.size()));
    std::uint32_t length;
    std::memcpy(&length, block.data(), 4);

    // LZ4_compress_default is run on the same frame to give the reference bytes.
    Bytes direct(LZ4_compressBound(int(frame.size())));
    const int directLength = LZ4_compress_default(reinterpret_cast<const char*>(frame.data()),
                                                  reinterpret_cast<char*>(direct.data()),
                                                  int(frame.size()), int(direct.size()));
    ASSERT_GT(directLength, 0);
    // The LZ4 data starts at offset 9, after the length word, the type byte at offset 4 and four
    // more bytes. Because the length counts the header, it is also the end offset. The comparison
    // is byte for byte, so changing the LZ4 level or function in the codec fails here even if
    // frames still round-trip.
    EXPECT_EQ(Bytes(block.begin() + 9, block.begin() + length),
              Bytes(direct.begin(), direct.begin() + directLength));
}

}  // namespace
