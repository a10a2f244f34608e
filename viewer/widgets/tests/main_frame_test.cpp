/*
 * Drives a real main frame, without a visible desktop by default, over sequences written to a
 * temporary directory. The tests run commands by their ids or send Qt events, then check the
 * picture, the actions, the slider, the marker list and the stored placement. Each MainFrameTest
 * gets its own registry, directory and frame from the fixture, while a single QApplication serves
 * the whole binary. Commands and sent events take effect before the call returns; what depends on
 * timers is awaited with SpinUntil.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"
#include "viewer/core/ViewSettings.h"
#include "viewer/tests/test_sequence.h"
#include "viewer/widgets/Bars.h"
#include "viewer/widgets/ChildView.h"
#include "viewer/widgets/Dialogs.h"
#include "viewer/widgets/EventMarkersDlg.h"
#include "viewer/widgets/MainFrame.h"
#include "viewer/widgets/SeqSliderCtrl.h"

namespace {

// One application for the whole binary, made before the first test and deleted before exit
// (Qt must not be torn down by the exit handlers).
class QtEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        // Headless unless the caller chose a platform.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

  private:
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // members that outlast it rather than locals of SetUp.
    int argc_ = 1;
    char name_[32] = "tarnel_viewer_widgets_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

// The initializer does the work: it registers the environment before main runs, and googletest
// then owns and deletes it. The constant itself is not read.
[[maybe_unused]] testing::Environment* const kQtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

class MainFrameTest : public testing::Test {
  protected:
    void SetUp() override {
        frame_ = std::make_unique<CMainFrame>();
        frame_->resize(640, 480);
        frame_->show();
    }
    // The frame goes first, while the temporary registry and directory it may still use exist.
    void TearDown() override { frame_.reset(); }

    std::wstring Make(const std::wstring& name, const viewer_testing::SequenceSpec& layout) {
        const std::wstring path = dir_.File(name);
        viewer_testing::WriteSequence(path, layout);
        return path;
    }
    // Runs the event loop in slices of up to 10 ms until the condition holds. After ten seconds it
    // gives up with false, so a stuck playback fails the test instead of hanging it.
    template <typename Condition>
    static bool SpinUntil(Condition condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 10000) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    // The fixed format makes grabs comparable pixel by pixel, whatever format the platform's
    // pixmaps have.
    QImage Grab() { return frame_->View()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The id must be in the command table, since Action gives null for others.
    bool Enabled(std::uint32_t id) { return frame_->Action(id)->isEnabled(); }
    bool Checked(std::uint32_t id) { return frame_->Action(id)->isChecked(); }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    testing_support::DebugCapture debug_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(MainFrameTest, ShowsTheFramePixelsAndTheTimestampText) {
    ASSERT_TRUE(frame_->OpenFile(Make(L"grab.seq", {.frames = 5, .bayer = false})));
    frame_->RunCommand(1044);  // relative hh:mm:ss.ms
    frame_->RunCommand(1007);
    QApplication::processEvents();
    EXPECT_EQ(frame_->View()->Core().GetCurrentFrame(), 2u);
    const QImage picture = Grab();
    ASSERT_FALSE(picture.isNull());
    const int grey = viewer_testing::FrameValue(2);
    // Sampled at a quarter of the width and half the height, well away from the timestamp text in
    // the top-left corner.
    EXPECT_EQ(picture.pixelColor(picture.width() / 4, picture.height() / 2),
              QColor(grey, grey, grey));
    int black = 0, white = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 100; ++x) {
            // The mask drops the alpha byte, so that only the colour is compared. The area holds
            // 100 * 20 = 2000 pixels, of which a tenth must be black and a hundredth white; the
            // loose limits leave room for different fonts.
            const QRgb pixel = picture.pixel(x, y) & 0xFFFFFF;
            black += pixel == 0;
            white += pixel == 0xFFFFFF;
        }
    }
    EXPECT_GT(black, 200) << "the text's black background at the top-left";
    EXPECT_GT(white, 20) << "white glyphs";
    EXPECT_EQ(frame_->View()->Core().TimestampText(), L"+0:00:00.025");
    EXPECT_EQ(frame_->windowTitle(), QStringLiteral("grab.seq (2/5)"));
}

// Rendered into an image, as into a raster window's backing store, the view copies its picture
// in itself: at an offset and in both opaque formats it shows what the toolkit's own drawing
// gives (a grab draws into a pixmap), and leaves the rest of the image alone.
TEST_F(MainFrameTest, RenderedIntoAnImageTheViewShowsWhatItsGrabShows) {
    ASSERT_TRUE(frame_->OpenFile(Make(L"render.seq", {.frames = 3, .textured = true})));
    frame_->RunCommand(1044);  // relative hh:mm:ss.ms, so that the text is drawn too
    QApplication::processEvents();
    CChildView* view = frame_->View();
    const QImage grabbed = Grab();
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        // Twenty pixels wider and ten taller than the view. Drawn at (13, 7), the view leaves a
        // red margin of 13 on the left, 7 on the right, 7 above and 3 below.
        QImage image(view->width() + 20, view->height() + 10, format);
        image.fill(Qt::red);
        view->render(&image, QPoint(13, 7));
        EXPECT_EQ(
            image.copy(13, 7, view->width(), view->height()).convertToFormat(QImage::Format_RGB32),
            grabbed)
            << format;
        // (5, 5) lies in the margin, so a copy that ignored the offset would overwrite it.
        EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red)) << format;
    }
}

// A paint straight into the window's image leaves the view's own copy of the picture behind;
// the colour under the mouse is still that of the frame shown.
TEST_F(MainFrameTest, TheMouseReadsTheFrameShownAfterAPaintStraightIntoTheWindow) {
    ASSERT_TRUE(frame_->OpenFile(Make(L"mouse.seq", {.frames = 5, .bayer = false})));
    CChildView* view = frame_->View();
    const QPoint at(view->width() / 4, view->height() / 2);
    // Sends a move without buttons to the view and returns the status line from the RGB part on.
    // Without that part find gives npos and substr throws, which fails the test too.
    const auto rgbUnderTheMouse = [&] {
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        const std::wstring status = view->StatusLine();
        return status.substr(status.find(L"RGB : "));
    };
    const auto rgbOf = [](int grey) {
        const std::wstring value = std::to_wstring(grey);
        return L"RGB : " + value + L", " + value + L", " + value;
    };
    QImage window(view->size(), QImage::Format_RGB32);
    // The second round is the telling one: frame 2 has only been painted into the window image, so
    // a colour taken from an older picture would still show the grey of frame 1.
    for (const std::uint32_t frame : {1u, 2u}) {
        if (frame == 2) frame_->RunCommand(1007);
        view->render(&window);
        const int grey = viewer_testing::FrameValue(frame);
        EXPECT_EQ(window.pixelColor(at), QColor(grey, grey, grey));
        EXPECT_EQ(rgbUnderTheMouse(), rgbOf(grey)) << frame;
    }
}

TEST_F(MainFrameTest, PlaybackDisablesNavigationUntilStopped) {
    ASSERT_TRUE(frame_->OpenFile(Make(L"play.seq", {.frames = 50, .frameRate = 100.0})));
    frame_->RunCommand(1016);  // loop on: playback runs until stopped
    frame_->RunCommand(1035);
    // No event loop is needed before these checks, because RunCommand refreshes the action states
    // itself.
    EXPECT_TRUE(Checked(1035));
    EXPECT_FALSE(Enabled(1007));
    EXPECT_FALSE(Enabled(1064));
    EXPECT_TRUE(Enabled(1010));
    // Passing frame 5 shows that playback advances by itself; the slider is awaited separately, as
    // it may follow a little later.
    ASSERT_TRUE(SpinUntil([&] { return frame_->View()->Core().GetCurrentFrame() > 5; }));
    const auto* slider = frame_->SliderBar()->Slider();
    ASSERT_TRUE(SpinUntil([&] { return slider->value() > 5; })) << "the slider follows";
    frame_->RunCommand(1010);
    EXPECT_EQ(frame_->View()->Core().GetPlaybackState(), 8);
    EXPECT_TRUE(Enabled(1007));
    EXPECT_FALSE(Checked(1035));
}

TEST_F(MainFrameTest, SavedFilesAreReadableImages) {
    ASSERT_TRUE(frame_->OpenFile(Make(L"save.seq", {.frames = 3})));
    auto& core = frame_->View()->Core();
    // The name is given without an extension; the files are then looked for as shot.jpg and
    // shot.bmp.
    core.SaveImageAs(viewer::SaveKind::kJpeg, dir_.File(L"shot"));
    core.SaveImageAs(viewer::SaveKind::kBmp, dir_.File(L"shot"));
    for (const char* name : {"shot.jpg", "shot.bmp"}) {
        const QImage image(QString::fromStdString((dir_.Path() / name).string()));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.size(), QSize(64, 32)) << name;
        // Nothing has moved the view since the file was opened, so the saved picture is that of
        // frame 1.
        const int grey = viewer_testing::FrameValue(1);
        // The tolerance of 3 allows for the loss in JPEG compression.
        EXPECT_NEAR(qGray(image.pixel(30, 15)), grey, 3) << name;
    }
}

TEST_F(MainFrameTest, MarkerListFollowsReloadsAndSliderMarksValidMarkers) {
    const std::wstring path = Make(L"m.seq", {.frames = 30, .markers = true});
    // The marker file shares the sequence's base name and has to be there before the sequence is
    // opened. Marker b has no Valid attribute and counts as invalid: it appears in the list but
    // not on the slider.
    std::ofstream(dir_.Path() / "m.xml") << R"(<?xml version="1.0" ?><SequenceEventMarkers>
<EVENTMARKER Name="a" FrameIndex="5" Valid="1"/><EVENTMARKER Name="b" FrameIndex="25"/>
</SequenceEventMarkers>)";
    ASSERT_TRUE(frame_->OpenFile(path));
    auto* slider = frame_->SliderBar()->Slider();
    EXPECT_EQ(slider->MarkedFrames(), (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(slider->maximum(), 30);
    EXPECT_GE(slider->ValueToPixel(5), 0);
    // The range ends at the frame count, 30, so 31 is the first value beyond it.
    EXPECT_EQ(slider->ValueToPixel(31), -3);
    const QImage strip = slider->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Searches a whole pixel column for the triangles' pure blue, which avoids relying on where
    // the style puts the groove.
    auto blueAt = [&](int x) {
        for (int y = 0; y < strip.height(); ++y) {
            if ((strip.pixel(x, y) & 0xFFFFFF) == 0x0000FF) return true;
        }
        return false;
    };
    EXPECT_TRUE(blueAt(slider->ValueToPixel(5))) << "a triangle under the valid marker";
    EXPECT_FALSE(blueAt(slider->ValueToPixel(25))) << "none under the invalid one";

    frame_->RunCommand(1093);
    EXPECT_TRUE(Checked(1093));
    CEventMarkersDlg* dialog = frame_->View()->MarkerDialog();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->List()->count(), 2);
    // The last marker comes first but keeps its own number, so row 0 is marker 2.
    EXPECT_TRUE(dialog->List()->item(0)->text().startsWith(QStringLiteral("2. b\nFrame 25")));
    // Choosing a row moves the view even though this marker is not valid.
    dialog->List()->setCurrentRow(0);
    EXPECT_EQ(frame_->View()->Core().GetCurrentFrame(), 25u);

    // The list stays open across this second open, so the same dialog must empty itself: the new
    // sequence has no markers.
    ASSERT_TRUE(frame_->OpenFile(Make(L"plain.seq", {.frames = 3})));
    EXPECT_EQ(dialog->List()->count(), 0) << "refilled with the new sequence's markers";
    frame_->RunCommand(1093);
    EXPECT_FALSE(frame_->View()->IsMarkerListShown());
}

TEST_F(MainFrameTest, DroppingFilesOpensOnlyTheFirst) {
    // Different lengths, 4 and 6 frames, tell the two files apart by the frame count as well as by
    // name.
    const std::wstring first = Make(L"first.seq", {.frames = 4});
    const std::wstring second = Make(L"second.seq", {.frames = 6});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdWString(first)),
                  QUrl::fromLocalFile(QString::fromStdWString(second))});
    // Both events only point to the MIME data, which therefore has to outlive them.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame_.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame_.get(), &drop);
    EXPECT_EQ(frame_->View()->Core().FileName(), L"first.seq");
    EXPECT_EQ(frame_->View()->Core().GetFrameCount(), 4u);
}

TEST_F(MainFrameTest, PlacementIsRestoredAndSavedOnClose) {
    EXPECT_FALSE(frame_->RestoreWindowPlacement()) << "nothing stored yet";
    ASSERT_TRUE(frame_->SetInitialPlacement(30, 40, 700, 500));
    // Closing is what writes the placement; the frame object itself lives on until TearDown.
    frame_->close();
    const auto saved = viewer::LoadWindowPlacement(platform::Registry::CurrentUser());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->showCommand, viewer::kShowNormal);
    // The stored values are edges, so the size is their difference: 700 wide and 500 high, as set
    // above.
    EXPECT_EQ(saved->normal[2] - saved->normal[0], 700);
    EXPECT_EQ(saved->normal[3] - saved->normal[1], 500);

    // A second frame reads the same temporary registry, as a new start of the program would.
    CMainFrame next;
    ASSERT_TRUE(next.RestoreWindowPlacement());
    EXPECT_EQ(next.geometry().size(), QSize(700, 500));
}

TEST(Dialogs, AboutShowsTheVersion) {
    EXPECT_EQ(CAboutDlg::VersionText(), QStringLiteral("Version 8.4.0.0"));
}

}  // namespace
