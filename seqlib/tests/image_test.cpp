/*
 * Exercises the frame image: how its pixel buffer is sized, when Copy reuses or replaces that
 * buffer, and what else Copy takes along. An image carries its ImageInfo, an ImageData with plane
 * pointers, timestamp and user data, and a list of metadata items; these can be set separately, so
 * the stated size and the real buffer may disagree. Many tests build such a disagreement on
 * purpose and check that Copy goes by the known capacity. The pointers placed in an ImageData come
 * from AllocateImageBlock, as the image adopts them.
 */
#include "seqlib/Image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/testing/CaseNames.h"
#include "seqlib/Codes.h"
#include "tests/support/OwnedImage.h"

namespace seqlib {
namespace {

using testing_support::OwnedImage;
using testing_support::PrintTo;

// Byte i is seed + 7 * i modulo 256, so seed 3 gives 3, 10, 17. As 7 is odd, the values repeat
// only after 256 bytes, and a copy shifted by less than that is noticed.
void FillPattern(std::uint8_t* data, std::size_t size, std::uint8_t seed) {
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(seed + i * 7);
}

struct AllocateCase {
    const char* name;
    std::uint32_t width, height, bitDepth, format, extra;
    // Expected results: imageSize leaves out the extra bytes, while capacity is what the buffer
    // really offers.
    std::uint32_t imageSize;
    std::size_t capacity;
};

class AllocateSizes : public testing::TestWithParam<AllocateCase> {};

// The buffer holds imageSize, the extra bytes and 8 more, rounded up to a multiple of 8192. For
// 640 x 480 that is 307200 + 8 = 307208, hence 38 blocks; 8184 + 8 fills one block exactly, and
// 8185 needs a second.
TEST_P(AllocateSizes, ImageSizeAndBufferFollowTheBufferRule) {
    const AllocateCase& c = GetParam();
    OwnedImage img;
    ASSERT_TRUE(img->Allocate(c.width, c.height, c.bitDepth, c.bitDepth, c.format, c.extra));
    const ImageInfo& info = *img->GetImageInfo();
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.imageFormat, c.format);
    EXPECT_EQ(info.imageSize, c.imageSize);
    EXPECT_EQ(img->BufferCapacity(), c.capacity);
    // The pixels must start on a 4096-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(img.Pixels()) % 4096, 0u);
    // Allocate leaves these two null even for the planar Yuv420 row; in the tests below it is Copy
    // that fills them.
    EXPECT_EQ(img->GetImageData()->plane1, nullptr);
    EXPECT_EQ(img->GetImageData()->plane2, nullptr);
    // The whole buffer is usable.
    std::memset(img.Pixels(), 0xA5, img->BufferCapacity());
}

// The 10 bit tap rows expect 1000 * 1000 * 10 / 8 = 1250000 bytes for depths 8 and 16 alike, so
// the format decides there. Yuv420 has 12 bits a pixel: 307200 * 12 / 8 = 460800. In the last row
// 65536 * 65536 becomes 0 on 32 bits, and the 8 added bytes still give one block.
INSTANTIATE_TEST_SUITE_P(
    BufferRule, AllocateSizes,
    testing::Values(AllocateCase{"Vga", 640, 480, 8, kFormatMono, 0, 640 * 480, 38 * 8192},
                    AllocateCase{"FillsOneBlock", 8184, 1, 8, kFormatMono, 0, 8184, 8192},
                    AllocateCase{"OneByteMore", 8185, 1, 8, kFormatMono, 0, 8185, 16384},
                    AllocateCase{"ExtraFillsTheBlock", 8176, 1, 8, kFormatMono, 8, 8176, 8192},
                    AllocateCase{"ExtraOneByteMore", 8176, 1, 8, kFormatMono, 9, 8176, 16384},
                    AllocateCase{"TenBitTaps", 1000, 1000, 8, kFormatMono10Bit8Tap, 0, 1250000,
                                 153 * 8192},
                    AllocateCase{"TenBitTapsOf16", 1000, 1000, 16, kFormatMono10Bit8Tap, 0, 1250000,
                                 153 * 8192},
                    AllocateCase{"Yuv420", 640, 480, 12, kFormatYuv420Planar, 0, 460800, 57 * 8192},
                    // The product is taken on 32 bits.
                    AllocateCase{"SizeWrapsAt32Bits", 65536, 65536, 8, kFormatMono, 0, 0, 8192}),
    testing_support::CaseName());

TEST(Image, AllocateStampsTheCurrentTimeAndReleaseKeepsIt) {
    OwnedImage img;
    ASSERT_TRUE(img->Allocate(16, 16, 8, 8, kFormatMono));
    const FrameTimestamp stamp = img->GetImageData()->timestamp;
    // The lower bound proves that a real clock value was stored, as a zero timestamp would fail
    // it.
    EXPECT_GT(stamp.seconds, 1600000000);
    EXPECT_LT(stamp.milliseconds, 1000);
    EXPECT_EQ(stamp.microseconds, 0);
    img->AddMetadata(YMetadata{});
    img->Release(true);
    EXPECT_EQ(*img->GetImageInfo(), ImageInfo{});
    EXPECT_EQ(img.Pixels(), nullptr);
    EXPECT_EQ(img->BufferCapacity(), 0u);
    EXPECT_EQ(img->GetMetadataCount(), 0);
    // The timestamp outlives the buffer, so a set timestamp does not mean that the image has
    // pixels.
    EXPECT_EQ(img->GetImageData()->timestamp, stamp);
    EXPECT_EQ(img->GetImageData()->flag, 1);
}

struct PlaneCase {
    const char* name;
    std::uint32_t width, height, bitDepth, format;
    // Byte distances from plane0; the addresses themselves differ from run to run.
    std::ptrdiff_t plane1Offset, plane2Offset;
};

class CopyPlanes : public testing::TestWithParam<PlaneCase> {};

TEST_P(CopyPlanes, PlanarFormatsGetTheirPlanePointers) {
    const PlaneCase& c = GetParam();
    OwnedImage source, copy;
    ASSERT_TRUE(source->Allocate(c.width, c.height, c.bitDepth, 8, c.format));
    const std::uint32_t size = source->GetImageInfo()->imageSize;
    FillPattern(source.Pixels(), size, 3);
    ASSERT_TRUE(copy->Copy(source.image));
    // Equal ImageInfo is checked before the bytes, since size was taken from the source.
    EXPECT_EQ(*copy->GetImageInfo(), *source->GetImageInfo());
    EXPECT_EQ(std::memcmp(copy.Pixels(), source.Pixels(), size), 0);
    const ImageData& data = *copy->GetImageData();
    EXPECT_EQ(data.plane1 - data.plane0, c.plane1Offset);
    EXPECT_EQ(data.plane2 - data.plane0, c.plane2Offset);
}

// The 460800 bytes of Yuv420 split into 307200 for the first plane and 76800 for each of the
// others, so the third starts at 384000. BgrPlanar has three equal planes of 307200.
INSTANTIATE_TEST_SUITE_P(Formats, CopyPlanes,
                         testing::Values(PlaneCase{"Yuv420", 640, 480, 12, kFormatYuv420Planar,
                                                   640 * 480, 640 * 480 * 5 / 4},
                                         PlaneCase{"BgrPlanar", 640, 480, 24, kFormatBgrPlanar,
                                                   640 * 480, 2 * 640 * 480}),
                         testing_support::CaseName());

// One rule places the planes for the image, the sequencers' reads and the converter; sizes that
// do not divide evenly keep every plane inside the buffer.
TEST(PlanarPlaneOffsets, FollowTheFormat) {
    // Uneven sizes round down: 100 bytes in three planes start at 33 and 66, leaving 34 for the
    // last. For Yuv420, 100 gives 66 and then 66 + 16 = 82, leaving 18. Formats with a single
    // plane yield no offsets, whatever the size.
    const struct {
        std::uint32_t format;
        std::size_t imageSize;
        std::optional<std::pair<std::size_t, std::size_t>> offsets;
    } cases[] = {
        {kFormatBgrPlanar, 300, std::pair{100, 200}},
        {kFormatBgrPlanar, 100, std::pair{33, 66}},
        {kFormatYuv420Planar, 96, std::pair{64, 80}},
        {kFormatYuv420Planar, 100, std::pair{66, 82}},
        {kFormatBgr, 300, std::nullopt},
        {kFormatMono, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.imageSize);
        const std::optional<PlanarOffsets> got = PlanarPlaneOffsets(c.format, c.imageSize);
        // This has to be an ASSERT, because the lines below dereference both optionals once one is
        // known to hold a value.
        ASSERT_EQ(got.has_value(), c.offsets.has_value());
        if (!got) continue;
        EXPECT_EQ(got->plane1, c.offsets->first);
        EXPECT_EQ(got->plane2, c.offsets->second);
    }
}

TEST(ImageCopy, NonPlanarFormatHasNoExtraPlanes) {
    OwnedImage source, copy;
    // Interleaved BGR has the same 24 bits a pixel as the planar format, so the format code and
    // not the depth must decide about planes.
    ASSERT_TRUE(source->Allocate(64, 8, 24, 8, kFormatBgr));
    ASSERT_TRUE(copy->Copy(source.image));
    EXPECT_EQ(copy->GetImageData()->plane1, nullptr);
    EXPECT_EQ(copy->GetImageData()->plane2, nullptr);
}

TEST(ImageCopy, EqualInfoReusesTheBuffer) {
    OwnedImage source, copy;
    ASSERT_TRUE(source->Allocate(320, 240, 8, 8, kFormatMono));
    ASSERT_TRUE(copy->Allocate(320, 240, 8, 8, kFormatMono));
    // The address is kept to prove that Copy writes into the existing buffer when both ImageInfo
    // are equal and the capacity suffices.
    std::uint8_t* buffer = copy.Pixels();
    source->SetTimestamp(12, 345, 678);
    FillPattern(source.Pixels(), 320 * 240, 9);
    ASSERT_TRUE(copy->Copy(source.image));
    EXPECT_EQ(copy.Pixels(), buffer);
    EXPECT_EQ(std::memcmp(copy.Pixels(), source.Pixels(), 320 * 240), 0);
    EXPECT_EQ(copy->GetImageData()->timestamp, (FrameTimestamp{12, 345, 678}));
}

TEST(ImageCopy, FormatChangeReallocatesAndTheFlagIsNotCopied) {
    OwnedImage source, copy;
    // The first depth sets the size: 100 * 100 * 16 / 8 = 20000 bytes, although the second depth
    // is 12.
    ASSERT_TRUE(source->Allocate(100, 100, 16, 12, kFormatMonoLE));
    source->GetImageData()->flag = 7;
    ASSERT_TRUE(copy->Allocate(10, 10, 8, 8, kFormatMono));
    ASSERT_TRUE(copy->Copy(source.image));
    EXPECT_EQ(*copy->GetImageInfo(), *source->GetImageInfo());
    EXPECT_EQ(copy->BufferCapacity(), ImageBufferSize(20000 + 8));
    // The source's 7 must not arrive; the destination keeps the 1 that an allocated image has.
    EXPECT_EQ(copy->GetImageData()->flag, 1);
}

// An image that got its ImageInfo through SetImageInfo has no buffer: Copy must allocate one.
TEST(ImageCopy, EqualInfoWithoutBufferAllocates) {
    OwnedImage source, copy;
    ASSERT_TRUE(source->Allocate(64, 64, 8, 8, kFormatMono));
    FillPattern(source.Pixels(), 4096, 1);
    // This records numbers without allocating, so the two ImageInfo compare equal while the copy
    // has no pixels.
    copy->SetImageInfo(64, 64, 8, 8, 4096, kFormatMono);
    ASSERT_TRUE(copy->Copy(source.image));
    ASSERT_NE(copy.Pixels(), nullptr);
    EXPECT_EQ(copy->BufferCapacity(), 8192u);
    EXPECT_EQ(std::memcmp(copy.Pixels(), source.Pixels(), 4096), 0);
}

// An adopted buffer holds imageSize bytes unless its giver said more; one that is too small for
// the ImageInfo is replaced instead of overrun.
TEST(ImageCopy, AdoptedBufferCapacityDecidesReuse) {
    OwnedImage source;
    ASSERT_TRUE(source->Allocate(64, 64, 8, 8, kFormatMono));
    struct Case {
        std::size_t bufferBytes;
        // Empty means that the giver states no capacity and imageSize counts instead.
        std::optional<std::size_t> statedCapacity;
        std::uint32_t claimedSize;
        bool reused;
    };
    // The first row shows that reuse asks for just the 4096 image bytes, without the 8 that a new
    // allocation adds. In the second the block really has 4096 bytes, but the stated 100 is what
    // counts, so the buffer is replaced.
    for (const Case& c : {Case{4096, std::nullopt, 4096, true}, Case{4096, 100, 4096, false},
                          Case{8192, 8192, 4096, true}}) {
        OwnedImage copy;
        // The ImageInfo is set before the buffer is handed over, because an unstated capacity is
        // taken from its imageSize.
        copy->SetImageInfo(64, 64, 8, 8, c.claimedSize, kFormatMono);
        ImageData data;
        data.plane0 = AllocateImageBlock(c.bufferBytes);
        copy->SetImageData(data, c.statedCapacity);
        ASSERT_TRUE(copy->Copy(source.image));
        EXPECT_EQ(copy.Pixels() == data.plane0, c.reused) << c.bufferBytes;
    }
}

TEST(ImageCopy, ReadsNoMoreThanTheSourceHolds) {
    OwnedImage source, copy;
    // The ImageInfo claims 4096 bytes while the adopted block has 1000, so a copy guided by
    // imageSize would read 3096 bytes past its end.
    source->SetImageInfo(64, 64, 8, 8, 4096, kFormatMono);
    ImageData data;
    data.plane0 = AllocateImageBlock(1000);
    FillPattern(data.plane0, 1000, 5);
    source->SetImageData(data, 1000);
    ASSERT_TRUE(copy->Copy(source.image));
    // Just the bytes that the source holds are compared; the contents of the rest are left open.
    EXPECT_EQ(std::memcmp(copy.Pixels(), data.plane0, 1000), 0);
}

TEST(ImageCopy, SetImageDataWithTheSameBufferKeepsItsCapacity) {
    OwnedImage img;
    ASSERT_TRUE(img->Allocate(100, 1, 8, 8, kFormatMono));
    // The ImageData goes back with the same plane0 and a new timestamp. If that counted as
    // adopting a buffer, the capacity would drop from 8192 to the imageSize of 100.
    ImageData data = *img->GetImageData();
    data.timestamp = {5, 6, 7};
    img->SetImageData(data);
    EXPECT_EQ(img->BufferCapacity(), 8192u);
    EXPECT_EQ(img->GetImageData()->timestamp, (FrameTimestamp{5, 6, 7}));
}

TEST(ImageBuffer, EnsureBufferGrowsOnlyWhenNeeded) {
    OwnedImage img;
    img->SetImageInfo(100, 100, 8, 8, 10000, kFormatMono);
    // 10008 bytes round up to two blocks, 16384. EnsureBuffer adds no 8 of its own: asking for
    // 16384 still fits, and 16385 needs a third block, 24576.
    ASSERT_TRUE(img->EnsureBuffer(10008));
    std::uint8_t* first = img.Pixels();
    EXPECT_EQ(img->BufferCapacity(), 16384u);
    ASSERT_TRUE(img->EnsureBuffer(16384));
    EXPECT_EQ(img.Pixels(), first);
    ASSERT_TRUE(img->EnsureBuffer(16385));
    EXPECT_EQ(img->BufferCapacity(), 24576u);
    // Growing the buffer leaves the ImageInfo alone.
    EXPECT_EQ(img->GetImageInfo()->imageSize, 10000u);
}

// User data follows only into an image that already holds a block, and only with a plausible
// block size.
TEST(ImageCopy, UserDataRules) {
    struct Case {
        const char* name;
        bool destinationHasBlock;
        std::int32_t sourceBlockSize;  // stored blockSize of the source's block
        bool copied;
    };
    // A stored size is plausible above 0 and below twice this capacity. With 8192 that makes 16383
    // the largest accepted and 16384 the first refused.
    const std::size_t bufferBytes = ImageBufferSize(256 + 8);  // 8192
    for (const Case& c :
         {Case{"no block in the destination", false, 20, false},
          Case{"plausible size", true, 20, true}, Case{"size 0", true, 0, false},
          Case{"size of two buffers", true, std::int32_t(2 * bufferBytes), false},
          Case{"just below two buffers", true, std::int32_t(2 * bufferBytes - 1), true}}) {
        SCOPED_TRACE(c.name);
        OwnedImage source, copy;
        ASSERT_TRUE(source->Allocate(16, 16, 8, 8, kFormatMono));
        // The payload is made as large as the biggest size tried, so the plausibility rule decides
        // these rows and not the block's real length.
        std::uint8_t* block = source->AllocateUserData(8, 2 * std::int32_t(bufferBytes));
        ASSERT_NE(block, nullptr);
        FillPattern(block + 4, 2 * bufferBytes, 11);
        // Overwrites the size word that AllocateUserData stored; the fill above starts at byte 4
        // to stay clear of it.
        std::memcpy(block, &c.sourceBlockSize, 4);
        ASSERT_TRUE(copy->Allocate(16, 16, 8, 8, kFormatMono));
        if (c.destinationHasBlock) {
            ASSERT_NE(copy->AllocateUserData(21, 4), nullptr);
        }
        ASSERT_TRUE(copy->Copy(source.image));
        const ImageData& data = *copy->GetImageData();
        if (c.copied) {
            EXPECT_EQ(data.userDataKind, 8);
            // A block takes up blockSize + 8 bytes in total, so that many must match.
            EXPECT_EQ(std::memcmp(data.userData, block, std::size_t(c.sourceBlockSize) + 8), 0);
        } else {
            // When nothing is copied, a destination with a block keeps its own kind 21 and one
            // without stays empty.
            EXPECT_EQ(data.userDataKind, c.destinationHasBlock ? 21 : 0);
            EXPECT_EQ(data.userData == nullptr, !c.destinationHasBlock);
        }
    }
}

// A blockSize word that claims more than the source's block holds is never followed past the
// block's end; a block adopted without a known size is judged by the plausibility rule alone.
TEST(ImageCopy, UserDataIsNeverReadPastTheSourceBlock) {
    constexpr std::int32_t kClaimedSize = 4000;  // plausible for the frame
    for (const bool adopted : {false, true}) {
        SCOPED_TRACE(adopted ? "adopted block of the claimed size" : "allocated 16-byte block");
        OwnedImage source, copy;
        ASSERT_TRUE(source->Allocate(16, 16, 8, 8, kFormatMono));
        std::uint8_t* block = nullptr;
        if (adopted) {
            ImageData data = *source->GetImageData();
            // The adopted block really has the 4008 bytes that a size word of 4000 stands for, so
            // reading them stays inside it.
            data.userData = block = AllocateImageBlock(kClaimedSize + 8);
            ASSERT_NE(block, nullptr);
            data.userDataKind = 8;
            FillPattern(block, kClaimedSize + 8, 3);
            source->SetImageData(std::move(data));
        } else {
            // For a block that the image allocated itself the length is known, so the false 4000
            // written below must be caught although it passes the plausibility rule.
            block = source->AllocateUserData(8, 16);
            ASSERT_NE(block, nullptr);
        }
        std::memcpy(block, &kClaimedSize, 4);
        ASSERT_TRUE(copy->Allocate(16, 16, 8, 8, kFormatMono));
        ASSERT_NE(copy->AllocateUserData(21, 4), nullptr);
        ASSERT_TRUE(copy->Copy(source.image));
        const ImageData& data = *copy->GetImageData();
        if (adopted) {
            EXPECT_EQ(data.userDataKind, 8);
            EXPECT_EQ(std::memcmp(data.userData, block, kClaimedSize + 8), 0);
        } else {
            EXPECT_EQ(data.userDataKind, 21);
            // The destination's own block is untouched: 4 payload bytes plus 4 make 8.
            EXPECT_EQ(UserDataBlockSize(data.userData), 8);
        }
    }
}

TEST(ImageCopy, FormatChangeDropsTheDestinationsUserData) {
    OwnedImage source, copy;
    ASSERT_TRUE(source->Allocate(16, 16, 8, 8, kFormatMono));
    ASSERT_NE(source->AllocateUserData(8, 16), nullptr);
    // The different width makes the two ImageInfo differ. The destination's block is dropped with
    // its old buffer, and as user data follows only into an existing block, the source's is not
    // taken over either.
    ASSERT_TRUE(copy->Allocate(32, 16, 8, 8, kFormatMono));
    ASSERT_NE(copy->AllocateUserData(8, 16), nullptr);
    ASSERT_TRUE(copy->Copy(source.image));
    EXPECT_EQ(copy->GetImageData()->userData, nullptr);
    EXPECT_EQ(copy->GetImageData()->userDataKind, 0);
}

TEST(ImageUserData, BlockLayoutAndRefusedLengths) {
    OwnedImage img;
    // User data needs no pixel buffer; this image was never allocated.
    std::uint8_t* block = img->AllocateUserData(16, 100, 50);
    ASSERT_NE(block, nullptr);
    // The size word counts the payload plus 4 and leaves out the 50 extra bytes.
    EXPECT_EQ(UserDataBlockSize(block), 104);
    EXPECT_EQ(img->GetImageData()->userDataKind, 16);
    std::memset(block, 0, 100 + 50 + 12);  // the whole allocation is usable
    // A refused call also drops the block held before, here the 100-byte one on the first pass.
    // INT32_MAX is refused because adding the block's own bytes would exceed 32 bits.
    for (auto [length, extra] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{INT32_MAX, 0}}) {
        EXPECT_EQ(img->AllocateUserData(16, length, extra), nullptr);
        EXPECT_EQ(img->GetImageData()->userData, nullptr);
        EXPECT_EQ(img->GetImageData()->userDataKind, 0);
    }
    img->FreeUserData();  // nothing left to free
}

TEST(ImageCopy, CopiesMetadataDeep) {
    OwnedImage source, copy;
    ASSERT_TRUE(source->Allocate(8, 8, 8, 8, kFormatMono));
    YMetadata item;
    item.SetType(34);
    const std::uint8_t value[4] = {1, 2, 3, 4};
    item.SetData(value, sizeof value);
    item.SetText(L"01:02:03:04");
    source->AddMetadata(item);
    // The same item is changed and added again; the types 34 and -5 found below prove that
    // AddMetadata stores a copy.
    item.SetType(-5);
    source->AddMetadata(item);
    ASSERT_TRUE(copy->Allocate(8, 8, 8, 8, kFormatMono));
    // The destination starts with more items than the source, so a count of 2 shows that the list
    // is replaced, neither appended to nor partly kept.
    copy->AddMetadata(YMetadata{});
    copy->AddMetadata(YMetadata{});
    copy->AddMetadata(YMetadata{});
    ASSERT_TRUE(copy->Copy(source.image));
    ASSERT_EQ(copy->GetMetadataCount(), 2);
    EXPECT_EQ(copy->GetMetadata(0)->Type(), 34);
    EXPECT_EQ(copy->GetMetadata(1)->Type(), -5);
    // Changing the source afterwards exposes shared text, and the differing Data() pointers rule
    // out shared bytes.
    source->GetMetadata(0)->SetText(L"changed");
    EXPECT_STREQ(copy->GetMetadata(0)->Text(), L"01:02:03:04");
    EXPECT_NE(copy->GetMetadata(0)->Data(), source->GetMetadata(0)->Data());
    EXPECT_EQ(std::memcmp(copy->GetMetadata(0)->Data(), value, 4), 0);
}

// Copy replaces the destination's metadata, so without a special case a copy onto itself could
// lose the very items it is about to read.
TEST(ImageCopy, CopyOfItselfChangesNothing) {
    OwnedImage img;
    ASSERT_TRUE(img->Allocate(8, 8, 8, 8, kFormatMono));
    FillPattern(img.Pixels(), 64, 2);
    img->AddMetadata(YMetadata{});
    std::uint8_t* buffer = img.Pixels();
    ASSERT_TRUE(img->Copy(img.image));
    EXPECT_EQ(img.Pixels(), buffer);
    EXPECT_EQ(img->GetMetadataCount(), 1);
}

}  // namespace
}  // namespace seqlib
