// The main frame's commands as data: id, menu text, accelerator, tool tip, what the command does
// and the rule that enables or marks it; the menu and toolbar layouts that place them. The
// widgets build their menus and toolbar from these tables and ask CommandStateFor at each update.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace viewer {

enum class CommandAction {
    kOpen,
    kSaveAs,  // argument: 1 JPEG, 0 BMP
    kExit,
    kToggleLoop,
    kPlayback,  // argument: playback command 0 to 8
    kNextFrame,
    kPreviousFrame,
    kFirstFrame,
    kLastFrame,
    kGoToFrameDialog,
    kEditDescription,
    kFirstMarker,
    kPreviousMarker,
    kNextMarker,
    kLastMarker,
    kBayerPattern,  // argument: pattern 0 to 3, -1 disabled
    kToggleFitToWindow,
    kTimestampFormat,  // argument: format 0 to 14, -1 disabled
    kToggleMarkerList,
    kZoomIn,
    kZoomOut,
    kAbout,
};

enum class UpdateRule {
    kNone,  // always enabled, never marked
    kEnabledWhenStopped,
    kMarkedAtState,  // marked when the playback state equals the argument
    kMarkedLoop,
    kMarkedBayer,  // marked when the pattern equals the argument
    kMarkedFit,
    kMarkedTimestamp,  // marked when the format equals the argument
    kMarkedMarkerList,
};

struct Command {
    std::uint32_t id;
    const char* menuText;     // null for accelerator-only commands
    const char* tip;          // tool tip and status prompt; null without one
    const char* accelerator;  // null without one
    CommandAction action;
    std::int32_t argument;
    UpdateRule rule;
};

// What the update rules look at.
struct ViewState {
    std::int32_t playbackState = 8;
    bool loop = false;
    bool fitToWindow = true;
    std::int32_t bayerPattern = -1;
    std::int32_t timestampFormat = 4;
    bool markerListShown = false;
};

struct CommandState {
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    friend bool operator==(const CommandState&, const CommandState&) = default;
};

std::span<const Command> CommandTable();
const Command* FindCommand(std::uint32_t id);
CommandState CommandStateFor(const Command& command, const ViewState& state);

// Menu layout: pop-ups open and close around their items.
enum class MenuItemKind { kPopup, kEndPopup, kSeparator, kCommand };
struct MenuItem {
    MenuItemKind kind;
    const char* text;  // pop-up title
    std::uint32_t id;  // command id
};
std::span<const MenuItem> MenuLayout();

// Toolbar layout: command ids in button order, 0 for a separator.
std::span<const std::uint32_t> ToolbarLayout();

}  // namespace viewer
