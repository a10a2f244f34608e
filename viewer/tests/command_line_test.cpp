#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "viewer/core/CommandLine.h"

namespace {

using testing_support::PrintTo;

using viewer::WindowRect;

struct Case {
    const char* name;
    std::vector<std::wstring> arguments;
    std::vector<WindowRect> placements;
    std::optional<std::wstring> sequence;
};

class CommandLineWalk : public testing::TestWithParam<Case> {};

TEST_P(CommandLineWalk, FindsPlacementAndTheFirstExistingFile) {
    const std::set<std::wstring> files = {L"/data/a.seq", L"/work/rel dir/b.seq", L"/data/c.txt"};
    const auto plan =
        viewer::WalkCommandLine(GetParam().arguments, "/work",
                                [&](const std::wstring& path) { return files.count(path) != 0; });
    EXPECT_EQ(plan.placements, GetParam().placements);
    EXPECT_EQ(plan.sequence, GetParam().sequence);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineWalk,
    testing::Values(
        Case{"none", {}, {}, std::nullopt},
        Case{"pos_then_file",
             {L"-pos", L"10", L"20", L"800", L"600", L"/data/a.seq"},
             {{10, 20, 800, 600}},
             L"/data/a.seq"},
        Case{
            "file_then_pos", {L"/data/a.seq", L"-pos", L"1", L"2", L"3", L"4"}, {}, L"/data/a.seq"},
        Case{"quoted_relative", {L"\"rel dir/./b.seq\""}, {}, L"/work/rel dir/b.seq"},
        Case{"dot_dot", {L"../work/rel dir/b.seq"}, {}, L"/work/rel dir/b.seq"},
        Case{"missing_then_existing", {L"/data/x.seq", L"/data/a.seq"}, {}, L"/data/a.seq"},
        Case{"any_existing_file", {L"/data/c.txt", L"/data/a.seq"}, {}, L"/data/c.txt"},
        Case{"signs_and_blanks",
             {L"-pos", L" -5", L"+7", L"30px", L"40", L"/data/a.seq"},
             {{-5, 7, 30, 40}},
             L"/data/a.seq"},
        Case{"pos_too_short", {L"-pos", L"10", L"20"}, {}, std::nullopt},
        Case{"pos_not_numbers", {L"-pos", L"10", L"20", L"/data/a.seq"}, {}, L"/data/a.seq"},
        Case{"pos_case_matters", {L"-POS", L"1", L"2", L"3", L"4"}, {}, std::nullopt},
        Case{"saturates",
             {L"-pos", L"99999999999", L"-99999999999", L"0", L"0"},
             {{2147483647, -2147483647 - 1, 0, 0}},
             std::nullopt}),
    testing_support::CaseName());

TEST(CommandLineWalkLog, WritesEachArgumentAndThePositionLine) {
    const auto plan = viewer::WalkCommandLine({L"-pos", L"1", L"2", L"3", L"4", L"%s%n"}, "/",
                                              [](const std::wstring&) { return false; });
    EXPECT_EQ(plan.debugLines,
              (std::vector<std::wstring>{L"-pos", L"Set initial window position", L"%s%n"}));
}

}  // namespace
