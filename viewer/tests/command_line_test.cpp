/*
 * Checks how viewer::WalkCommandLine turns start arguments into window placements and file opens,
 * without touching a disk or a window. Walk hands it callbacks that answer from a fixed set of
 * paths and write down each call. The table test then compares the placements, the opens in their
 * order and the final StartupOpen with each Case. Two further tests look at the log lines and at
 * the text told when an open throws.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "viewer/core/CommandLine.h"

namespace {

using testing_support::PrintTo;
using viewer::StartupOpen;
using viewer::WindowRect;

// Runs the walk over a folder holding these files: the ".seq" ones open, but "bad.seq" (refused)
// and "throws.seq" (its open throws).
struct Walk {
    // The recording vectors are declared below but are already constructed when this body runs, so
    // the callbacks may fill them through `this` during the walk. The walk is over before the
    // constructor returns.
    explicit Walk(const std::vector<std::wstring>& arguments) {
        // These paths are absolute and normalised. A relative argument is therefore found just
        // when the walk has joined it to "/work" and resolved "." and ".." in it first.
        const std::set<std::wstring> files = {L"/data/a.seq", L"/work/rel dir/b.seq",
                                              L"/data/c.txt", L"/data/bad.seq",
                                              L"/data/throws.seq"};
        const viewer::StartupSteps steps{
            .debugPrint = [this](const std::wstring& line) { debugLines.push_back(line); },
            .setPlacement = [this](const WindowRect& rect) { placements.push_back(rect); },
            .fileExists = [files](const std::wstring& path) { return files.count(path) != 0; },
            .openFile =
                [this](const std::wstring& path) {
                    // Noted before the throw and before the result is known, so that failed opens
                    // show up in `attempts` too.
                    attempts.push_back(path);
                    if (path == L"/data/throws.seq") throw std::runtime_error("disk on fire");
                    return path.ends_with(L".seq") && path != L"/data/bad.seq";
                },
            .openThrew =
                [this](const std::wstring& path, const std::wstring& reason) {
                    threw.push_back(path + L": " + reason);
                },
        };
        result = viewer::WalkCommandLine(arguments, "/work", steps);
    }

    std::vector<std::wstring> debugLines, attempts, threw;
    std::vector<WindowRect> placements;
    StartupOpen result;
};

// One row of the table: the arguments, and what the walk must have done with them by its end.
struct Case {
    const char* name;
    std::vector<std::wstring> arguments;
    std::vector<WindowRect> placements;
    std::vector<std::wstring> attempts;  // the paths opened, in order
    StartupOpen result;
};

class CommandLineWalk : public testing::TestWithParam<Case> {};

TEST_P(CommandLineWalk, PlacesAndOpensTheFirstExistingFile) {
    const Walk walk(GetParam().arguments);
    EXPECT_EQ(walk.placements, GetParam().placements);
    EXPECT_EQ(walk.attempts, GetParam().attempts);
    EXPECT_EQ(walk.result, GetParam().result);
}

const std::wstring kA = L"/data/a.seq";

// In "file_then_pos" the walk ends at the file that opened, so the "-pos" behind it places
// nothing. In "every_open_throws" a throw decides nothing, which leaves kNone, while a plain
// refusal gives kFailed. In "saturates" 99999999999 is clamped to 2147483647 and its negative to
// the lowest int, written as -2147483647 - 1 because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineWalk,
    testing::Values(
        Case{"none", {}, {}, {}, StartupOpen::kNone},
        Case{"pos_then_file",
             {L"-pos", L"10", L"20", L"800", L"600", kA},
             {{10, 20, 800, 600}},
             {kA},
             StartupOpen::kOpened},
        Case{
            "file_then_pos", {kA, L"-pos", L"1", L"2", L"3", L"4"}, {}, {kA}, StartupOpen::kOpened},
        Case{"quoted_relative",
             {L"\"rel dir/./b.seq\""},
             {},
             {L"/work/rel dir/b.seq"},
             StartupOpen::kOpened},
        Case{"dot_dot",
             {L"../work/rel dir/b.seq"},
             {},
             {L"/work/rel dir/b.seq"},
             StartupOpen::kOpened},
        Case{"missing_then_existing", {L"/data/x.seq", kA}, {}, {kA}, StartupOpen::kOpened},
        // The first existing file decides, whatever its name.
        Case{"existing_file_that_does_not_open",
             {L"/data/c.txt", kA},
             {},
             {L"/data/c.txt"},
             StartupOpen::kFailed},
        Case{"open_that_throws_goes_on",
             {L"/data/throws.seq", L"-pos", L"1", L"2", L"3", L"4", kA},
             {{1, 2, 3, 4}},
             {L"/data/throws.seq", kA},
             StartupOpen::kOpened},
        Case{"every_open_throws",
             {L"/data/throws.seq", L"/data/throws.seq"},
             {},
             {L"/data/throws.seq", L"/data/throws.seq"},
             StartupOpen::kNone},
        Case{"signs_and_blanks",
             {L"-pos", L" -5", L"+7", L"30px", L"40", kA},
             {{-5, 7, 30, 40}},
             {kA},
             StartupOpen::kOpened},
        // "-pos" takes the four arguments behind it, whatever they hold; without a digit a
        // value is 0.
        Case{"pos_values_without_digits",
             {L"-pos", L"x", L"20", kA, L"40", kA},
             {{0, 20, 0, 40}},
             {kA},
             StartupOpen::kOpened},
        Case{"pos_too_short", {L"-pos", L"10", L"20", kA}, {}, {}, StartupOpen::kNone},
        Case{"pos_case_matters", {L"-POS", L"1", L"2", L"3", L"4"}, {}, {}, StartupOpen::kNone},
        Case{"saturates",
             {L"-pos", L"99999999999", L"-99999999999", L"0", L"0"},
             {{2147483647, -2147483647 - 1, 0, 0}},
             {},
             StartupOpen::kNone}),
    testing_support::CaseName());

TEST(CommandLineWalkLog, WritesEachArgumentAndThePositionLine) {
    // The last argument names no file, so it is logged and skipped. Its percent signs must come
    // out as they went in: the line is text, not a format. The four numbers taken by "-pos" get no
    // log lines of their own.
    const Walk walk({L"-pos", L"1", L"2", L"3", L"4", L"%s%n"});
    EXPECT_EQ(walk.debugLines,
              (std::vector<std::wstring>{L"-pos", L"Set initial window position", L"%s%n"}));
}

TEST(CommandLineWalkLog, AnOpenThatThrowsIsToldWithWhatItSaid) {
    const Walk walk({L"/data/throws.seq"});
    // The narrow text of the exception's what() arrives widened, behind the path that was being
    // opened.
    EXPECT_EQ(walk.threw, std::vector<std::wstring>{L"/data/throws.seq: disk on fire"});
    EXPECT_EQ(viewer::OpenFailureText(L"/data/x.dat", L"not a sequence"),
              L"cannot open /data/x.dat: not a sequence");
}

}  // namespace
