#include "platform/DebugOutput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

TEST(DebugOutputTest, CaptureSeesEveryCallAndRestoresThePreviousSink) {
    testing_support::DebugCapture outer;
    {
        testing_support::DebugCapture inner;
        DebugOutput(L"first\n");
        DebugOutput(L"second \u00E9");
        EXPECT_EQ(inner.Lines(), (std::vector<std::wstring>{L"first", L"second \u00E9"}));
        EXPECT_EQ(inner.Joined(), L"first\nsecond \u00E9");
        inner.Clear();
        EXPECT_TRUE(inner.Lines().empty());
    }
    DebugOutput(L"after\n");
    EXPECT_EQ(outer.Lines(), std::vector<std::wstring>{L"after"});
}

TEST(DebugOutputTest, LinesFromManyThreadsStayWhole) {
    testing_support::DebugCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                DebugOutput(L"thread " + std::to_wstring(t) + L"\n");
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<std::wstring> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 400u);
    for (const std::wstring& line : lines)
        EXPECT_EQ(line.rfind(L"thread ", 0), 0u) << line;
}

TEST(DebugOutputTest, StderrGetsUtf8LinesEachEndedOnce) {
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "stderr").string();
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    const DebugSink previous = SetDebugSink(nullptr);
    DebugOutput(L"ended\n");
    DebugOutput(L"unended \u20AC");
    SetDebugSink(previous);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "ended\nunended \xE2\x82\xAC\n");
}

TEST(DebugOutputTest, MessageBoxHookIsReplaceableAndDefaultsToDebugOutput) {
    testing_support::DebugCapture capture;
    ShowMessageBox(L"Disk full", L"Tessal");
    EXPECT_EQ(capture.Lines(), std::vector<std::wstring>{L"Tessal: Disk full"});

    std::wstring shown;
    const MessageBoxHook previous =
        SetMessageBoxHook([&](std::wstring_view text, std::wstring_view caption) {
            shown = std::wstring(caption) + L"|" + std::wstring(text);
        });
    ShowMessageBox(L"text", L"caption");
    EXPECT_EQ(shown, L"caption|text");
    EXPECT_EQ(capture.Lines().size(), 1u);
    SetMessageBoxHook(previous);
}

}  // namespace
}  // namespace platform
