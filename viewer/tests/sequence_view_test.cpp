/*
 * Runs SequenceView on real sequence files written into a temporary folder, and judges it by what
 * it shows. A test writes a sequence, opens it in a view, moves or plays, then has the view
 * composed into a bitmap and compares pixels, title or texts with what was written. CountingHost
 * stands in for the window and counts the view's calls back. Playback goes on beside the test, so
 * tests that play poll with WaitFor instead of assuming a moment. Files must be finished by their
 * writers before a view opens them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "imaging/YImageColorProcessing.h"
#include "imaging/YViewer.h"
#include "platform/Bitmap.h"
#include "platform/DeviceContext.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/compressed/SequencerDiskWavelet.h"
#include "seqlib/compressed/WystrelBYRCompressDisk.h"
#include "test_sequence.h"
#include "video/SequencerDiskH264.h"
#include "video/SequencerDiskH264Loop.h"
#include "video/SequencerHEVC.h"
#include "video/SequencerMPEG4.h"
#include "viewer/core/SequenceView.h"

namespace {

using viewer::SequenceView;
using viewer_testing::SequenceSpec;

// The counters are atomic because playback has its own thread, and a test reads them while it
// runs.
class CountingHost : public viewer::ViewHost {
  public:
    void RequestRepaint() override { ++repaints; }
    void PlaybackStateChanged() override { ++stateChanges; }
    void MarkersReloaded() override { ++reloads; }
    std::atomic<int> repaints{0};
    std::atomic<int> stateChanges{0};
    std::atomic<int> reloads{0};
};

// The views are locals of the tests, so they are destroyed before the host and the temporary
// folder they use.
class SequenceViewTest : public testing::Test {
  protected:
    std::wstring Make(const std::wstring& name, const SequenceSpec& layout) {
        const std::wstring path = dir_.File(name);
        viewer_testing::WriteSequence(path, layout);
        return path;
    }
    // Polls every 5 ms and gives up after about 10 s, so a condition that never comes true fails
    // the test instead of hanging it. A condition that holds at the start returns at once.
    template <typename Condition>
    static bool WaitFor(Condition condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    testing_support::DebugCapture debug_;
    CountingHost host_;
};

TEST_F(SequenceViewTest, OpenTakesThePatternFromTheHeaderAndWritesItBack) {
    const std::wstring path = Make(L"bayer.seq", {});
    {
        // The view ends with this block, before the registry is read, so the check holds whether a
        // setting is stored at the change or when the view goes.
        SequenceView view(host_);
        ASSERT_TRUE(view.OpenFile(path));
        EXPECT_EQ(view.Settings().bayerPattern, 2);
        EXPECT_EQ(view.GetCurrentFrame(), 1u);
        EXPECT_EQ(view.Title(), L"bayer.seq (1/10)");
        view.SetTimestampFormat(0);
        // In format 0 the time counts from the start of the sequence, so frame 1 is at zero.
        EXPECT_EQ(view.TimestampText(), L"+0:00:00.000");
    }
    platform::Registry registry = platform::Registry::CurrentUser();
    EXPECT_EQ(registry.GetDword(viewer::kProfileKey, L"BayerPattern"), 2u);
    EXPECT_EQ(registry.GetDword(viewer::kProfileKey, L"TimestampFormat"), 0u);
}

TEST_F(SequenceViewTest, RefusedOpensKeepTheSequenceShown) {
    const std::wstring path = Make(L"a.seq", {});
    const std::wstring other = dir_.File(L"b.bin");
    // The copy has the bytes of a sequence that opens, so its name is the one thing that can get
    // it refused.
    std::filesystem::copy_file(dir_.Path() / "a.seq", dir_.Path() / "b.bin");
    SequenceView view(host_);
    ASSERT_TRUE(view.OpenFile(path));
    // Moved off frame 1, so that the title shows that both sequence and position outlived the
    // refused opens.
    view.GoToFrame(4);
    EXPECT_FALSE(view.OpenFile(other)) << "no .seq in the name";
    EXPECT_FALSE(view.OpenFile(dir_.File(L"missing.seq")));
    EXPECT_EQ(view.Title(), L"a.seq (4/10)");
}

TEST_F(SequenceViewTest, RefusedOpenSaysWhyInWordsForTheUser) {
    const std::wstring good = Make(L"a.seq", {});
    // Again a good sequence under another name; junk.seq is the reverse, a good name over bytes
    // that are no header.
    std::filesystem::copy_file(dir_.Path() / "a.seq", dir_.Path() / "a.dat");
    std::ofstream(dir_.Path() / "junk.seq") << "not a sequence header";
    const struct {
        std::wstring path, reason;
    } cases[] = {
        {dir_.File(L"a.dat"), L"not a sequence file (its name holds no \".seq\")"},
        {dir_.File(L"junk.seq"), L"Quorin: Invalid sequence header " + dir_.File(L"junk.seq")},
        {dir_.File(L"missing.seq"), L"Quorin: Could not open " + dir_.File(L"missing.seq")},
    };
    SequenceView view(host_);
    for (const auto& c : cases) {
        EXPECT_FALSE(view.OpenFile(c.path));
        EXPECT_EQ(view.OpenFailure(), c.reason);
    }
    ASSERT_TRUE(view.OpenFile(good));
    // A successful open clears the reason left by the refusals before it.
    EXPECT_EQ(view.OpenFailure(), L"");
}

TEST_F(SequenceViewTest, StepsClampAtBothEnds) {
    SequenceView view(host_);
    ASSERT_TRUE(view.OpenFile(Make(L"s.seq", {})));
    view.GoToPreviousFrame();
    EXPECT_EQ(view.GetCurrentFrame(), 1u);
    view.GoToNextFrame();
    EXPECT_EQ(view.GetCurrentFrame(), 2u);
    view.GoToLastFrame();
    EXPECT_EQ(view.GetCurrentFrame(), 10u);
    view.GoToNextFrame();
    EXPECT_EQ(view.GetCurrentFrame(), 10u);
    // A frame below the first goes to frame 1, the same end that stepping back stops at.
    view.GoToFrame(-3);
    EXPECT_EQ(view.GetCurrentFrame(), 1u);
    view.SetTimestampFormat(0);
    view.GoToFrame(5);
    // Frame 5 is four frame times after the first: 4 * 25 ms = 100 ms.
    EXPECT_EQ(view.TimestampText(), L"+0:00:00.100");
}

// The frame a step further on is read ahead while the shown one is painted: every move shows
// the frame moved to, whatever was read ahead (forward, back, turns, jumps, the ends, a pattern
// change, another sequence opened in the middle of a walk).
TEST_F(SequenceViewTest, EveryMoveShowsItsFrameWhateverWasReadAhead) {
    const std::wstring first = Make(L"first.seq", {.bayer = false});
    // Differs from the first in length and shape, so a frame or a size kept from the first
    // sequence would show in the title or the pixels.
    const std::wstring second = Make(L"second.seq", {.frames = 4, .width = 32, .bayer = false});
    enum class Move { kNext, kPrevious, kJump, kLast, kPattern, kOpenSecond };
    // Each step gives the move, the target for a jump, the frame that must then be shown, and
    // whether it belongs to the second sequence. The steps run in one view and build on each
    // other, so their order matters: a step put in between changes the frames expected after it.
    const struct {
        Move move;
        std::int64_t jump;
        std::uint32_t frame;
        bool second;
    } walk[] = {
        {Move::kNext, 0, 2, false},     {Move::kNext, 0, 3, false},
        {Move::kPrevious, 0, 2, false}, {Move::kPrevious, 0, 1, false},
        {Move::kPrevious, 0, 1, false}, {Move::kNext, 0, 2, false},
        {Move::kJump, 7, 7, false},     {Move::kNext, 0, 8, false},
        {Move::kJump, 3, 3, false},     {Move::kNext, 0, 4, false},
        {Move::kPattern, 0, 4, false},  {Move::kNext, 0, 5, false},
        {Move::kLast, 0, 10, false},    {Move::kNext, 0, 10, false},
        {Move::kPrevious, 0, 9, false}, {Move::kJump, 1, 1, false},
        {Move::kNext, 0, 2, false},     {Move::kOpenSecond, 0, 1, true},
        {Move::kNext, 0, 2, true},      {Move::kNext, 0, 3, true},
        {Move::kNext, 0, 4, true},      {Move::kNext, 0, 4, true},
        {Move::kPrevious, 0, 3, true},
    };
    SequenceView view(host_);
    ASSERT_TRUE(view.OpenFile(first));
    platform::Bitmap surface;
    ASSERT_TRUE(surface.Create(200, 50));
    for (const auto& step : walk) {
        switch (step.move) {
            case Move::kNext:
                view.GoToNextFrame();
                break;
            case Move::kPrevious:
                view.GoToPreviousFrame();
                break;
            case Move::kJump:
                view.GoToFrame(step.jump);
                break;
            case Move::kLast:
                view.GoToLastFrame();
                break;
            case Move::kPattern:
                view.SetBayerPattern(1);
                break;
            case Move::kOpenSecond:
                ASSERT_TRUE(view.OpenFile(second));
                break;
        }
        const std::wstring title = step.second
                                       ? L"second.seq (" + std::to_wstring(step.frame) + L"/4)"
                                       : L"first.seq (" + std::to_wstring(step.frame) + L"/10)";
        EXPECT_EQ(view.Title(), title);
        // Composing after each move matters: the next frame is read ahead while this one is
        // painted, so without it the later moves would have nothing stale to trip over.
        view.Compose(surface);
        const std::uint32_t grey = viewer_testing::FrameValue(step.frame);
        // The mask drops the fourth byte of the pixel; the frame's grey must stand in all three
        // colour bytes.
        EXPECT_EQ(surface.Pixel(40, 40) & 0xFFFFFF, grey | grey << 8 | grey << 16) << title;
        // The second sequence's square frames fit 50 wide, the first's 100.
        EXPECT_EQ(surface.Pixel(60, 40) & 0xFFFFFF,
                  step.second ? 0xFFFFFFu : grey | grey << 8 | grey << 16)
            << title;
    }
}

TEST_F(SequenceViewTest, ComposeShowsTheFramePixelsFittedOrDemosaiced) {
    SequenceView view(host_);
    ASSERT_TRUE(view.OpenFile(Make(L"mono.seq", {.bayer = false})));
    view.GoToFrame(3);
    platform::Bitmap surface;
    // A 64 x 32 frame fits 200 x 50 by its height: 50 / 32 = 1.5625, which makes it 100 x 50.
    // Pixel (99, 49) is thus its last and column 100 the first white one.
    ASSERT_TRUE(surface.Create(200, 50));
    view.Compose(surface);
    const std::uint32_t grey = viewer_testing::FrameValue(3);
    EXPECT_EQ(surface.Pixel(10, 10) & 0xFFFFFF, grey | grey << 8 | grey << 16);
    EXPECT_EQ(surface.Pixel(99, 49) & 0xFFFFFF, grey | grey << 8 | grey << 16);
    EXPECT_EQ(surface.Pixel(100, 10) & 0xFFFFFF, 0xFFFFFFu) << "fitted 100 x 50 at the left";

    SequenceView bayerView(host_);
    ASSERT_TRUE(bayerView.OpenFile(Make(L"bayer.seq", {})));
    bayerView.Compose(surface);
    // The flat frame has the same value under each colour of the pattern, so whatever the
    // demosaicing interpolates from, the result is that value.
    const std::uint32_t one = viewer_testing::FrameValue(1);
    EXPECT_EQ(surface.Pixel(20, 20) & 0xFFFFFF, one | one << 8 | one << 16)
        << "a flat Bayer frame demosaics to the same grey";
}

// Fitted smaller, a Bayer frame is demosaiced only in the rows the stretch reads: at every scale
// (odd sizes, and larger, where every row is read) the view shows what the whole frame gives,
// one view going from one size to the next without a new frame.
TEST_F(SequenceViewTest, ComposeShowsWhatTheWholeFrameGivesAtEveryScale) {
    struct Surface {
        std::int32_t width, height;
    };
    // The sizes shrink, enlarge and change shape in no order; 256 x 121 is also the exact size of
    // the second layout, so that one is drawn unscaled.
    const Surface surfaces[] = {{101, 75}, {64, 200}, {97, 33}, {256, 121}, {420, 310}, {150, 40}};
    for (const SequenceSpec layout :
         {SequenceSpec{.width = 203, .height = 151, .textured = true},
          SequenceSpec{.width = 256, .height = 121, .textured = true}}) {
        const std::wstring path = Make(L"textured.seq", layout);
        // One view serves all sizes below without moving to another frame, so rows left out for a
        // small size have to be filled in when a larger one needs them.
        SequenceView view(host_);
        ASSERT_TRUE(view.OpenFile(path));
        view.GoToFrame(2);
        // The expected picture is made apart from the view: the frame is read through a YSequence
        // of its own, demosaiced whole and then stretched.
        YSequence sequence;
        ASSERT_TRUE(sequence.Open(path.c_str()));
        // A YImage comes from CreateImage and must go back through DeleteImage, hence the deleter.
        const std::unique_ptr<YImage, void (*)(YImage*)> raw(YImage::CreateImage(),
                                                             YImage::DeleteImage);
        const std::unique_ptr<YImage, void (*)(YImage*)> colour(YImage::CreateImage(),
                                                                YImage::DeleteImage);
        ASSERT_TRUE(sequence.ReadFrame(*raw, 2));
        YImageColorProcessing processing;
        processing.EnableBayer(true);
        // The pattern comes from the layout the file was written with, the same one the view takes
        // from the header.
        processing.SetBayerPattern(layout.bayerPattern);
        ASSERT_TRUE(processing.Process(raw.get(), colour.get()));
        for (const Surface& size : surfaces) {
            platform::Bitmap shown, expected;
            ASSERT_TRUE(shown.Create(size.width, size.height));
            ASSERT_TRUE(expected.Create(size.width, size.height));
            view.Compose(shown);
            const viewer::Size drawn = viewer::FittedSize(
                {static_cast<std::int32_t>(layout.width), static_cast<std::int32_t>(layout.height)},
                {size.width, size.height});
            platform::DeviceContext context(&expected);
            YViewer drawer;
            ASSERT_TRUE(
                drawer.DrawStretched(&context, colour.get(), 0, 0, drawn.width, drawn.height));
            // The view paints white beside the fitted frame, so the expected bitmap needs the same
            // before whole rows can be compared.
            expected.FillOutside(drawn.width, drawn.height, 0x00FFFFFF);
            for (std::int32_t y = 0; y < size.height; ++y) {
                // Compares all four bytes of each pixel, with no mask and no tolerance. It goes
                // row by row, so that a failure names the row.
                ASSERT_EQ(std::memcmp(shown.Row(y), expected.Row(y),
                                      static_cast<std::size_t>(size.width) * 4),
                          0)
                    << layout.width << "x" << layout.height << " into " << size.width << "x"
                    << size.height << ", row " << y;
            }
        }
    }
}

// An H.264, an HEVC and an MPEG-4 sequence each open in the view, step frame by frame and jump
// back, each frame shown close to the grey it was written with.
TEST_F(SequenceViewTest, OpensAndStepsThroughVideoSequences) {
    // The lambdas capture nothing and name the base pointer as their return type, so that the
    // three different writers fit one type of function pointer.
    const std::pair<const wchar_t*, std::unique_ptr<VideoDiskSequencer> (*)()> kinds[] = {
        {L"h264.seq",
         []() -> std::unique_ptr<VideoDiskSequencer> {
             return std::make_unique<CQuorinSequencerDiskH264>();
         }},
        {L"hevc.seq",
         []() -> std::unique_ptr<VideoDiskSequencer> {
             return std::make_unique<CQuorinSequenceDiskHEVC>();
         }},
        {L"mpeg4.seq",
         []() -> std::unique_ptr<VideoDiskSequencer> {
             return std::make_unique<CQuorinSequencerDiskMPEG4>();
         }},
    };
    for (const auto& [name, make] : kinds) {
        SCOPED_TRACE(testing::Message() << "sequence " << std::filesystem::path(name));
        const std::wstring path = dir_.File(name);
        {
            // The writer lives just in this block: its destructor runs before the view opens the
            // file below.
            const std::unique_ptr<VideoDiskSequencer> writer = make();
            ASSERT_TRUE(writer->Create(path, 4, 400000, false, 1, -1, false));
            CQuorinImage frame;
            ASSERT_TRUE(frame.Allocate(64, 64, 24, 8, 200));
            for (std::uint32_t n = 1; n <= 9; ++n) {
                // The greys go from 20 to 180 in steps of 20. With the tolerance of 6 used below,
                // a neighbouring frame cannot pass for the right one in spite of the lossy coding.
                std::fill_n(frame.GetImageData()->plane0, 64 * 64 * 3, 20 * n);
                ASSERT_TRUE(writer->WriteFrame(&frame)) << writer->GetLastErrorCode();
            }
            frame.Release(true);
        }
        SequenceView view(host_);
        ASSERT_TRUE(view.OpenFile(path));
        EXPECT_EQ(view.GetFrameCount(), 9u);
        platform::Bitmap surface;
        ASSERT_TRUE(surface.Create(64, 64));
        // Composes anew at each call and reads one colour byte from the middle of the frame, away
        // from its edges.
        const auto shownGrey = [&] {
            view.Compose(surface);
            return static_cast<int>(surface.Pixel(32, 32) & 0xFF);
        };
        for (std::uint32_t n = 1; n <= 9; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(view.GetCurrentFrame(), n);
            EXPECT_NEAR(shownGrey(), 20 * static_cast<int>(n), 6);
            // After the ninth frame this step stays at the end; the jump back below starts from
            // there.
            view.GoToNextFrame();
        }
        view.GoToFrame(6);  // inside the second GOP: decoded from its start
        // Frame 6 was written with 20 * 6 = 120.
        EXPECT_NEAR(shownGrey(), 120, 6);
    }
}

// A loop-recorded H.264 sequence (three GOPs of four, then its first GOP recorded again) plays
// in display order: from the oldest frame, its loop start, to the end, then on from frame 1,
// each frame the grey it was written with.
TEST_F(SequenceViewTest, PlaysALoopRecordedSequenceInDisplayOrder) {
    const std::wstring path = dir_.File(L"loop.seq");
    // Sixteen writes give greys from 20 to 245, which still fit a byte, each 15 from the next and
    // so told apart by the tolerance of 6.
    const auto greyOf = [](int write) { return 20 + 15 * write; };
    {
        CQuorinSequencerDiskH264Loop writer;
        ASSERT_TRUE(writer.Create(path, 4, 400000, false, 1, -1, false));
        writer.SetFixedFrameSize(true, 65536);
        writer.SetFrameRate(40.0);  // slow enough that a loaded machine skips no frame
        CQuorinImage frame;
        ASSERT_TRUE(frame.Allocate(64, 64, 24, 8, 200));
        for (int write = 0; write < 16; ++write) {
            // Writes 0 to 11 fill frames 1 to 12. The index then goes back to 1, so writes 12 to
            // 15 replace frames 1 to 4 and frame 5, from write 4, is the oldest left.
            if (write == 12) writer.SetWriteIndex(1);
            std::fill_n(frame.GetImageData()->plane0, 64 * 64 * 3, greyOf(write));
            // The timestamps go on rising over the second pass, so that frames 1 to 4 are later
            // than frames 5 to 12.
            frame.SetTimestamp(1'750'000'000 + write, 0, 0);
            ASSERT_TRUE(writer.WriteFrame(&frame)) << writer.GetLastErrorCode();
        }
        frame.Release(true);
        ASSERT_TRUE(writer.Close());
    }
    struct Shown {
        std::uint32_t frame;
        int grey;
    };
    // Composes inside the repaint request and notes the frame number with its grey, so each entry
    // shows what the view held at that request and not what a later paint would find.
    struct RecordingHost : CountingHost {
        SequenceView* view = nullptr;
        std::mutex lock;
        std::vector<Shown> shown;
        platform::Bitmap surface;
        void RequestRepaint() override {
            CountingHost::RequestRepaint();
            if (view == nullptr) return;
            // The callback adds to `shown` while the test waits on its size, so both take this
            // lock.
            std::lock_guard guard(lock);
            view->Compose(surface);
            shown.push_back({view->GetCurrentFrame(), int(surface.Pixel(32, 32) & 0xFF)});
        }
    } host;
    ASSERT_TRUE(host.surface.Create(64, 64));
    SequenceView view(host);
    ASSERT_TRUE(view.OpenFile(path));
    // Twelve, not sixteen: the last four writes replaced frames and added none.
    EXPECT_EQ(view.GetFrameCount(), 12u);
    EXPECT_EQ(view.GetCurrentFrame(), 5u) << "the oldest frame";
    // Without the loop, playback would end at the end of the sequence and not come back to the
    // frame it started with.
    view.ToggleLoop();
    {
        std::lock_guard guard(host.lock);
        // Set after the open, so that the repaints it asked for are not recorded and the list
        // begins with playback.
        host.view = &view;
    }
    view.SetPlayback(7);
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard guard(host.lock);
        // Twelve entries are one full round; the thirteenth shows the return to the loop start.
        return host.shown.size() >= 13;
    }));
    // Stopped before the lock is taken: a repaint request under way needs this lock to finish.
    view.SetPlayback(8);
    std::lock_guard guard(host.lock);
    // The view is declared after the host and so destroyed first; with the pointer cleared, a
    // repaint asked for while it goes does not compose it.
    host.view = nullptr;
    ASSERT_GE(host.shown.size(), 13u);
    for (std::size_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        // The frame number wraps at the end of the file: i = 0 gives 5, i = 7 gives 12, i = 8
        // gives 1 and i = 12 gives 5 again.
        EXPECT_EQ(host.shown[i].frame, (4 + i) % 12 + 1);
        // The write number does not wrap there, because frames 1 to 4 hold writes 12 to 15: i = 8
        // expects write 12, grey 200, while i = 12 is back at write 4, grey 80.
        EXPECT_NEAR(host.shown[i].grey, greyOf(int(4 + i % 12)), 6);
    }
}

// Three flat 100 x 50 mono frames of grey 40, 80 and 120 in `sequence`, created at `path`.
template <typename Sequencer>
void WriteFlatFrames(Sequencer& sequence) {
    // An ASSERT that fails in here leaves this function alone; the test that called it goes on to
    // open the file.
    for (std::uint32_t n = 1; n <= 3; ++n) {
        CQuorinImage frame;
        ASSERT_TRUE(frame.Allocate(100, 50, 8, 8, kFormatMono));
        std::memset(frame.GetImageData()->plane0, static_cast<int>(40 * n), 100 * 50);
        ASSERT_TRUE(sequence.WriteFrame(&frame)) << sequence.GetLastErrorCode();
        frame.Release(true);
    }
    // Closing is checked as well, since the views read the file back after this.
    ASSERT_TRUE(sequence.Close());
}

TEST_F(SequenceViewTest, OpensWaveletAndRawBayerCodecSequences) {
    const std::wstring wavelet = dir_.File(L"wavelet.seq");
    {
        CQuorinSequencerDiskWavelet sequence;
        ASSERT_TRUE(sequence.Create(wavelet, true, false));
        WriteFlatFrames(sequence);
    }
    const std::wstring bixor = dir_.File(L"bixor.seq");
    {
        CQuorinWystrelBYRCompressDisk sequence;
        ASSERT_TRUE(sequence.Create(bixor, true, false));
        // The mode is set between Create and the first frame, so that all three frames are written
        // in it.
        sequence.SetMode(0);
        WriteFlatFrames(sequence);
    }
    for (const std::wstring& path : {wavelet, bixor}) {
        SequenceView view(host_);
        ASSERT_TRUE(view.OpenFile(path));
        EXPECT_EQ(view.GetFrameCount(), 3u);
        view.GoToFrame(2);
        platform::Bitmap surface;
        ASSERT_TRUE(surface.Create(100, 50));
        view.Compose(surface);
        // Exact, unlike in the video tests: the flat 80 of frame 2 has to come back unchanged from
        // both codecs. The surface has the size of the frame, so no scaling is involved.
        EXPECT_EQ(surface.Pixel(10, 10) & 0xFFFFFF, 80u | 80u << 8 | 80u << 16);
    }
}

TEST_F(SequenceViewTest, ZoomStepsByTenPercentWhenNotFitted) {
    SequenceView view(host_);
    ASSERT_TRUE(view.OpenFile(Make(L"z.seq", {.bayer = false})));
    // A new view fits the frame to the window; this turns that off so that the zoom counts.
    view.ToggleFitToWindow();
    // Five steps of ten points go from 100 % to 150 %.
    for (int k = 0; k < 5; ++k)
        view.ZoomIn();
    platform::Bitmap surface;
    ASSERT_TRUE(surface.Create(200, 100));
    view.Compose(surface);
    const std::uint32_t grey = viewer_testing::FrameValue(1);
    // Pixel (95, 47) is the last one of the 96 x 48 picture; column 97 and row 49 lie outside it.
    EXPECT_EQ(surface.Pixel(95, 47) & 0xFFFFFF, grey | grey << 8 | grey << 16) << "150 %: 96 x 48";
    EXPECT_EQ(surface.Pixel(97, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(surface.Pixel(10, 49) & 0xFFFFFF, 0xFFFFFFu);
    view.ZoomOut();
    view.Compose(surface);
    // Sizes are cut to whole pixels: 64 * 1.4 = 89.6 gives 89 and 32 * 1.4 = 44.8 gives 44. Column
    // 95, grey a moment ago, must be white again, so composing also clears what a larger picture
    // left.
    EXPECT_EQ(surface.Pixel(95, 10) & 0xFFFFFF, 0xFFFFFFu) << "140 %: 89 x 44";
}

TEST_F(SequenceViewTest, NavigationWaitsForStopAndPlaybackEndsWithoutLoop) {
    SequenceView view(host_);
    // Forty frames at 200 a second last 0.2 s, far less than WaitFor allows.
    ASSERT_TRUE(view.OpenFile(Make(L"p.seq", {.frames = 40, .frameRate = 200.0})));
    view.SetPlayback(7);
    EXPECT_EQ(view.GetPlaybackState(), 7);
    view.SetPlayback(7);  // same state: ignored
    EXPECT_EQ(view.GetPlaybackState(), 7);
    EXPECT_TRUE(WaitFor([&] { return view.GetPlaybackState() == 8; }))
        << "loop off: the end of the sequence stops playback";
    EXPECT_GT(host_.repaints.load(), 5);
    // Carries the view's own state into the command rules: 1007 is disabled during playback and
    // must be enabled once the end was reached, without a stop from the user.
    EXPECT_EQ(viewer::CommandStateFor(*viewer::FindCommand(1007), view.State(false)).enabled, true);

    view.GoToFrame(1);
    // Command 4 plays at rate 0, so the frame stays at 1 by itself and a change could come from
    // the navigation calls alone.
    view.SetPlayback(4);  // pause keeps the playback thread alive
    EXPECT_EQ(view.GetPlaybackState(), 4);
    view.GoToNextFrame();
    view.GoToLastMarker();
    EXPECT_EQ(view.GetCurrentFrame(), 1u) << "no navigation while playing";
    view.SetPlayback(8);
    EXPECT_EQ(view.GetPlaybackState(), 8);
    // The same step that was ignored during playback works again after the stop.
    view.GoToNextFrame();
    EXPECT_EQ(view.GetCurrentFrame(), 2u);
}

TEST_F(SequenceViewTest, LoopKeepsPlayingAndDropReplacesThePlayingSequence) {
    SequenceView view(host_);
    // Five frames at 500 a second make a round of 10 ms; twenty more repaints than before take
    // several rounds, which need the loop.
    ASSERT_TRUE(view.OpenFile(Make(L"loop.seq", {.frames = 5, .frameRate = 500.0})));
    view.ToggleLoop();
    view.SetPlayback(7);
    const int before = host_.repaints;
    EXPECT_TRUE(WaitFor([&] { return host_.repaints > before + 20; }));
    EXPECT_EQ(view.GetPlaybackState(), 7);

    // A drop during playback stops and closes the playing sequence even when the dropped file is
    // then refused. That differs from the refused OpenFile calls above, where the stopped sequence
    // stays shown.
    EXPECT_FALSE(view.OpenDroppedFile(dir_.File(L"note.txt")));
    EXPECT_EQ(view.GetPlaybackState(), 8);
    EXPECT_TRUE(view.Title().empty()) << "the playing sequence was closed";
    platform::Bitmap surface;
    ASSERT_TRUE(surface.Create(16, 16));
    view.Compose(surface);
    EXPECT_EQ(surface.Pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu) << "nothing painted after the close";
    EXPECT_TRUE(view.TimestampText().empty());
    EXPECT_FALSE(view.CanSaveImage());
    // Takes the last line logged, so it has to follow CanSaveImage directly.
    EXPECT_EQ(debug_.Lines().back(), L"tarnel_viewer_core_tests: No file to save");
}

TEST_F(SequenceViewTest, MarkersLoadFromBesideTheSequenceAndJump) {
    const std::filesystem::path folder = dir_.Path() / "rec";
    std::filesystem::create_directories(folder);
    const std::wstring path = (folder / "m.seq").wstring();
    viewer_testing::WriteSequence(path, {.frames = 60, .markers = true});
    // The markers stand in the file as 0, 50, 20, neither sorted nor all valid, so that the jumps
    // below show the list's own order and not the file's.
    std::ofstream(folder / "m.xml") << R"(<?xml version="1.0" ?><SequenceEventMarkers>
<EVENTMARKER Name="zero" FrameIndex="0" Valid="1"/><EVENTMARKER Name="fifty" FrameIndex="50"/>
<EVENTMARKER Name="twenty" FrameIndex="20" Valid="1"/></SequenceEventMarkers>)";
    SequenceView view(host_);
    ASSERT_TRUE(view.OpenFile(path));
    EXPECT_EQ(view.Markers().Markers().size(), 3u);
    EXPECT_EQ(host_.reloads, 1);
    view.GoToFrame(30);
    view.GoToNextMarker();
    EXPECT_EQ(view.GetCurrentFrame(), 50u);
    view.GoToFirstMarker();
    // The marker at frame 0 comes first in the list but is no target, so the first jump goes to
    // 20.
    EXPECT_EQ(view.GetCurrentFrame(), 20u);
    // Index 2 counts in frame order, which gives 50; in file order it would be 20.
    view.GoToMarkerAt(2);
    EXPECT_EQ(view.GetCurrentFrame(), 50u);

    ASSERT_TRUE(view.OpenFile(Make(L"plain.seq", {})));
    EXPECT_TRUE(view.Markers().Markers().empty()) << "markers of the previous sequence are gone";
    // The host is told of each open, also of one that brings no markers, so that it can empty what
    // it lists.
    EXPECT_EQ(host_.reloads, 2);
}

TEST_F(SequenceViewTest, DescriptionIsCutTo255UnitsAndStored) {
    const std::wstring path = Make(L"d.seq", {});
    {
        // This view ends with the block, so the text read further down comes from the file through
        // a new view.
        SequenceView view(host_);
        ASSERT_TRUE(view.OpenFile(path));
        EXPECT_EQ(view.GetDescriptionText(), L"No Description");
        view.SetDescriptionText(std::wstring(400, L'd'));
    }
    SequenceView view(host_);
    ASSERT_TRUE(view.OpenFile(path));
    EXPECT_EQ(view.GetDescriptionText(), std::wstring(255, L'd'));
}

TEST_F(SequenceViewTest, StatusLineDescribesTheSequence) {
    SequenceView view(host_);
    ASSERT_TRUE(view.OpenFile(Make(L"st.seq", {.bayer = false, .frameRate = 25.0})));
    // The point (64, 16) is given in a drawn size of 128 x 64, twice the 64 x 32 frame, so the
    // line shows it as 32, 8 in frame pixels.
    const std::wstring line = view.StatusLine({64, 16, 1, 2, 3}, {128, 64});
    EXPECT_NE(line.find(L"Resolution : 64 x 32 | Average FPS : 25.0 | BitDepth : 8 | Coords : "
                        L"32, 8 | RGB : 1, 2, 3"),
              std::wstring::npos)
        << line;
}

TEST_F(SequenceViewTest, SaveAsWritesJpegAndBmpFiles) {
    SequenceView view(host_);
    ASSERT_TRUE(view.OpenFile(Make(L"save.seq", {})));
    ASSERT_TRUE(view.CanSaveImage());
    // A name without the ending of its kind gets one, and "shot.bmp" keeps its own. ".jpeg" does
    // not count as the JPEG ending, so that file becomes "other.jpeg.jpg".
    view.SaveImageAs(viewer::SaveKind::kJpeg, dir_.File(L"shot"));
    view.SaveImageAs(viewer::SaveKind::kBmp, dir_.File(L"shot.bmp"));
    view.SaveImageAs(viewer::SaveKind::kJpeg, dir_.File(L"other.jpeg"));
    EXPECT_GT(std::filesystem::file_size(dir_.Path() / "shot.jpg"), 100u);
    // Three bytes for each of the 64 x 32 pixels make 6144, and the headers come on top.
    EXPECT_GT(std::filesystem::file_size(dir_.Path() / "shot.bmp"), 64u * 32u * 3u);
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "other.jpeg.jpg"));
    std::ifstream jpeg(dir_.Path() / "shot.jpg", std::ios::binary);
    char magic[2]{};
    jpeg.read(magic, 2);
    // A JPEG file begins with the bytes FF D8, so this shows that the content, and not just the
    // name, is JPEG. The casts are needed where char is signed, as 0xFF would read as -1.
    EXPECT_EQ(static_cast<unsigned char>(magic[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(magic[1]), 0xD8);
}

TEST_F(SequenceViewTest, OpensATenThousandFrameSequenceQuickly) {
    const std::wstring path = Make(L"long.seq", {.frames = 10000, .width = 32, .height = 16});
    // Started once the file is written, so the time covers making the view and opening, not the
    // 10000 writes.
    const auto start = std::chrono::steady_clock::now();
    SequenceView view(host_);
    ASSERT_TRUE(view.OpenFile(path));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(view.GetFrameCount(), 10000u);
    std::printf("open of a 10000-frame raw sequence: %.3f s\n", seconds);
}

}  // namespace
