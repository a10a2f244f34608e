/*
 * Drives the exported encode and decode functions through their opaque handles against the fake
 * runtime, and tests the removal of a leading access unit delimiter by itself. An encoder gets a
 * PictureSource as its context: an encode call leads to Fill, which writes a picture and records
 * its checksum, and the coded result comes back through Collect. As the fake codes a picture as a
 * fixed prefix plus that checksum, a match with Delivered shows that the right pixels arrived in
 * the right order. The source has to outlive its handle, because un-initialising may still deliver
 * a picture.
 */
#include <thread>

#include "MediaFixture.h"
#include "PictureSource.h"
#include "gpu/intel/media/MediaSdk.h"

namespace gpu::intel {
namespace {

TEST(DeliveredBitstreamTest, AnAccessUnitDelimiterAfterAFourByteStartCodeIsLeftOut) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        Bytes coded;
        std::size_t skipped;
    };
    // The type is in the low five bits of the byte after the start code: 0x29 & 0x1F is 9, as for
    // 0x09, while 0x67 gives 7 and 0x46 gives 6. Six bytes skipped are the four of the start code
    // and two of the delimiter.
    const Case cases[] = {
        {{0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65}, 6},
        {{0, 0, 0, 1, 0x29, 0x10, 7}, 6},     // five low bits 9
        {{0, 0, 0, 1, 0x67, 0x42, 0}, 0},     // a sequence parameter set
        {{0, 0, 0, 1, 0x46, 0x01, 0x10}, 0},  // an HEVC delimiter of layer 0
        {{0, 0, 0, 1, 0x09}, 0},              // too short to hold one
        {{}, 0},
    };
    for (const Case& c : cases) {
        // Exactly the bytes, so that a read past them is caught.
        auto bytes = std::make_unique<std::uint8_t[]>(c.coded.size());
        std::copy(c.coded.begin(), c.coded.end(), bytes.get());
        const auto delivered =
            DeliveredBitstream(bytes.get(), static_cast<std::uint32_t>(c.coded.size()));
        // Comparing addresses instead of contents demands a view into the input, not a copy.
        EXPECT_EQ(delivered.data(), bytes.get() + c.skipped);
        EXPECT_EQ(delivered.size(), c.coded.size() - c.skipped);
    }
}

class ExportsTest : public MediaTest {};

void IgnoreJpeg(UserValue, std::int32_t, std::int32_t, std::int32_t, std::uint8_t*, std::uint8_t*,
                std::uint8_t*) {}
void IgnoreFrame(UserValue, std::int32_t, std::int32_t, std::uint8_t*, std::uint8_t*) {}

TEST_F(ExportsTest, AnUnInitOfAnotherKindIsRefusedAndTheHandleStaysUsable) {
    PictureSource source;
    // Fill spaces its rows by this value, so it has to equal the pitch of the encoder's planes
    // before the first encode call.
    source.pitch = 1280;
    void* encoder =
        Intel_HEVCEncode_Init(1280, 768, 6000000, 30, 0, &PictureSource::Collect, source.Context());
    void* jpeg = Intel_JPEGDecode_Init(0, &IgnoreJpeg, 0);
    void* hevc = Intel_HEVCDecode_Init(0, 640, 480, &IgnoreFrame, 0);
    void* h264 = Intel_H264Encode_Init(640, 480, 6000000, 30, 0, 0, &PictureSource::Collect,
                                       source.Context());
    ASSERT_TRUE(encoder && jpeg && hevc && h264);
    EXPECT_FALSE(Intel_JPEGDecode_UnInit(encoder));
    EXPECT_FALSE(Intel_HEVCEncode_UnInit(jpeg));
    EXPECT_FALSE(Intel_HEVCDecode_UnInit(h264));
    EXPECT_FALSE(Intel_H264Encode_UnInit(hevc));
    EXPECT_FALSE(Intel_H264Decode_UnInit(h264));
    EXPECT_FALSE(Intel_H264Decode_UnInit(hevc));
    // A refusal looks different per export: 1 from the decode calls, false from the HEVC encode
    // and -1 from the H.264 encode.
    EXPECT_EQ(Intel_H264Decode(hevc, 4, reinterpret_cast<std::intptr_t>("abcd")), 1);
    EXPECT_EQ(Intel_JPEGDecode(encoder, nullptr, 0), 1);
    EXPECT_EQ(Intel_HEVCDecode(jpeg, nullptr, 0), 1);
    EXPECT_FALSE(Intel_HEVCEncode_YUV420(h264, 0, 0, 0, &PictureSource::Fill));
    EXPECT_EQ(Intel_H264Encode_YUV420(encoder, 0, 0, 0, &PictureSource::Fill), -1);
    // Each handle still works, and goes with its own un-initialise export.
    EXPECT_TRUE(Intel_HEVCEncode_YUV420(encoder, 0, 0, 0, &PictureSource::Fill));
    EXPECT_TRUE(Intel_H264Decode_UnInit(encoder));  // what Intel_HEVCEncode_UnInit does
    EXPECT_EQ(source.pictures.size(), 1u);          // drained
    EXPECT_TRUE(Intel_H264Decode_UnInit(jpeg));
    EXPECT_TRUE(Intel_HEVCDecode_UnInit(hevc));
    EXPECT_TRUE(Intel_H264Encode_UnInit(h264));
}

// Different handles may work on different threads at once.
TEST_F(ExportsTest, HandlesOnDifferentThreadsWorkAtOnce) {
    constexpr int kPictures = 20;
    PictureSource h264Source, hevcSource;
    h264Source.pitch = 640;
    hevcSource.pitch = 1280;
    void* h264 = Intel_H264Encode_Init(640, 480, 6000000, 30, 0, 0, &PictureSource::Collect,
                                       h264Source.Context());
    void* hevc = Intel_HEVCEncode_Init(1280, 720, 6000000, 30, 0, &PictureSource::Collect,
                                       hevcSource.Context());
    ASSERT_TRUE(h264 && hevc);
    // Each thread uses just its own handle and source, so PictureSource needs no lock.
    std::thread first([&] {
        for (int i = 0; i < kPictures; ++i) {
            EXPECT_EQ(Intel_H264Encode_YUV420(h264, 0, 0, 0, &PictureSource::Fill), 1);
        }
        EXPECT_TRUE(Intel_H264Encode_UnInit(h264));
    });
    std::thread second([&] {
        for (int i = 0; i < kPictures; ++i) {
            EXPECT_TRUE(Intel_HEVCEncode_YUV420(hevc, 0, 0, 0, &PictureSource::Fill));
        }
        EXPECT_TRUE(Intel_HEVCEncode_UnInit(hevc));
    });
    first.join();
    second.join();
    // Sizes are asserted first because the loop indexes both vectors up to kPictures.
    ASSERT_EQ(h264Source.pictures.size(), std::size_t{kPictures});
    ASSERT_EQ(hevcSource.pictures.size(), std::size_t{kPictures});
    for (int i = 0; i < kPictures; ++i) {
        EXPECT_EQ(h264Source.pictures[i], Delivered(MFX_CODEC_AVC, h264Source.checksums[i]));
        EXPECT_EQ(hevcSource.pictures[i], Delivered(MFX_CODEC_HEVC, hevcSource.checksums[i]));
    }
}

}  // namespace
}  // namespace gpu::intel
