/*
 * Checks the behaviour that sequencers share, using FakeSequencer objects that expose their header
 * and count flushes. Setters are therefore verified twice: through the matching getter and in the
 * header field or flush count behind it. Tests that build a sequencer run on a fixture holding a
 * temporary registry, while the static helpers for rounding, timestamp order and plane layout are
 * called directly and need no fixture. Several tests preload output variables with values that no
 * correct call would produce, so an output left alone can be told from one that was written.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/FakeSequencer.h"

namespace seqlib {
namespace {

class SequencerBaseTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so this exists before the sequencer in the test
    // body is constructed and outlives it.
    testing_support::TempRegistry registry_;
};

TEST_F(SequencerBaseTest, DefaultsOfANewSequencer) {
    FakeSequencer s;
    EXPECT_EQ(s.GetPlaybackRate(), 30.0);
    EXPECT_EQ(s.GetMaxTimestampGap(), 5000);
    EXPECT_EQ(s.GetSkipCount(), 0);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_FALSE(s.IsFixedRatePlayback());  // the last playback mode counts as timestamped
    EXPECT_FALSE(s.IsPlaybackLagging());
    // An empty range: the minimum starts at the largest 32-bit value and the maximum at 0, so
    // minimum above maximum means no size has been recorded.
    EXPECT_EQ(s.GetMinCompressedSize(), 0xFFFFFFFFu);
    EXPECT_EQ(s.GetMaxCompressedSize(), 0u);
    EXPECT_EQ(s.GetUserValue2(), -1);
    EXPECT_EQ(s.GetGopLength(), 30);
    EXPECT_EQ(s.GetBitRate(), 5000000);
}

TEST_F(SequencerBaseTest, OperationsThatDoNotApply) {
    FakeSequencer s;
    EXPECT_TRUE(s.SortByTimestamp());
    EXPECT_EQ(s.GetLastErrorCode(), 0);
    // Refused without recording an error: the code stays 0, so a caller has to look at the return
    // value.
    EXPECT_FALSE(s.AttachMetadataFile(100, 10));
    EXPECT_EQ(s.GetLastErrorCode(), 0);
    {
        // The capture's scope covers Preallocate alone, and the whole text is compared, so one
        // extra trace line would fail the test.
        testing_support::DebugCapture capture;
        EXPECT_FALSE(s.Preallocate(1000000, 10));
        EXPECT_EQ(s.GetLastErrorCode(), 73);
        EXPECT_EQ(capture.Joined(), L"Quorin: This feature is unsupported\n");
    }
    EXPECT_EQ(s.GetPreallocatedCount(), 0u);
    EXPECT_FALSE(s.ReservedOperation(1, 2, 3, 4));
    EXPECT_FALSE(s.SetColorProcessing(nullptr));
    EXPECT_FALSE(s.IsAsyncCompressionActive());
    EXPECT_TRUE(s.SetDecodeOnRead(false));
}

TEST_F(SequencerBaseTest, PlainSettersAndGetters) {
    FakeSequencer s;
    // A negative gap is clamped to 0, whereas the negative playback rate below is kept as given.
    s.SetMaxTimestampGap(-5);
    EXPECT_EQ(s.GetMaxTimestampGap(), 0);
    s.SetMaxTimestampGap(1234);
    EXPECT_EQ(s.GetMaxTimestampGap(), 1234);
    s.SetPlaybackRate(-12.5);
    EXPECT_EQ(s.GetPlaybackRate(), -12.5);
    s.SetSkipCount(3);
    EXPECT_EQ(s.GetSkipCount(), 3);
    s.SetLoopStart(7);
    EXPECT_EQ(s.GetLoopStart(), 7u);
    EXPECT_EQ(s.Header().loopStart, 7);
    s.SetFixedFrameSize(true, 4096);
    EXPECT_EQ(s.Header().fixedFrameSize, 4096);
    // Switching the fixed size off stores 0 and ignores the 4096 passed along with it.
    s.SetFixedFrameSize(false, 4096);
    EXPECT_EQ(s.Header().fixedFrameSize, 0);
    s.SetLogCompressSize(true);
    EXPECT_EQ(s.GetMinCompressedSize(), 0xFFFFFFFFu);
}

// Keeps the two user values of each call in order, so a test can check both how often the receiver
// was called and with what.
class RecordingCallbacks : public YSequencerCallbacks {
  public:
    void OnFrameWritten(std::uintptr_t user1, std::uintptr_t user2) override {
        calls.push_back({user1, user2});
    }
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> calls;
};

TEST_F(SequencerBaseTest, CallbacksCarryPointerSizedUserValuesAndNullRestoresTheBuiltIn) {
    FakeSequencer s({FrameTimestamp{}});
    RecordingCallbacks client;
    const auto pointerValue = reinterpret_cast<std::uintptr_t>(&client);
    ASSERT_TRUE(s.SetCallbacks(&client, 7, pointerValue));
    s.WriteFrame(nullptr);
    ASSERT_EQ(client.calls.size(), 1u);
    EXPECT_EQ(client.calls[0].first, 7u);
    EXPECT_EQ(client.calls[0].second, pointerValue);  // no bits lost on a 64-bit machine

    // The count staying at 1 after the next write shows that the earlier client is no longer
    // called.
    ASSERT_TRUE(s.SetCallbacks(nullptr, 1, 2));
    s.WriteFrame(nullptr);  // goes to the built-in empty receiver
    EXPECT_EQ(client.calls.size(), 1u);
}

TEST_F(SequencerBaseTest, DescriptionMovesAllTwoHundredFiftySixUnits) {
    FakeSequencer s;
    char16_t out[kDescriptionUnits];
    ASSERT_TRUE(s.GetDescription(out));
    EXPECT_EQ(std::u16string(out), u"No Description");

    char16_t in[kDescriptionUnits];
    // Fills the array with 0x4E00 to 0x4EFF: all units differ and none is zero. A copy that stops
    // at a terminator, or keeps the last unit for one, would fail the comparison.
    for (std::size_t i = 0; i < kDescriptionUnits; ++i)
        in[i] = static_cast<char16_t>(0x4E00 + i);
    ASSERT_TRUE(s.SetDescription(in));
    EXPECT_EQ(s.flushes, 1);
    ASSERT_TRUE(s.GetDescription(out));
    EXPECT_TRUE(std::equal(std::begin(in), std::end(in), std::begin(out)));
    EXPECT_EQ(s.Header().description[255], in[255]);

    s.SetDescriptionFormat(2);
    EXPECT_EQ(s.GetDescriptionFormat(), 2);
    EXPECT_EQ(s.flushes, 2);
}

TEST_F(SequencerBaseTest, BayerPatternOnlyForTheSequencersBayerFormats) {
    // `stored` goes into the header and `read` is what must come back. Values outside 0 to 3, such
    // as 7 and -1, read as 0.
    struct Case {
        std::uint32_t format;
        std::int32_t stored;
        bool isBayer;
        std::int32_t read;
    };
    const Case cases[] = {
        {101, 7, true, 0},  {101, 1, true, 1},  {113, 2, true, 2}, {115, 3, true, 3},
        {132, 0, true, 0},  {134, -1, true, 0}, {138, 3, true, 3}, {100, 1, false, 0},
        {920, 2, false, 0}, {112, 2, false, 0},
    };
    for (const Case& c : cases) {
        FakeSequencer s;
        s.MutableHeader().imageInfo.imageFormat = c.format;
        s.SetBayerPattern(c.stored);
        // No case expects 99, so a format that is not Bayer must still write 0 here besides
        // returning false.
        std::int32_t pattern = 99;
        EXPECT_EQ(s.GetBayerPattern(pattern), c.isBayer) << c.format;
        EXPECT_EQ(pattern, c.read) << c.format << " " << c.stored;
        EXPECT_EQ(s.IsBayer(), c.isBayer);
    }
}

TEST_F(SequencerBaseTest, ReferenceTime) {
    FakeSequencer s;
    std::int32_t seconds = -1;
    std::uint16_t ms = 1, us = 2;
    EXPECT_FALSE(s.GetReferenceTime(seconds, ms, us));
    EXPECT_EQ(seconds, -1);  // untouched
    s.SetReferenceTime(1700000000, 250, 125);
    EXPECT_EQ(s.flushes, 1);
    EXPECT_TRUE(s.HasReferenceTime());
    EXPECT_EQ(s.GetFlags() & kFlagReferenceTime, kFlagReferenceTime);
    ASSERT_TRUE(s.GetReferenceTime(seconds, ms, us));
    EXPECT_EQ(seconds, 1700000000);
    EXPECT_EQ(ms, 250);
    EXPECT_EQ(us, 125);
    // A second flag is set so that clearing the reference time is seen to remove its own bit only.
    s.SetFlags(s.GetFlags() | kFlagMetadataFile);
    s.ClearReferenceTime();
    EXPECT_FALSE(s.HasReferenceTime());
    EXPECT_EQ(s.GetFlags(), kFlagMetadataFile);
    EXPECT_EQ(s.Header().referenceTimeSeconds, 0);
    EXPECT_EQ(s.Header().referenceTimeMicroseconds, 0);
}

TEST_F(SequencerBaseTest, LogCompressSizeComesFromTheRegistry) {
    platform::Registry registry = platform::Registry::CurrentUser();
    EXPECT_FALSE(FakeSequencer().LogCompressSizeSetting());
    EXPECT_TRUE(registry.KeyExists(L"Software\\Tessal"));  // opened with creation
    ASSERT_TRUE(registry.SetDword(L"Software\\Tessal", L"LogCompressSize", 1));
    EXPECT_TRUE(FakeSequencer().LogCompressSizeSetting());
    ASSERT_TRUE(registry.SetDword(L"Software\\Tessal", L"LogCompressSize", 0));
    EXPECT_FALSE(FakeSequencer().LogCompressSizeSetting());
    // A string value is not converted: L"1" counts as off, although the DWORD 1 counts as on.
    ASSERT_TRUE(registry.SetString(L"Software\\Tessal", L"LogCompressSize", L"1"));
    EXPECT_FALSE(FakeSequencer().LogCompressSizeSetting());
}

TEST(SequencerStatics, RoundUpToSector) {
    // Exact multiples of 8192 stay as they are, and 8193 goes up to 16384. The last case, 2^33,
    // would become 0 if the arithmetic were cut to 32 bits.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 0}, {1, 8192}, {8191, 8192}, {8192, 8192}, {8193, 16384}, {1ull << 33, 1ull << 33}};
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(YSequencer::RoundUpToSector(n), expected) << n;
}

TEST(SequencerStatics, CompareTimestamps) {
    EXPECT_EQ(YSequencer::CompareTimestamps(5, 1, 1, 5, 1, 1), 0);
    // Seconds decide first, then the second field, then the third: 6,0,0 is later than 5,999,999.
    EXPECT_EQ(YSequencer::CompareTimestamps(6, 0, 0, 5, 999, 999), 1);
    EXPECT_EQ(YSequencer::CompareTimestamps(-1, 0, 0, 0, 0, 0), -1);  // seconds are signed
    EXPECT_EQ(YSequencer::CompareTimestamps(5, 2, 0, 5, 1, 999), 1);
    // Read as a signed 16-bit number, 0xFFFF would be -1 and the result would flip to -1.
    EXPECT_EQ(YSequencer::CompareTimestamps(5, 1, 0xFFFF, 5, 1, 1), 1);  // unsigned sub-fields
}

TEST(SequencerStatics, PlaneLayoutOfTimeOfFlightFormats) {
    struct Case {
        std::uint32_t format;
        bool handled;
        std::ptrdiff_t plane1, plane2;  // offsets from plane 0; -1 = null
    };
    // 8 x 4 pixels at 16 bits: A = 32 pixels, intensity I = 64 bytes.
    const Case cases[] = {
        {4000, true, -1, -1}, {4001, true, 64, -1},      {4002, true, 64, -1},
        {4003, true, -1, 64}, {4004, true, 64, 64 + 64}, {4005, true, 64, 64 + 128},
        {100, false, -1, -1}, {3999, false, -1, -1},     {4006, false, -1, -1},
    };
    for (const Case& c : cases) {
        CQuorinImage image;
        ASSERT_TRUE(image.Allocate(8, 4, 16, 16, 100));
        // The format is changed after allocation, so the plane pointers checked below are the ones
        // SetPlaneLayout sets for it. For 4005, plane 1 starts at 64 and plane 2 at 64 + 128 =
        // 192.
        image.GetImageInfo()->imageFormat = c.format;
        ImageData& data = *image.GetImageData();
        EXPECT_EQ(YSequencer::SetPlaneLayout(&image), c.handled) << c.format;
        // Maps a null plane to -1 before subtracting, since a difference with a null pointer has
        // no meaning.
        const auto offset = [&](std::uint8_t* plane) -> std::ptrdiff_t {
            return plane == nullptr ? -1 : plane - data.plane0;
        };
        EXPECT_EQ(offset(data.plane1), c.plane1) << c.format;
        EXPECT_EQ(offset(data.plane2), c.plane2) << c.format;
        image.Release(true);
    }
    EXPECT_FALSE(YSequencer::SetPlaneLayout(nullptr));
}

TEST(SequencerStatics, PlaneLayoutNeverPointsPastTheBuffer) {
    CQuorinImage image;
    ASSERT_TRUE(image.Allocate(8, 4, 16, 16, 100));
    // A geometry from a damaged file that claims far more pixels than the buffer holds.
    image.GetImageInfo()->width = 100000;
    // 100000 x 100000 is 10,000,000,000 pixels, more than 32 bits can count, so plane sizes need
    // 64-bit arithmetic before they are compared with the buffer.
    image.GetImageInfo()->height = 100000;
    image.GetImageInfo()->imageFormat = 4005;
    // True means that the format is handled, not that its planes exist: planes that do not fit are
    // left null, so callers must check each pointer before using it.
    EXPECT_TRUE(YSequencer::SetPlaneLayout(&image));
    EXPECT_EQ(image.GetImageData()->plane1, nullptr);
    EXPECT_EQ(image.GetImageData()->plane2, nullptr);
    image.Release(true);
}

}  // namespace
}  // namespace seqlib
