/*
 * Holds the commands, the menu and the toolbar as constant tables and works out a command's
 * enabled and checked state. The command id links the three: menu and toolbar entries carry ids
 * only, which FindCommand resolves to the row with the texts, action and rule. CommandStateFor
 * then combines that row's rule and argument with the view's current values. The tables do not
 * change at run time, so the spans and pointers handed out stay valid for the whole run.
 */
#include "viewer/core/Commands.h"

#include <algorithm>
#include <array>

#include "viewer/core/Playback.h"

namespace viewer {
namespace {

using Action = CommandAction;
using Rule = UpdateRule;

// Rows are filled by position, in the order of Command's fields: id, menu text, tip, accelerator,
// action, argument, rule. The id is the key and must stay unique, as FindCommand stops at the
// first match; texts do repeat, such as "Disabled" for both 1036 and 1059. Under the rules that
// compare, the argument has two uses: it tells the action what to choose and is the value at which
// the row shows its mark.
constexpr Command kCommands[] = {
    {57601, "Open", "Open sequence", nullptr, Action::kOpen, 0, Rule::kNone},
    {1027, "JPEG", nullptr, nullptr, Action::kSaveAs, 1, Rule::kNone},
    {1028, "BMP", nullptr, nullptr, Action::kSaveAs, 0, Rule::kNone},
    {57665, "E&xit", nullptr, nullptr, Action::kExit, 0, Rule::kNone},
    {1016, "Loop", "Loop", nullptr, Action::kToggleLoop, 0, Rule::kMarkedLoop},
    {1009, "Start playback (by timestamp)", "Start playback (by timestamp)", nullptr,
     Action::kPlayback, 0, Rule::kMarkedAtState},
    {1010, "Stop playback", "Stop playback", nullptr, Action::kPlayback, 8, Rule::kNone},
    {1031, "Playback backward at 100% fps", "Playback backward at 100%", nullptr, Action::kPlayback,
     1, Rule::kMarkedAtState},
    {1032, "Playback backward at 50% fps", "Playback backward at 50%", nullptr, Action::kPlayback,
     2, Rule::kMarkedAtState},
    {1033, "Playback backward at 25% fps", "Playback backward at 25%", nullptr, Action::kPlayback,
     3, Rule::kMarkedAtState},
    {1029, "Pause the Playback", "Pause", nullptr, Action::kPlayback, 4, Rule::kMarkedAtState},
    {1030, "Playback at 25% fps", "Playback at 25%", nullptr, Action::kPlayback, 5,
     Rule::kMarkedAtState},
    {1034, "Playback at 50% fps", "Playback at 50%", nullptr, Action::kPlayback, 6,
     Rule::kMarkedAtState},
    {1035, "Playback at 100% fps", "Playback at 100%", nullptr, Action::kPlayback, 7,
     Rule::kMarkedAtState},
    {1007, "Go to next frame", "Go to next frame", nullptr, Action::kNextFrame, 0,
     Rule::kEnabledWhenStopped},
    {1008, "Go to previous frame", "Go to previous frame", nullptr, Action::kPreviousFrame, 0,
     Rule::kEnabledWhenStopped},
    {1040, "Go to first frame", "Go to first frame", nullptr, Action::kFirstFrame, 0,
     Rule::kEnabledWhenStopped},
    {1039, "Go to last frame", "Go to last frame", nullptr, Action::kLastFrame, 0,
     Rule::kEnabledWhenStopped},
    {1018, "Go to # frame", "Go to frame #", nullptr, Action::kGoToFrameDialog, 0,
     Rule::kEnabledWhenStopped},
    {1017, "Edit Description...", nullptr, nullptr, Action::kEditDescription, 0, Rule::kNone},
    {1062, "Go to first marker", "Go to first marker", nullptr, Action::kFirstMarker, 0,
     Rule::kEnabledWhenStopped},
    {1063, "Go to previous marker", "Go to previous marker", nullptr, Action::kPreviousMarker, 0,
     Rule::kEnabledWhenStopped},
    {1064, "Go to next marker", "Go to next marker", nullptr, Action::kNextMarker, 0,
     Rule::kEnabledWhenStopped},
    {1065, "Go to last marker", "Go to last marker", nullptr, Action::kLastMarker, 0,
     Rule::kEnabledWhenStopped},
    {1022, "GB-RG", nullptr, nullptr, Action::kBayerPattern, 0, Rule::kMarkedBayer},
    {1023, "GR-BG", nullptr, nullptr, Action::kBayerPattern, 1, Rule::kMarkedBayer},
    {1024, "BG-GR", nullptr, nullptr, Action::kBayerPattern, 2, Rule::kMarkedBayer},
    {1025, "RG-GB", nullptr, nullptr, Action::kBayerPattern, 3, Rule::kMarkedBayer},
    {1036, "Disabled", nullptr, nullptr, Action::kBayerPattern, -1, Rule::kMarkedBayer},
    {1026, "Fit to window", nullptr, nullptr, Action::kToggleFitToWindow, 0, Rule::kMarkedFit},
    {1044, "hh:mm:ss.ms", nullptr, nullptr, Action::kTimestampFormat, 0, Rule::kMarkedTimestamp},
    {1045, "hh:mm:ss.us", nullptr, nullptr, Action::kTimestampFormat, 1, Rule::kMarkedTimestamp},
    {1046, "hh.mm.ss.ms (1 bit precision)", nullptr, nullptr, Action::kTimestampFormat, 2,
     Rule::kMarkedTimestamp},
    {1047, "hh.mm.ss.ms (2 bit precision)", nullptr, nullptr, Action::kTimestampFormat, 3,
     Rule::kMarkedTimestamp},
    {1048, "DD MM ## hh:mm:ss.ms", nullptr, nullptr, Action::kTimestampFormat, 4,
     Rule::kMarkedTimestamp},
    {1049, "DD MM ## hh:mm:ss.us", nullptr, nullptr, Action::kTimestampFormat, 5,
     Rule::kMarkedTimestamp},
    {1050, "YY:MM:DD hh:mm:ss.ms", nullptr, nullptr, Action::kTimestampFormat, 6,
     Rule::kMarkedTimestamp},
    {1051, "YY:MM:DD hh:mm:ss.us", nullptr, nullptr, Action::kTimestampFormat, 7,
     Rule::kMarkedTimestamp},
    {1052, "IRIG-Day.hh.mm.ss.ms", nullptr, nullptr, Action::kTimestampFormat, 8,
     Rule::kMarkedTimestamp},
    {1053, "IRIG-Day.hh.mm.ss.us", nullptr, nullptr, Action::kTimestampFormat, 9,
     Rule::kMarkedTimestamp},
    {1054, "hh.mm.ss.ms", nullptr, nullptr, Action::kTimestampFormat, 10, Rule::kMarkedTimestamp},
    {1055, "hh.mm.ss.us", nullptr, nullptr, Action::kTimestampFormat, 11, Rule::kMarkedTimestamp},
    {1056, "hh.mm.ss.ms (1 bit precision)", nullptr, nullptr, Action::kTimestampFormat, 12,
     Rule::kMarkedTimestamp},
    {1057, "hh.mm.ss.ms (2 bit precision)", nullptr, nullptr, Action::kTimestampFormat, 13,
     Rule::kMarkedTimestamp},
    {1058, "DD MM ## YYYY", nullptr, nullptr, Action::kTimestampFormat, 14, Rule::kMarkedTimestamp},
    {1059, "Disabled", nullptr, nullptr, Action::kTimestampFormat, -1, Rule::kMarkedTimestamp},
    {1093, "Event marker list", nullptr, nullptr, Action::kToggleMarkerList, 0,
     Rule::kMarkedMarkerList},
    {1020, nullptr, nullptr, "+", Action::kZoomIn, 0, Rule::kNone},
    {1021, nullptr, nullptr, "-", Action::kZoomOut, 0, Rule::kNone},
    {57664, "About", nullptr, nullptr, Action::kAbout, 0, Rule::kNone},
};

using Kind = MenuItemKind;
// Opens a level that a later End must close; the entries up to there are its content, further
// pop-ups included.
constexpr MenuItem Popup(const char* text) {
    return {Kind::kPopup, text, 0};
}
// Closes the innermost open pop-up, so it needs neither a text nor an id.
constexpr MenuItem End() {
    return {Kind::kEndPopup, nullptr, 0};
}
constexpr MenuItem Separator() {
    return {Kind::kSeparator, nullptr, 0};
}
// The text stays null because the label is kept in the command table; an id without a row there
// would have no label to look up.
constexpr MenuItem Item(std::uint32_t id) {
    return {Kind::kCommand, nullptr, id};
}

// A nested menu written flat: Timestamp opens Relative, closes it, opens Absolute, closes it, and
// after two more entries closes itself. Each Popup needs its own End, or the entries that follow
// slip one level down. Every id used here has a row with a menu text in kCommands; 1020 and 1021
// have no such text and are left out.
constexpr MenuItem kMenu[] = {
    Popup("&File"),
    Item(57601),
    Popup("Save As"),
    Item(1027),
    Item(1028),
    End(),
    Item(57665),
    End(),
    Popup("Sequence"),
    Item(1016),
    Separator(),
    Item(1009),
    Item(1010),
    Separator(),
    Item(1031),
    Item(1032),
    Item(1033),
    Item(1029),
    Item(1030),
    Item(1034),
    Item(1035),
    Separator(),
    Item(1007),
    Item(1008),
    Item(1040),
    Item(1039),
    Item(1018),
    Item(1017),
    Separator(),
    Item(1062),
    Item(1063),
    Item(1064),
    Item(1065),
    End(),
    Popup("View"),
    Popup("Bayer"),
    Item(1022),
    Item(1023),
    Item(1024),
    Item(1025),
    Separator(),
    Item(1036),
    End(),
    Item(1026),
    Popup("Timestamp"),
    Popup("Relative"),
    Item(1044),
    Item(1045),
    Item(1046),
    Item(1047),
    End(),
    Popup("Absolute"),
    Item(1048),
    Item(1049),
    Item(1050),
    Item(1051),
    Item(1052),
    Item(1053),
    Item(1054),
    Item(1055),
    Item(1056),
    Item(1057),
    Item(1058),
    End(),
    Separator(),
    Item(1059),
    End(),
    Item(1093),
    End(),
    Popup("Help"),
    Item(57664),
    End(),
};

// Each id other than 0 has a row with a tip in kCommands. The order is the toolbar's own: 1040,
// 1008, 1009, 1010, 1007, 1039 puts start and stop between the backward and the forward steps,
// unlike the menu.
constexpr std::uint32_t kToolbar[] = {57601, 0,    1040, 1008, 1009, 1010, 1007, 1039, 0,
                                      1031,  1032, 1033, 1029, 1030, 1034, 1035, 0,    1062,
                                      1063,  1064, 1065, 0,    1018, 0,    1016};

}  // namespace

std::span<const Command> CommandTable() {
    return kCommands;
}

// Searches the table from the front. The result points into the table, so the caller must not free
// it, and is null for an unknown id. That includes 0, so the toolbar's separators have to be told
// apart before a lookup.
const Command* FindCommand(std::uint32_t id) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [id](const Command& c) { return c.id == id; });
    return found == std::end(kCommands) ? nullptr : found;
}

// Depends on its two arguments alone, so it can be asked again after any change of the view. Rows
// that share a comparing rule act as a group: with timestampFormat 4, row 1048 is checked, while
// the other kMarkedTimestamp rows, 1059 with its -1 included, are checkable but unchecked.
CommandState CommandStateFor(const Command& command, const ViewState& state) {
    // A marked command stays enabled whether or not its condition holds; only the check changes.
    auto marked = [](bool condition) { return CommandState{true, true, condition}; };
    switch (command.rule) {
        case Rule::kNone:
            return {};
        case Rule::kEnabledWhenStopped:
            return {state.playbackState == kPlaybackStopped, false, false};
        // The rows with this rule have the arguments 0 to 7. At state 8 none of them is marked,
        // since the stop command 1010 carries 8 but has the rule kNone.
        case Rule::kMarkedAtState:
            return marked(state.playbackState == command.argument);
        case Rule::kMarkedLoop:
            return marked(state.loop);
        case Rule::kMarkedBayer:
            return marked(state.bayerPattern == command.argument);
        case Rule::kMarkedFit:
            return marked(state.fitToWindow);
        case Rule::kMarkedTimestamp:
            return marked(state.timestampFormat == command.argument);
        case Rule::kMarkedMarkerList:
            return marked(state.markerListShown);
    }
    // Reached only by a value outside the enumerators, as each of them returns above; the command
    // is then enabled and unmarked.
    return {};
}

std::span<const MenuItem> MenuLayout() {
    return kMenu;
}
std::span<const std::uint32_t> ToolbarLayout() {
    return kToolbar;
}

}  // namespace viewer
