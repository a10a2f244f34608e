/*
 * Checks how an error code travels through YErrorDetect: SetError stores it, returns whether it
 * means success, and reports a failure to the debug log, a message box or neither, as the flags
 * say. Further tests cover the text table behind the codes, the fallback for codes without a text,
 * and the prefix and length limit of log lines. Debug output and message boxes are process-wide
 * hooks, so the tests capture them in scoped objects and put the earlier hook back.
 */
#include "seqlib/ErrorDetect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/testing/TestSupport.h"

namespace {

// Records the message boxes shown while it lives.
class BoxCapture {
  public:
    // The hook holds this object's address, so the object must stay where it is while the hook is
    // installed. Nested captures have to end in reverse order, because each puts back the hook it
    // found.
    BoxCapture() {
        previous_ =
            platform::SetMessageBoxHook([this](std::wstring_view text, std::wstring_view caption) {
                // Joining caption and text with a bar lets one comparison check both.
                boxes.push_back(std::wstring(caption) + L"|" + std::wstring(text));
            });
    }
    ~BoxCapture() { platform::SetMessageBoxHook(previous_); }
    std::vector<std::wstring> boxes;

  private:
    platform::MessageBoxHook previous_;
};

const std::wstring kApology = L"Sorry, this is an undocumented error, please report this to Tessal";

TEST(ErrorDetect, SuccessReportsNothingEvenWithTheBoxOn) {
    testing_support::DebugCapture log;
    BoxCapture box;
    YErrorDetect object;
    // The flags are, in order, logging, message box and verbose tracing. All are on here, so
    // silence can come only from the success code.
    object.SetErrorReporting(true, true, true);
    EXPECT_TRUE(object.SetError(kErrSuccess));
    EXPECT_EQ(object.GetLastErrorCode(), 0);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(box.boxes.empty());
}

TEST(ErrorDetect, FailureIsLoggedAndShownAsTheFlagsSay) {
    struct Case {
        bool logErrors, showErrorBox;
        std::wstring log;
        std::vector<std::wstring> boxes;
    };
    const std::wstring text = L"Could not write the image to the sequence.  (Disk full ?)";
    // With both flags off nothing is reported, yet SetError still returns false and the code is
    // still stored.
    for (const Case& c :
         {Case{true, false, L"Quorin: " + text + L"\n", {}},
          Case{false, true, L"", {L"Quorin says...|" + text}}, Case{false, false, L"", {}}}) {
        testing_support::DebugCapture log;
        BoxCapture box;
        YErrorDetect object;
        object.SetErrorReporting(c.logErrors, c.showErrorBox, true);
        EXPECT_FALSE(object.SetError(kErrImageNotWritten));
        EXPECT_EQ(object.GetLastErrorCode(), 48);
        EXPECT_EQ(log.Joined(), c.log);
        // The line count tells no write at all from a write of empty text, which Joined() cannot.
        EXPECT_EQ(log.Lines().size(), c.log.empty() ? 0u : 1u);
        EXPECT_EQ(box.boxes, c.boxes);
    }
}

TEST(ErrorDetect, DefaultsLogWithoutABox) {
    testing_support::DebugCapture log;
    BoxCapture box;
    YErrorDetect object;
    // SetErrorReporting is not called here, so the flags keep their initial values.
    EXPECT_FALSE(object.SetError(kErrOutOfMemory));
    EXPECT_EQ(log.Joined(), L"Quorin: Out of memory\n");
    EXPECT_TRUE(box.boxes.empty());
}

TEST(ErrorDetect, AFailingBoxIsSwallowed) {
    testing_support::DebugCapture log;
    // The hook throws in place of a box that cannot be shown. The exception must not leave
    // SetError, and the code must be stored all the same. No BoxCapture is used, so the earlier
    // hook is put back by hand below.
    auto previous = platform::SetMessageBoxHook(
        [](std::wstring_view, std::wstring_view) { throw std::runtime_error("no display"); });
    YErrorDetect object;
    object.SetErrorReporting(false, true, false);
    EXPECT_FALSE(object.SetError(kErrFileNotFound));
    EXPECT_EQ(object.GetLastErrorCode(), 60);
    platform::SetMessageBoxHook(previous);
}

TEST(ErrorDetect, TraceFollowsTheVerboseFlag) {
    testing_support::DebugCapture log;
    YErrorDetect object;
    object.TraceText(L"Trying to open as read-only");
    // Logging stays on and just the third flag goes off, which shows that tracing does not depend
    // on the error log flag alone.
    object.SetErrorReporting(true, false, false);
    object.TraceText(L"hidden");
    EXPECT_EQ(log.Joined(), L"Quorin: Trying to open as read-only\n");
}

TEST(ErrorText, TextsOfTheTable) {
    struct Case {
        std::int32_t code;
        const wchar_t* text;
    };
    // Texts are compared letter for letter, spacing and spelling included, such as the two spaces
    // before "(Disk full ?)".
    for (const Case& c : {
             Case{0, L"Success"},
             Case{3, L"The export has already begun"},
             Case{46, L"Invalid file handle when trying to open for writing"},
             Case{48, L"Could not write the image to the sequence.  (Disk full ?)"},
             Case{63, L"Out of memory"},
             Case{80, L"Could not load the video output support device"},
             Case{83, L"AdvanceSettings is unsupported"},
             Case{121, L"Failed to load audio drvier"},
             Case{132, L"Audio channel npot match with audio channel number"},
             Case{149,
                  L"Unsupported image size for H.264 encoding,Width should multiple 32 and "
                  L"height multiple 32"},
             Case{166,
                  L"Unsupported format. Wystrel compression only supports 8 bit mono or "
                  L"mono bayer format."},
             Case{195, L"Error creating FTP file."},
         }) {
        testing_support::DebugCapture log;
        EXPECT_STREQ(ErrorText(c.code), c.text) << c.code;
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST(ErrorText, UndocumentedCodesLogEachTime) {
    // The codes cover gaps inside the table (1 and 2 between 0 and 3, 81 and 82 between 80 and
    // 83), the code just past 195, and negative values down to the smallest 32-bit one.
    for (std::int32_t code : {1, 2, 81, 82, 88, 91, 102, 106, 111, 112, 114, 196, -1, INT32_MIN}) {
        testing_support::DebugCapture log;
        // Two calls in a row show that the message is not suppressed after its first appearance.
        EXPECT_EQ(ErrorText(code), kApology);
        EXPECT_EQ(ErrorText(code), kApology);
        const std::wstring line = L"Quorin: Undocumented error " + std::to_wstring(code);
        EXPECT_EQ(log.Joined(), line + line);  // no line feed
        EXPECT_EQ(log.Lines().size(), 2u);
    }
}

TEST(Log, LinesCarryThePrefixAndAreCutAt1023) {
    testing_support::DebugCapture log;
    LogText(L"hello");
    LogPrintf(L"Could not open %ls\n", L"/data/a.seq");
    LogPrintf(L"%d frames", 12);
    LogText(std::wstring(2000, L'x'));
    LogPrintf(L"%ls", std::wstring(2000, L'y').c_str());
    EXPECT_EQ(log.Lines().size(), 5u);
    // LogText adds a line feed and LogPrintf does not, so "12 frames" runs into the next prefix.
    // The prefix has 8 characters, which leaves 1023 - 8 = 1015 of the 2000; the cut also removes
    // the line feed that LogText would have added.
    EXPECT_EQ(log.Joined(),
              L"Quorin: hello\nQuorin: Could not open /data/a.seq\nQuorin: 12 frames"
              L"Quorin: " +
                  std::wstring(1015, L'x') + L"Quorin: " + std::wstring(1015, L'y'));
}

}  // namespace
