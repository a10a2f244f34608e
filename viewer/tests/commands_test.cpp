/*
 * Checks the viewer's command tables against each other and the rules that derive a command's
 * state and a playback step. The first test walks the command table, then looks up what the menu
 * and toolbar layouts refer to in it. The UpdateRules table runs CommandStateFor on two fixed view
 * states, one stopped and one playing. The last test turns each playback command into a call and a
 * rate factor, and checks what is ignored.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "viewer/core/Commands.h"
#include "viewer/core/Playback.h"

namespace {

using viewer::CommandState;
using viewer::CommandStateFor;
using viewer::FindCommand;
using viewer::ViewState;

TEST(CommandTable, IdsAreUniqueAndEveryLayoutEntryExists) {
    std::set<std::uint32_t> ids;
    for (const auto& command : viewer::CommandTable()) {
        // insert() reports false in `second` when the id was there already, so a duplicate fails
        // here and names itself.
        EXPECT_TRUE(ids.insert(command.id).second) << command.id;
        EXPECT_TRUE(command.menuText || command.accelerator) << command.id;
    }
    for (const auto& item : viewer::MenuLayout()) {
        if (item.kind == viewer::MenuItemKind::kCommand) {
            EXPECT_TRUE(FindCommand(item.id));
        }
    }
    int buttons = 0;
    for (std::uint32_t id : viewer::ToolbarLayout()) {
        // An id of 0 in the toolbar layout stands for no command, so it is neither looked up nor
        // counted among the 20 buttons.
        if (id == 0) continue;
        ++buttons;
        const auto* command = FindCommand(id);
        // An ASSERT, since the next check reads through the pointer.
        ASSERT_TRUE(command);
        EXPECT_TRUE(command->tip) << id << " has a tool tip";
    }
    EXPECT_EQ(buttons, 20);
    EXPECT_STREQ(FindCommand(1018)->tip, "Go to frame #");
    EXPECT_STREQ(FindCommand(1020)->accelerator, "+");
    EXPECT_EQ(FindCommand(9999), nullptr);
}

// Takes each default of ViewState, so a changed default changes what "stopped" means in the table
// below.
constexpr ViewState kStopped{};
// Filled by position: a field added in the middle of ViewState would shift these values without an
// error wherever the types still convert.
constexpr ViewState kPlaying{7, true, false, 2, -1, true};
constexpr CommandState kEnabled{true, false, false};
constexpr CommandState kDisabled{false, false, false};
// A marked and an unmarked command differ in the last flag alone; the middle one is true for both
// and false for commands that carry no mark.
constexpr CommandState kMarked{true, true, true};
constexpr CommandState kUnmarked{true, true, false};

struct RuleCase {
    std::uint32_t id;
    bool playing;  // kPlaying, else kStopped
    CommandState expected;
};

// Found by googletest through the argument's namespace, so it must stay in the same namespace as
// RuleCase. Failures then name the command instead of dumping bytes.
void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << "command " << c.id << (c.playing ? " while playing" : " while stopped");
}

class UpdateRules : public testing::TestWithParam<RuleCase> {};

TEST_P(UpdateRules, FollowTheViewState) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(CommandStateFor(*FindCommand(c.id), c.playing ? kPlaying : kStopped), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateRules,
    testing::Values(RuleCase{1007, false, kEnabled}, RuleCase{1007, true, kDisabled},
                    RuleCase{1018, true, kDisabled}, RuleCase{1064, true, kDisabled},
                    RuleCase{1039, false, kEnabled}, RuleCase{1010, true, kEnabled},
                    RuleCase{1010, false, kEnabled}, RuleCase{1035, true, kMarked},
                    RuleCase{1035, false, kUnmarked}, RuleCase{1009, true, kUnmarked},
                    RuleCase{1016, true, kMarked}, RuleCase{1016, false, kUnmarked},
                    RuleCase{1026, false, kMarked}, RuleCase{1026, true, kUnmarked},
                    RuleCase{1024, true, kMarked}, RuleCase{1036, false, kMarked},
                    RuleCase{1059, true, kMarked}, RuleCase{1048, false, kMarked},
                    RuleCase{1093, true, kMarked}, RuleCase{57601, true, kEnabled}),
    [](const testing::TestParamInfo<RuleCase>& info) {
        // Test names must be unique within the suite: the id alone would clash for commands listed
        // in both states, such as 1007, and so would a pair listed twice.
        return "Command" + std::to_string(info.param.id) +
               (info.param.playing ? "Playing" : "Stopped");
    });

TEST(PlaybackTable, CallsAndRatesOfEachCommand) {
    using viewer::PlaybackCall;
    // Rates are checked as fps times the factor: command 2 must give the factor -0.5, as 40 * -0.5
    // = -20, and command 5 the factor 0.25 for 10.
    const double fps = 40.0;
    struct Row {
        std::int32_t command;
        PlaybackCall call;
        double rate;
    };
    const Row rows[] = {{0, PlaybackCall::kPlayByTimestamp, 0},
                        {1, PlaybackCall::kPlayAtRate, -40},
                        {2, PlaybackCall::kPlayAtRate, -20},
                        {3, PlaybackCall::kPlayAtRate, -10},
                        {4, PlaybackCall::kPlayAtRate, 0},
                        {5, PlaybackCall::kPlayAtRate, 10},
                        {6, PlaybackCall::kPlayAtRate, 20},
                        {7, PlaybackCall::kPlayAtRate, 40},
                        {8, PlaybackCall::kStop, 0}};
    for (const Row& row : rows) {
        // The current state must differ from the command, or the step would be ignored: 8 is tried
        // from 7, the others from 8.
        const std::int32_t other = row.command == 8 ? 7 : 8;
        const auto step = viewer::PlaybackStepFor(row.command, other);
        ASSERT_TRUE(step) << row.command;
        EXPECT_EQ(step->call, row.call) << row.command;
        EXPECT_DOUBLE_EQ(fps * step->rateFactor, row.rate) << row.command;
        EXPECT_FALSE(viewer::PlaybackStepFor(row.command, row.command)) << "same state: ignored";
    }
    // Commands outside 0 to 8 give no step, on either side of the range.
    EXPECT_FALSE(viewer::PlaybackStepFor(9, 8));
    EXPECT_FALSE(viewer::PlaybackStepFor(-1, 8));
}

}  // namespace
