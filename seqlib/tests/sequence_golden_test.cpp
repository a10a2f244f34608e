// A sequence checked in as this library wrote it once (data/golden.seq and its per-frame
// metadata file golden.seq.metadata): three 6 x 4 frames of 12-bit grey in 16-bit samples, each
// with a timestamp and two metadata items, a frame rate and a description. Reading it back
// pins the file format: a change in how the header, the frames, their timestamps or the
// metadata records are read shows as a changed value or digest here.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/Sequence.h"
#include "seqlib/YImage.h"

namespace {

namespace fs = std::filesystem;

// FNV-1a, 64 bits.
class Digest {
  public:
    void Add(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            value_ ^= bytes[i];
            value_ *= 1099511628211u;
        }
    }
    // Little-endian, as many bytes as the value's type holds.
    template <class Integer>
    void AddLittleEndian(Integer value) {
        const auto bits = static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < sizeof(Integer); ++i) {
            const auto byte = static_cast<std::uint8_t>(bits >> (8 * i));
            Add(&byte, 1);
        }
    }
    std::uint64_t Value() const { return value_; }

  private:
    std::uint64_t value_ = 14695981039346656037u;
};

// A frame's digest: its pixel bytes, then its timestamp (s32 seconds, u16 milliseconds, u16
// microseconds), then each metadata item's s32 type, s32 length and bytes.
std::uint64_t FrameDigest(const YImage& frame) {
    Digest digest;
    digest.Add(frame.GetData(), frame.GetImageSize());
    digest.AddLittleEndian(frame.GetTimestampSeconds());
    digest.AddLittleEndian(frame.GetTimestampMilliseconds());
    digest.AddLittleEndian(frame.GetTimestampMicroseconds());
    for (int i = 0; i < frame.GetMetadataCount(); ++i) {
        const YMetadata& item = *frame.GetMetadata(i);
        digest.AddLittleEndian(item.Type());
        digest.AddLittleEndian(item.Length());
        digest.Add(item.Data(), item.Bytes().size());
    }
    return digest.Value();
}

class GoldenSequence : public ::testing::Test {
  protected:
    // A copy, so that opening the sequence can never change the checked-in file.
    void SetUp() override {
        const fs::path data = fs::path(__FILE__).parent_path() / "data";
        for (const char* name : {"golden.seq", "golden.seq.metadata"}) {
            ASSERT_TRUE(fs::copy_file(data / name, dir_.Path() / name)) << name;
        }
        ASSERT_TRUE(sequence_.Open(dir_.File(L"golden.seq").c_str()));
    }
    ~GoldenSequence() override { YImage::DeleteImage(frame_); }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    YSequence sequence_;
    YImage* frame_ = YImage::CreateImage();
};

TEST_F(GoldenSequence, HeaderReadsAsWritten) {
    EXPECT_EQ(sequence_.GetCompressionType(), kCompressionRaw);
    EXPECT_EQ(sequence_.GetFrameCount(), 3u);
    EXPECT_EQ(sequence_.GetWidth(), 6u);
    EXPECT_EQ(sequence_.GetHeight(), 4u);
    EXPECT_EQ(sequence_.GetBitDepth(), 16u);
    EXPECT_EQ(sequence_.GetRealBitDepth(), 12u);
    EXPECT_EQ(sequence_.GetImageFormat(), std::uint32_t{kFormatMono});
    EXPECT_EQ(sequence_.GetImageSize(), 48u);
    EXPECT_DOUBLE_EQ(sequence_.GetFrameRate(), 25.0);
    char16_t description[seqlib::kDescriptionUnits];
    ASSERT_TRUE(sequence_.GetDescription(description));
    EXPECT_EQ(std::u16string(description),
              u"Three 6 x 4 frames of 12-bit grey with a counter and an exposure per frame");
}

TEST_F(GoldenSequence, FramesMatchTheirPinnedDigests) {
    struct Frame {
        std::int32_t seconds;
        std::uint16_t milliseconds, microseconds;
        std::uint64_t digest;
    };
    const Frame frames[] = {
        {1700000000, 0, 0, 0xf2c8928ddd876eb5},
        {1700000000, 40, 125, 0x7113d7ca7d0b5f9c},
        {1700000001, 999, 999, 0x201f8ac04e486430},
    };
    for (std::uint32_t n = 1; n <= std::size(frames); ++n) {
        SCOPED_TRACE(n);
        const Frame& expected = frames[n - 1];
        ASSERT_TRUE(sequence_.ReadFrame(*frame_, n));
        EXPECT_EQ(frame_->GetTimestampSeconds(), expected.seconds);
        EXPECT_EQ(frame_->GetTimestampMilliseconds(), expected.milliseconds);
        EXPECT_EQ(frame_->GetTimestampMicroseconds(), expected.microseconds);
        ASSERT_EQ(frame_->GetMetadataCount(), 2);
        EXPECT_EQ(frame_->GetMetadata(0)->Type(), 4);  // Integer: a frame counter
        EXPECT_EQ(frame_->GetMetadata(1)->Type(), 6);  // Double: an exposure
        EXPECT_EQ(FrameDigest(*frame_), expected.digest);
    }
}

}  // namespace
