#include "viewer/core/Commands.h"

#include <algorithm>
#include <array>

#include "viewer/core/Playback.h"

namespace viewer {
namespace {

using A = CommandAction;
using R = UpdateRule;

constexpr Command kCommands[] = {
    {57601, "Open", "Open sequence", nullptr, A::kOpen, 0, R::kNone},
    {1027, "JPEG", nullptr, nullptr, A::kSaveAs, 1, R::kNone},
    {1028, "BMP", nullptr, nullptr, A::kSaveAs, 0, R::kNone},
    {57665, "E&xit", nullptr, nullptr, A::kExit, 0, R::kNone},
    {1016, "Loop", "Loop", nullptr, A::kToggleLoop, 0, R::kMarkedLoop},
    {1009, "Start playback (by timestamp)", "Start playback (by timestamp)", nullptr, A::kPlayback,
     0, R::kMarkedAtState},
    {1010, "Stop playback", "Stop playback", nullptr, A::kPlayback, 8, R::kNone},
    {1031, "Playback backward at 100% fps", "Playback backward at 100%", nullptr, A::kPlayback, 1,
     R::kMarkedAtState},
    {1032, "Playback backward at 50% fps", "Playback backward at 50%", nullptr, A::kPlayback, 2,
     R::kMarkedAtState},
    {1033, "Playback backward at 25% fps", "Playback backward at 25%", nullptr, A::kPlayback, 3,
     R::kMarkedAtState},
    {1029, "Pause the Playback", "Pause", nullptr, A::kPlayback, 4, R::kMarkedAtState},
    {1030, "Playback at 25% fps", "Playback at 25%", nullptr, A::kPlayback, 5, R::kMarkedAtState},
    {1034, "Playback at 50% fps", "Playback at 50%", nullptr, A::kPlayback, 6, R::kMarkedAtState},
    {1035, "Playback at 100% fps", "Playback at 100%", nullptr, A::kPlayback, 7, R::kMarkedAtState},
    {1007, "Go to next frame", "Go to next frame", nullptr, A::kNextFrame, 0,
     R::kEnabledWhenStopped},
    {1008, "Go to previous frame", "Go to previous frame", nullptr, A::kPreviousFrame, 0,
     R::kEnabledWhenStopped},
    {1040, "Go to first frame", "Go to first frame", nullptr, A::kFirstFrame, 0,
     R::kEnabledWhenStopped},
    {1039, "Go to last frame", "Go to last frame", nullptr, A::kLastFrame, 0,
     R::kEnabledWhenStopped},
    {1018, "Go to # frame", "Go to frame #", nullptr, A::kGoToFrameDialog, 0,
     R::kEnabledWhenStopped},
    {1017, "Edit Description...", nullptr, nullptr, A::kEditDescription, 0, R::kNone},
    {1062, "Go to first marker", "Go to first marker", nullptr, A::kFirstMarker, 0,
     R::kEnabledWhenStopped},
    {1063, "Go to previous marker", "Go to previous marker", nullptr, A::kPreviousMarker, 0,
     R::kEnabledWhenStopped},
    {1064, "Go to next marker", "Go to next marker", nullptr, A::kNextMarker, 0,
     R::kEnabledWhenStopped},
    {1065, "Go to last marker", "Go to last marker", nullptr, A::kLastMarker, 0,
     R::kEnabledWhenStopped},
    {1022, "GB-RG", nullptr, nullptr, A::kBayerPattern, 0, R::kMarkedBayer},
    {1023, "GR-BG", nullptr, nullptr, A::kBayerPattern, 1, R::kMarkedBayer},
    {1024, "BG-GR", nullptr, nullptr, A::kBayerPattern, 2, R::kMarkedBayer},
    {1025, "RG-GB", nullptr, nullptr, A::kBayerPattern, 3, R::kMarkedBayer},
    {1036, "Disabled", nullptr, nullptr, A::kBayerPattern, -1, R::kMarkedBayer},
    {1026, "Fit to window", nullptr, nullptr, A::kToggleFitToWindow, 0, R::kMarkedFit},
    {1044, "hh:mm:ss.ms", nullptr, nullptr, A::kTimestampFormat, 0, R::kMarkedTimestamp},
    {1045, "hh:mm:ss.us", nullptr, nullptr, A::kTimestampFormat, 1, R::kMarkedTimestamp},
    {1046, "hh.mm.ss.ms (1 bit precision)", nullptr, nullptr, A::kTimestampFormat, 2,
     R::kMarkedTimestamp},
    {1047, "hh.mm.ss.ms (2 bit precision)", nullptr, nullptr, A::kTimestampFormat, 3,
     R::kMarkedTimestamp},
    {1048, "DD MM ## hh:mm:ss.ms", nullptr, nullptr, A::kTimestampFormat, 4, R::kMarkedTimestamp},
    {1049, "DD MM ## hh:mm:ss.us", nullptr, nullptr, A::kTimestampFormat, 5, R::kMarkedTimestamp},
    {1050, "YY:MM:DD hh:mm:ss.ms", nullptr, nullptr, A::kTimestampFormat, 6, R::kMarkedTimestamp},
    {1051, "YY:MM:DD hh:mm:ss.us", nullptr, nullptr, A::kTimestampFormat, 7, R::kMarkedTimestamp},
    {1052, "IRIG-Day.hh.mm.ss.ms", nullptr, nullptr, A::kTimestampFormat, 8, R::kMarkedTimestamp},
    {1053, "IRIG-Day.hh.mm.ss.us", nullptr, nullptr, A::kTimestampFormat, 9, R::kMarkedTimestamp},
    {1054, "hh.mm.ss.ms", nullptr, nullptr, A::kTimestampFormat, 10, R::kMarkedTimestamp},
    {1055, "hh.mm.ss.us", nullptr, nullptr, A::kTimestampFormat, 11, R::kMarkedTimestamp},
    {1056, "hh.mm.ss.ms (1 bit precision)", nullptr, nullptr, A::kTimestampFormat, 12,
     R::kMarkedTimestamp},
    {1057, "hh.mm.ss.ms (2 bit precision)", nullptr, nullptr, A::kTimestampFormat, 13,
     R::kMarkedTimestamp},
    {1058, "DD MM ## YYYY", nullptr, nullptr, A::kTimestampFormat, 14, R::kMarkedTimestamp},
    {1059, "Disabled", nullptr, nullptr, A::kTimestampFormat, -1, R::kMarkedTimestamp},
    {1093, "Event marker list", nullptr, nullptr, A::kToggleMarkerList, 0, R::kMarkedMarkerList},
    {1020, nullptr, nullptr, "+", A::kZoomIn, 0, R::kNone},
    {1021, nullptr, nullptr, "-", A::kZoomOut, 0, R::kNone},
    {57664, "About", nullptr, nullptr, A::kAbout, 0, R::kNone},
};

using K = MenuItemKind;
constexpr MenuItem Popup(const char* text) {
    return {K::kPopup, text, 0};
}
constexpr MenuItem End() {
    return {K::kEndPopup, nullptr, 0};
}
constexpr MenuItem Separator() {
    return {K::kSeparator, nullptr, 0};
}
constexpr MenuItem Item(std::uint32_t id) {
    return {K::kCommand, nullptr, id};
}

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

constexpr std::uint32_t kToolbar[] = {57601, 0,    1040, 1008, 1009, 1010, 1007, 1039, 0,
                                      1031,  1032, 1033, 1029, 1030, 1034, 1035, 0,    1062,
                                      1063,  1064, 1065, 0,    1018, 0,    1016};

}  // namespace

std::span<const Command> CommandTable() {
    return kCommands;
}

const Command* FindCommand(std::uint32_t id) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [id](const Command& c) { return c.id == id; });
    return found == std::end(kCommands) ? nullptr : found;
}

CommandState CommandStateFor(const Command& command, const ViewState& state) {
    auto marked = [](bool condition) { return CommandState{true, true, condition}; };
    switch (command.rule) {
        case R::kNone:
            return {};
        case R::kEnabledWhenStopped:
            return {state.playbackState == kPlaybackStopped, false, false};
        case R::kMarkedAtState:
            return marked(state.playbackState == command.argument);
        case R::kMarkedLoop:
            return marked(state.loop);
        case R::kMarkedBayer:
            return marked(state.bayerPattern == command.argument);
        case R::kMarkedFit:
            return marked(state.fitToWindow);
        case R::kMarkedTimestamp:
            return marked(state.timestampFormat == command.argument);
        case R::kMarkedMarkerList:
            return marked(state.markerListShown);
    }
    return {};
}

std::span<const MenuItem> MenuLayout() {
    return kMenu;
}
std::span<const std::uint32_t> ToolbarLayout() {
    return kToolbar;
}

}  // namespace viewer
