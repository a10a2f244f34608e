/*
 * Checks through captured debug output that a library's message comes out as one line: its name,
 * the text, and one line feed whatever line ends the text had.
 */
#include "platform/LibraryMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

TEST(LibraryMessageTest, OneLineNamedForTheLibrary) {
    struct Case {
        const char* text;
        const wchar_t* written;
    };
    const Case cases[] = {
        {"Write Error", L"libpng: Write Error\n"},
        {"tile number 1 / 1\n", L"libpng: tile number 1 / 1\n"},  // the library's own line end
        {"two\r\n\n", L"libpng: two\n"},
        {"", L"libpng: \n"},
        {"caf\xc3\xa9", L"libpng: caf\u00e9\n"},
    };
    for (const Case& c : cases) {
        testing_support::DebugCapture capture;
        LibraryMessage("libpng", c.text);
        EXPECT_EQ(capture.Joined(), c.written) << c.text;
    }
}

TEST(LibraryMessageTest, LongMessagesAreCut) {
    testing_support::DebugCapture capture;
    LibraryMessage("OpenJPEG", std::string(5000, 'x'));
    const std::wstring line = capture.Joined();
    // The capacity counts the prefix and the text but not the line feed, hence the + 1; the cut
    // takes the end of the text and keeps the prefix.
    ASSERT_EQ(line.size(), kLibraryMessageCapacity + 1);
    EXPECT_EQ(line.rfind(L"OpenJPEG: xxx", 0), 0u);
    EXPECT_EQ(line.back(), L'\n');
}

}  // namespace
}  // namespace platform
