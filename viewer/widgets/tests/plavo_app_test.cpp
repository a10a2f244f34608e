/*
 * Runs the application's start-up on real argument lists and temporary files, then checks the
 * resulting window, the captured debug lines or the text on stderr. Each test gets its own
 * fixture, so directory and captured output are not shared between them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <filesystem>

#include "platform/testing/TestSupport.h"
#include "viewer/tests/test_sequence.h"
#include "viewer/widgets/ChildView.h"
#include "viewer/widgets/MainFrame.h"
#include "viewer/widgets/PlavoApp.h"

namespace {

class PlavoAppTest : public testing::Test {
  protected:
    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    testing_support::DebugCapture debug_;
};

TEST_F(PlavoAppTest, OpensTheFirstExistingFileAfterPlacingTheWindow) {
    viewer_testing::WriteSequence(dir_.File(L"b.seq"), {.frames = 3});
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir_.Path().string()));
    CPlavoApp app;
    // The quotes around b.seq belong to the argument, yet the expected name has none. The last two
    // numbers after -pos must come back as the 800 by 600 window size.
    const bool started =
        app.InitInstance({QStringLiteral("missing.seq"), QStringLiteral("-pos"),
                          QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("800"),
                          QStringLiteral("600"), QStringLiteral("\"b.seq\"")});
    // Restored before the ASSERT, which returns on failure and would leave later tests in the
    // temporary directory.
    QDir::setCurrent(previous);
    ASSERT_TRUE(started);
    EXPECT_EQ(app.MainFrame()->View()->Core().FileName(), L"b.seq");
    EXPECT_EQ(app.MainFrame()->geometry().size(), QSize(800, 600));
    const auto lines = debug_.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], L"tarnel_viewer_widgets_tests: missing.seq");
    EXPECT_EQ(lines[2], L"tarnel_viewer_widgets_tests: Set initial window position");
}

TEST_F(PlavoAppTest, AnExistingFileThatDoesNotOpenEndsStartUpAndSaysWhyOnStderr) {
    viewer_testing::WriteSequence(dir_.File(L"c.seq"), {.frames = 2});
    // The contents stay a valid sequence, so only the name can cause the refusal.
    std::filesystem::rename(dir_.Path() / "c.seq", dir_.Path() / "c.dat");
    const std::string path = (dir_.Path() / "c.dat").string();
    const testing_support::StderrCapture stderrFile;
    CPlavoApp app;
    EXPECT_FALSE(app.InitInstance({QString::fromStdString(path)}));
    // One line of ours, after whatever the headless Qt platform says about itself.
    const std::string line = "tarnel_viewer_widgets_tests: cannot open " + path +
                             ": not a sequence file (its name holds no \".seq\")\n";
    const std::string text = stderrFile.Text();
    EXPECT_TRUE(text.ends_with(line)) << text;
    // Equal positions mean a single occurrence; both would also match if the text were absent,
    // which the check above rules out.
    EXPECT_EQ(text.find("cannot open"), text.rfind("cannot open")) << "said once";
}

}  // namespace
