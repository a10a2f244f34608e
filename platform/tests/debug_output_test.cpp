/*
 * Follows debug text from DebugOutput to the places it can end up: an installed sink, a tap on the
 * calling thread, or stderr when no sink is set and TARNEL_DEBUG asks for it. Message boxes are
 * covered too, since by default they go out as debug text. Sink, hook and environment are shared
 * by the whole process, so the tests put them back, through scoped helpers or by hand, before the
 * next one runs.
 */
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

TEST(DebugOutputTest, CaptureSeesEveryCallAndRestoresThePreviousSink) {
    testing_support::DebugCapture outer;
    {
        // The inner capture takes over as the sink until its scope ends, so the outer one sees
        // nothing of these two texts.
        testing_support::DebugCapture inner;
        DebugOutput(L"first\n");
        DebugOutput(L"second \u00E9");
        // Lines drops the line ends, while Joined keeps the texts as they were sent.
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
    // Four threads send 100 lines each; a lost or split line would change the count.
    ASSERT_EQ(lines.size(), 400u);
    // A match at position 0 means that the line starts with the prefix, so texts run together
    // would show up.
    for (const std::wstring& line : lines)
        EXPECT_EQ(line.rfind(L"thread ", 0), 0u) << line;
}

// What DebugOutput writes to stderr without a sink, with TARNEL_DEBUG set to `value` (unset
// when null).
std::string StderrOf(const char* value, const std::vector<std::wstring>& texts) {
    const testing_support::ScopedEnvironment debug("TARNEL_DEBUG", value);
    const testing_support::StderrCapture stderrFile;
    // Without a sink the text can go to stderr. The previous sink is kept and put back before the
    // captured text is read.
    const DebugSink sink = SetDebugSink(nullptr);
    for (const std::wstring& text : texts)
        DebugOutput(text);
    SetDebugSink(sink);
    return stderrFile.Text();
}

TEST(DebugOutputTest, StderrGetsUtf8LinesEachEndedOnceOnlyWhenAskedFor) {
    const std::vector<std::wstring> texts = {L"ended\n", L"unended \u20AC"};
    const std::string lines = "ended\nunended \xE2\x82\xAC\n";
    // Unset, empty and "0" keep stderr quiet; "1" and "yes" turn it on. The second text gains the
    // line end it lacks, and the first does not get another.
    const struct {
        const char* value;
        std::string written;
    } cases[] = {{nullptr, ""}, {"", ""}, {"0", ""}, {"1", lines}, {"yes", lines}};
    for (const auto& c : cases) {
        EXPECT_EQ(StderrOf(c.value, texts), c.written) << (c.value ? c.value : "unset");
    }
}

TEST(DebugOutputTest, TapKeepsItsOwnThreadsTextsWhichStillReachTheSink) {
    testing_support::DebugCapture capture;
    DebugTap outer;
    DebugOutput(L"outer\n");
    {
        DebugTap inner;
        DebugOutput(L"inner\n");
        // Joining at once makes sure the other thread's text has been sent before the tap is read,
        // so its absence there means something.
        std::thread([] { DebugOutput(L"other thread\n"); }).join();
        EXPECT_EQ(inner.Texts(), std::vector<std::wstring>{L"inner\n"});
    }
    DebugOutput(L"outer again");
    // While the inner tap was active the outer one received nothing. All four texts still reached
    // the sink.
    EXPECT_EQ(outer.Texts(), (std::vector<std::wstring>{L"outer\n", L"outer again"}));
    EXPECT_EQ(capture.Lines().size(), 4u);
}

TEST(DebugOutputTest, MessageBoxHookIsReplaceableAndDefaultsToDebugOutput) {
    testing_support::DebugCapture capture;
    ShowMessageBox(L"Disk full", L"Tessal");
    EXPECT_EQ(capture.Lines(), std::vector<std::wstring>{L"Tessal: Disk full"});

    std::wstring shown;
    const MessageBoxHook previous =
        SetMessageBoxHook([&](std::wstring_view text, std::wstring_view caption) {
            // The hook writes to a local variable by reference, so the previous hook must be back
            // in place before the test returns.
            shown = std::wstring(caption) + L"|" + std::wstring(text);
        });
    ShowMessageBox(L"text", L"caption");
    EXPECT_EQ(shown, L"caption|text");
    // Still the one line from the first box: a hook replaces the default output and does not add
    // to it.
    EXPECT_EQ(capture.Lines().size(), 1u);
    SetMessageBoxHook(previous);
}

TEST(DebugOutputTest, Utf8LinesReachTheSinkAsTheirText) {
    testing_support::DebugCapture capture;
    DebugOutput(std::string_view("OpenCL: installed platform caf\xC3\xA9\r\n"));
    DebugOutput(std::string_view("bad \xFF byte"));
    // The byte 0xFF cannot occur in UTF-8 and becomes U+FFFD, while the text around it survives.
    // Carriage returns are passed on as well.
    EXPECT_EQ(capture.Joined(), L"OpenCL: installed platform caf\u00E9\r\nbad \uFFFD byte");
}

}  // namespace
}  // namespace platform
