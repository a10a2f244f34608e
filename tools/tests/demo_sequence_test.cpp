// The demo sequence: what the viewer finds when it opens one (frames, format, pattern, rate,
// timestamps, description, marker flag and file), that the mosaic follows the header's
// pattern, and the refusals that keep a bad argument from writing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/Sequence.h"
#include "seqlib/YImage.h"
#include "tools/DemoScene.h"
#include "tools/DemoSequence.h"
#include "viewer/core/Description.h"
#include "viewer/core/EventMarkers.h"

namespace {

using demo::Channel;

TEST(DemoSceneTest, BayerChannelFollowsTheTopLeftCellOfEachPattern) {
    struct Case {
        std::int32_t pattern;
        Channel cell[4];  // (0,0), (1,0), (0,1), (1,1)
    };
    const Channel R = Channel::kRed, G = Channel::kGreen, B = Channel::kBlue;
    const Case cases[] = {
        {0, {G, B, R, G}}, {1, {G, R, B, G}}, {2, {B, G, G, R}}, {3, {R, G, G, B}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The cell repeats every two pixels both ways.
        for (std::uint32_t y = 0; y < 4; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                // The cell is stored row by row: pixel (3, 2) has x odd and y even, which gives
                // entry 1, the one for (1,0).
                EXPECT_EQ(demo::BayerChannel(c.pattern, x, y), c.cell[(y % 2) * 2 + x % 2]);
            }
        }
    }
}

// The cases pin three rules: each ".seq" in the file name changes and not just the last, folder
// names are left alone, and the ending is matched by case.
TEST(DemoSequenceTest, MarkerFileIsTheSequenceNameWithXmlInPlaceOfSeq) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"/data/run/demo.seq", L"/data/run/demo.xml"},
        {L"demo.seq", L"demo.xml"},
        {L"/data/a.seq.b.seq", L"/data/a.xml.b.xml"},
        {L"/data/demo.SEQ", L""},  // would be the sequence itself
        {L"/data.seq/demo", L""},
    };
    for (const auto& [sequence, markers] : cases) {
        EXPECT_EQ(demo::MarkerFileFor(sequence), markers) << platform::WideToUtf8(sequence);
    }
}

// Gives each test a temporary folder, a target path in it and the default settings cut to 10
// frames. Members are built in the order declared, so dir_ must stay above path_, which is made
// from it.
class DemoSequenceFileTest : public ::testing::Test {
  protected:
    static constexpr std::uint32_t kFrames = 10;

    DemoSequenceFileTest() { settings_.frames = kFrames; }
    // The fixture owns frame_ as a raw pointer, so it has to be released here.
    ~DemoSequenceFileTest() override { YImage::DeleteImage(frame_); }

    // The stored samples of frame n (1-based).
    std::vector<std::uint8_t> ReadSamples(YSequence& sequence, std::uint32_t n) {
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. The
        // samples are copied out since the next read reuses frame_.
        EXPECT_TRUE(sequence.ReadFrame(*frame_, n));
        return {frame_->GetData(), frame_->GetData() + frame_->GetImageSize()};
    }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    std::wstring path_ = dir_.File(L"demo.seq");
    demo::DemoSettings settings_;
    YImage* frame_ = YImage::CreateImage();
};

TEST_F(DemoSequenceFileTest, ReopensAsARawBayerSequenceWithTimestampsAndDescription) {
    std::wstring error;
    ASSERT_TRUE(demo::WriteDemoSequence(path_, settings_, error)) << platform::WideToUtf8(error);

    YSequence sequence;
    ASSERT_TRUE(sequence.Open(path_.c_str()));
    EXPECT_EQ(sequence.GetFrameCount(), kFrames);
    EXPECT_EQ(sequence.GetCompressionType(), kCompressionRaw);
    EXPECT_EQ(sequence.GetImageFormat(), std::uint32_t{kFormatMonoBayer});
    EXPECT_EQ(sequence.GetWidth(), settings_.width);
    EXPECT_EQ(sequence.GetHeight(), settings_.height);
    EXPECT_EQ(sequence.GetBitDepth(), 8u);
    EXPECT_DOUBLE_EQ(sequence.GetFrameRate(), 25.0);
    // Starts outside 0 .. 3, so a getter that left it untouched would fail the comparison below.
    std::int32_t pattern = -1;
    EXPECT_TRUE(sequence.IsBayer());
    ASSERT_TRUE(sequence.GetBayerPattern(pattern));
    EXPECT_EQ(pattern, settings_.bayerPattern);

    // 25 fps from the fixed start: 40 ms apart, strictly increasing.
    FrameTimestamp previous{};
    for (std::uint32_t n = 1; n <= kFrames; ++n) {
        SCOPED_TRACE(n);
        FrameTimestamp t;
        ASSERT_TRUE(sequence.GetFrameTimestamp(n, t.seconds, t.milliseconds, t.microseconds));
        // Frame 10 gives 9 * 40 = 360 ms. A step of 40 ms is whole, so the microseconds stay 0.
        const std::uint32_t ms = (n - 1) * 40;
        EXPECT_EQ(t, (FrameTimestamp{settings_.startSeconds + static_cast<std::int32_t>(ms / 1000),
                                     static_cast<std::uint16_t>(ms % 1000), 0}));
        if (n > 1) {
            EXPECT_EQ(CompareTimestamps(previous, t), -1);
        }
        previous = t;
    }

    char16_t field[seqlib::kDescriptionUnits];
    ASSERT_TRUE(sequence.GetDescription(field));
    const std::wstring description = viewer::DescriptionText(field);
    // A search back from position 0 can match only at the start, so the result 0 means that the
    // text begins with this prefix.
    EXPECT_EQ(description.rfind(L"Demo sequence: ", 0), 0u) << platform::WideToUtf8(description);
    EXPECT_NE(description.find(L"10 frames of 640 x 480 raw Bayer (RG-GB) at 25 fps"),
              std::wstring::npos)
        << platform::WideToUtf8(description);
}

TEST_F(DemoSequenceFileTest, FramesHoldTheMovingSceneMosaickedInTheHeadersPattern) {
    // Differs from the default pattern, so a writer that ignored the setting would be caught.
    settings_.bayerPattern = 2;  // BG-GR: blue at (0,0), red at (1,1)
    std::wstring error;
    ASSERT_TRUE(demo::WriteDemoSequence(path_, settings_, error)) << platform::WideToUtf8(error);
    YSequence sequence;
    ASSERT_TRUE(sequence.Open(path_.c_str()));

    // What is stored is what the scene renders.
    std::vector<std::uint8_t> expected(std::size_t{settings_.width} * settings_.height);
    const demo::SceneGeometry geometry{settings_.width, settings_.height, 2};
    // Index 4 is the middle of 10 frames, (10 - 1) / 2, shown 0.16 s after the start. The scene
    // counts from 0 and the sequence from 1, so the same frame is read back as number 5.
    demo::RenderFrame(geometry, 4, kFrames, 4 / 25.0, expected);
    const std::vector<std::uint8_t> noon = ReadSamples(sequence, 5);
    // Raw frames lose nothing, so they must match byte for byte.
    EXPECT_TRUE(noon == expected);
    EXPECT_FALSE(ReadSamples(sequence, 1) == noon);  // the scene moves

    // The sky at the top is blue: the blue sites of the pattern outshine the red ones.
    std::uint64_t blue = 0, red = 0;
    // Steps of 2 keep (x, y) on blue sites and (x + 1, y + 1) on red ones. The rows are the top
    // eighth, 0 to 59 of 480, and both sums take the same number of samples, so they can be
    // compared directly.
    for (std::uint32_t y = 0; y < settings_.height / 8; y += 2) {
        for (std::uint32_t x = 0; x < settings_.width; x += 2) {
            blue += noon[y * settings_.width + x];
            red += noon[(y + 1) * settings_.width + x + 1];
        }
    }
    EXPECT_GT(blue, 2 * red);
}

// With JPEG frames the demo opens as a JPEG Bayer sequence whose frames are the scene within
// the coding's error, its index moved into place with it.
TEST_F(DemoSequenceFileTest, JpegDemoReopensWithTheSceneInItsFrames) {
    settings_.compression = kCompressionJpeg;
    std::wstring error;
    ASSERT_TRUE(demo::WriteDemoSequence(path_, settings_, error)) << platform::WideToUtf8(error);
    // The index belongs in the stream that SetUseIndexFile(false) selects, so no separate index
    // file may appear beside the sequence.
    EXPECT_FALSE(platform::FileExists(path_ + L".idx"));
    YSequence sequence;
    ASSERT_TRUE(sequence.Open(path_.c_str()));
    EXPECT_EQ(sequence.GetFrameCount(), kFrames);
    EXPECT_EQ(sequence.GetCompressionType(), kCompressionJpeg);
    EXPECT_EQ(sequence.GetImageFormat(), std::uint32_t{kFormatMonoBayer});
    EXPECT_TRUE(sequence.IsBayer());
    std::vector<std::uint8_t> expected(std::size_t{settings_.width} * settings_.height);
    demo::RenderFrame({settings_.width, settings_.height, settings_.bayerPattern}, 4, kFrames,
                      4 / 25.0, expected);
    const std::vector<std::uint8_t> read = ReadSamples(sequence, 5);
    // Must hold before the loop below, which indexes both vectors with one counter.
    ASSERT_EQ(read.size(), expected.size());
    double errorSum = 0;
    for (std::size_t i = 0; i < read.size(); ++i)
        errorSum += std::abs(int(read[i]) - int(expected[i]));
    // The mean absolute difference per sample, in 8-bit levels; a lossy coding cannot be held to
    // equality.
    EXPECT_LT(errorSum / double(read.size()), 12.0);
}

TEST_F(DemoSequenceFileTest, MarkersLieBesideTheSequenceAndNameItsFrames) {
    std::wstring error;
    ASSERT_TRUE(demo::WriteDemoSequence(path_, settings_, error)) << platform::WideToUtf8(error);
    YSequence sequence;
    ASSERT_TRUE(sequence.Open(path_.c_str()));
    EXPECT_TRUE(sequence.HasEventMarkers());

    // The viewer finds the file beside the sequence, whatever the current folder.
    const std::wstring markerPath = viewer::LocateMarkerFile(path_);
    EXPECT_EQ(markerPath, dir_.File(L"demo.xml"));
    CSequenceEventMarkers markers;
    markers.Load(markerPath);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(markers.Markers().empty());

    std::vector<std::wstring> names;
    bool someInvalid = false;
    for (const viewer::EventMarker& marker : markers.Markers()) {
        SCOPED_TRACE(platform::WideToUtf8(marker.name));
        names.push_back(marker.name);
        someInvalid |= !marker.valid;
        // Fatal, because the number is used to look up the frame's timestamp next.
        ASSERT_GE(marker.frameIndex, 1u);
        ASSERT_LE(marker.frameIndex, kFrames);
        // Each marker carries the time of its frame.
        FrameTimestamp t;
        ASSERT_TRUE(sequence.GetFrameTimestamp(marker.frameIndex, t.seconds, t.milliseconds,
                                               t.microseconds));
        EXPECT_EQ(marker.timestamp, t.seconds);
        EXPECT_EQ(marker.timestampMilliseconds, t.milliseconds);
        EXPECT_FALSE(marker.timeString.empty());
        EXPECT_FALSE(marker.description.empty());
    }
    // Satisfied by the "Bird?" marker, the only one written as invalid.
    EXPECT_TRUE(someInvalid);
    for (const wchar_t* name : {L"Sunrise", L"Highest sun", L"Sunset"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
            << platform::WideToUtf8(name);
    }
    // Sunrise is added first and lies on the first frame, so its text is the start time. This also
    // relies on the order surviving the save and load.
    EXPECT_EQ(markers.Markers().front().timeString, L"2026-06-21 05:30:00.000 UTC");
}

TEST_F(DemoSequenceFileTest, H264DemoReopensWithItsFramesAndTimestamps) {
    settings_.compression = kCompressionH264;
    std::wstring error;
    ASSERT_TRUE(demo::WriteDemoSequence(path_, settings_, error)) << platform::WideToUtf8(error);
    // The index was written in the staging folder, so finding it here shows that it moved along
    // with the sequence.
    EXPECT_TRUE(std::filesystem::exists(platform::WideToUtf8(path_) + ":index"));

    YSequence sequence;
    ASSERT_TRUE(sequence.Open(path_.c_str()));
    EXPECT_EQ(sequence.GetCompressionType(), kCompressionH264);
    EXPECT_EQ(sequence.GetFrameCount(), kFrames);
    EXPECT_DOUBLE_EQ(sequence.GetFrameRate(), 25.0);
    for (const std::uint32_t n : {1u, 7u, kFrames}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(sequence.ReadFrame(*frame_, n));
        // H.264 frames read back as BGR and not as Bayer samples, so this test checks format and
        // times and does not compare pixels with the scene.
        EXPECT_EQ(frame_->GetImageFormat(), std::uint32_t{kFormatBgr});
        FrameTimestamp t;
        ASSERT_TRUE(sequence.GetFrameTimestamp(n, t.seconds, t.milliseconds, t.microseconds));
        // Compares with the function the writer used, turning the sequence's 1-based number into a
        // 0-based index.
        EXPECT_EQ(t, demo::DemoFrameTime(settings_, n - 1));
    }
}

TEST_F(DemoSequenceFileTest, RefusesBadSettingsAndNamesWithoutWritingAnything) {
    struct Case {
        const wchar_t* name;
        std::uint32_t frames;
    };
    // Each entry breaks one rule: a count below the range, a count above it, and a name without
    // the ".seq" ending.
    const Case cases[] = {
        {L"demo.seq", 0},
        {L"demo.seq", demo::kMaxFrames + 1},
        {L"demo.dat", 10},  // its marker file would take the sequence's own name
    };
    // An H.264 demo needs sides that are multiples of 32.
    settings_.compression = kCompressionH264;
    // 200 is 6 * 32 + 8, while the default width of 640 is 20 * 32, so the height alone causes the
    // refusal.
    settings_.height = 200;
    std::wstring error;
    EXPECT_FALSE(demo::WriteDemoSequence(path_, settings_, error));
    EXPECT_FALSE(error.empty());
    // The folder stays empty because the settings are checked before the staging folder is made.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
    // Back to the defaults; otherwise the height of 200 with H.264 would cause the refusals below
    // and hide what the cases test.
    settings_ = demo::DemoSettings{};
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.name) + " " + std::to_string(c.frames));
        settings_.frames = c.frames;
        std::wstring error;
        EXPECT_FALSE(demo::WriteDemoSequence(dir_.File(c.name), settings_, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
    }
}

// The names in the test's folder.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator lists entries in no specified order, so they are sorted to compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DemoSequenceFileTest, LeavesOnlyTheFinishedFilesOrNothingNew) {
    std::wstring error;
    settings_.frames = 2;
    ASSERT_TRUE(demo::WriteDemoSequence(path_, settings_, error)) << platform::WideToUtf8(error);
    // The list must match exactly, so a leftover ".demo.seq.writing" folder would fail here.
    EXPECT_EQ(Names(dir_.Path()), (std::vector<std::string>{"demo.seq", "demo.xml"}));

    // A folder where the sequence should go: nothing takes its place and nothing stays behind.
    std::filesystem::create_directory(dir_.Path() / "taken.seq");
    // A file cannot be renamed over a folder, so the last move fails after "taken.xml" is already
    // in place. Its absence from the list below shows that it was deleted again.
    EXPECT_FALSE(demo::WriteDemoSequence(dir_.File(L"taken.seq"), settings_, error));
    EXPECT_NE(error.find(L"taken.seq"), std::wstring::npos) << platform::WideToUtf8(error);
    EXPECT_EQ(Names(dir_.Path()), (std::vector<std::string>{"demo.seq", "demo.xml", "taken.seq"}));
}

}  // namespace
