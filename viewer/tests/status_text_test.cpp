/*
 * Pins the exact text and sizes the viewer shows: the scaled image size, the status line and its
 * pieces, the window title, the stored description and the debug line. The tests pass literal
 * input to free functions and compare whole results, so a changed separator or rounding fails
 * here. One test switches the process-wide locale and has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"
#include "viewer/core/DebugPrint.h"
#include "viewer/core/Description.h"
#include "viewer/core/StatusText.h"

namespace {

using viewer::Size;

TEST(StatusText, FittedSizeKeepsTheAspectAtTheLeftEdge) {
    EXPECT_EQ(viewer::FittedSize({640, 480}, {800, 600}), (Size{800, 600}));
    // Height limits here: 600 / 480 = 1.25, so the width is 640 * 1.25 = 800 and 200 columns stay
    // free. In the next case width limits: 1080 * 1280 / 1920 = 720.
    EXPECT_EQ(viewer::FittedSize({640, 480}, {1000, 600}), (Size{800, 600}));
    EXPECT_EQ(viewer::FittedSize({1920, 1080}, {1280, 1000}), (Size{1280, 720}));
    EXPECT_EQ(viewer::FittedSize({0, 480}, {800, 600}), (Size{}));
}

TEST(StatusText, CoordinatesMapIntoTheImageWhenFitted) {
    const viewer::MouseSample mouse{400, 300, 1, 2, 3};
    EXPECT_EQ(viewer::FormatCoordinates(mouse, false, std::nullopt, {}),
              L"400, 300 | RGB : 1, 2, 3");
    EXPECT_EQ(viewer::FormatCoordinates(mouse, true, Size{640, 480}, {800, 600}),
              L"320, 240 | RGB : 1, 2, 3");
    // The fitted image is 800 wide, so x is 400 * 640 / 800 = 320; dividing by the window's 1000
    // would give 256.
    EXPECT_EQ(viewer::FormatCoordinates(mouse, true, Size{640, 480}, {1000, 600}),
              L"320, 240 | RGB : 1, 2, 3");
    EXPECT_EQ(viewer::FormatCoordinates(mouse, true, std::nullopt, {800, 600}),
              L"-1, -1 | RGB : 1, 2, 3");
    EXPECT_EQ(viewer::FormatCoordinates(mouse, true, Size{640, 0}, {800, 600}),
              L"-1, -1 | RGB : 1, 2, 3");
    EXPECT_EQ(viewer::FormatCoordinates(viewer::MouseSample{}, true, Size{640, 480}, {0, 0}),
              L"-1, -1 | RGB : -1, -1, -1");
}

TEST(StatusText, PiecesAndLineIgnoreTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the returned pointer.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where installed, printf would print "25,0"
    EXPECT_EQ(viewer::FormatFrameRate(25.0), L"25.0");
    EXPECT_EQ(viewer::FormatFrameRate(29.97), L"30.0");
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(viewer::FormatResolution(1920, 1080), L"1920 x 1080");
    EXPECT_EQ(viewer::FormatBitDepth(12), L"12");
    EXPECT_EQ(viewer::FormatStatus({L"Mono8", L"None", L"1 x 2", L"25.0", L"8", L"0, 0"}),
              L"Format : Mono8 | Compression : None | Resolution : 1 x 2 | Average FPS : 25.0 | "
              L"BitDepth : 8 | Coords : 0, 0");
    EXPECT_EQ(viewer::FormatTitle(L"a.seq", 3, 10), L"a.seq (3/10)");
}

TEST(Description, CutTo255UnitsWithoutSplittingAPair) {
    viewer::DescriptionField field;
    // Old content in every unit lets the checks at 5 and 255 show that the tail is cleared too.
    std::fill(std::begin(field), std::end(field), u'x');
    viewer::StoreDescription(L"hello", field);
    EXPECT_EQ(viewer::DescriptionText(field), L"hello");
    EXPECT_EQ(field[255], u'\0');
    EXPECT_EQ(field[5], u'\0');

    viewer::StoreDescription(std::wstring(300, L'a'), field);
    EXPECT_EQ(viewer::DescriptionText(field), std::wstring(255, L'a'));

    // The emoji takes two UTF-16 units, 254 + 2 = 256, one too many, so both halves are dropped.
    viewer::StoreDescription(std::wstring(254, L'a') + L"\U0001F600", field);
    EXPECT_EQ(viewer::DescriptionText(field), std::wstring(254, L'a'));

    std::fill(std::begin(field), std::end(field), u'z');  // no terminator at all
    EXPECT_EQ(viewer::DescriptionText(field), std::wstring(256, L'z'));
}

TEST(DebugPrint, NameColonTextAsData) {
    EXPECT_EQ(viewer::DebugLine(L"tarnel", L"%s%n"), L"tarnel: %s%n");
    // The limit covers the prefix as well: 8 + 2000 units are cut to 1023.
    EXPECT_EQ(viewer::DebugLine(L"tarnel", std::wstring(2000, L'a')).size(), 1023u);
    testing_support::DebugCapture capture;
    viewer::DebugPrint(L"hello");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], L"tarnel_viewer_core_tests: hello");
}

}  // namespace
