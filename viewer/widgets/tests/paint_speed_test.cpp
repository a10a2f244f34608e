// The view's paint path for a 1920x1080 8-bit Bayer frame in a 1280x720 view: read, demosaic,
// scale, timestamp text and the copy into the window's image, timed per frame. Prints frames per
// second and the 99th percentile; the figures are meaningful in a release build.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "viewer/tests/test_sequence.h"
#include "viewer/widgets/ChildView.h"

namespace {

TEST(PaintSpeed, FullHdBayerFrameIntoA720pView) {
    testing_support::TempRegistry registry;
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"hd.seq");
    viewer_testing::WriteSequence(path, {.frames = 20, .width = 1920, .height = 1080});
    CChildView view;
    view.resize(1280, 720);
    ASSERT_TRUE(view.OpenFile(path));
    view.Core().SetTimestampFormat(7);

    using Clock = std::chrono::steady_clock;
    std::vector<double> milliseconds;
    for (int round = 0; round < 10; ++round) {
        for (int frame = 1; frame <= 20; ++frame) {
            const auto start = Clock::now();
            view.Core().GoToFrame(frame);
            const QPixmap shown = view.grab();
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            ASSERT_EQ(shown.width(), 1280);
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    double total = 0;
    for (double ms : milliseconds)
        total += ms;
    const double p99 = milliseconds[milliseconds.size() * 99 / 100];
    std::printf(
        "paint path 1920x1080 Bayer -> 1280x720: %.1f frames/s, median %.2f ms, p99 %.2f ms\n",
        1000.0 * static_cast<double>(milliseconds.size()) / total,
        milliseconds[milliseconds.size() / 2], p99);
}

}  // namespace
