// The debugger output: one line per call, to stderr by default. Tests install a sink that
// captures the lines. Library message boxes go through a replaceable hook.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Writes `text` as it is (callers end their lines with "\n"); on stderr a missing line feed is
// added so that lines never run together. Safe from any thread.
void DebugOutput(std::wstring_view text);

using DebugSink = std::function<void(std::wstring_view text)>;
// Replaces the destination of DebugOutput; an empty sink restores stderr. Returns the old one.
DebugSink SetDebugSink(DebugSink sink);

using MessageBoxHook = std::function<void(std::wstring_view text, std::wstring_view caption)>;
// The default hook writes "caption: text" to the debug output. Returns the old hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
void ShowMessageBox(std::wstring_view text, std::wstring_view caption);

}  // namespace platform
