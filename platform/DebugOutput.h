// The debugger output: one line per call, which nobody sees unless they ask for it, as with a
// debugger channel: silent by default, on stderr while TARNEL_DEBUG is set to anything but ""
// or "0". Tests install a sink that captures the lines; a caller can tap the lines of its own
// thread. Library message boxes go through a replaceable hook.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Writes `text` as it is (callers end their lines with "\n"); on stderr a missing line feed is
// added so that lines never run together. Safe from any thread.
void DebugOutput(std::wstring_view text);
// The same for a UTF-8 line (the narrow lines of the GPU libraries): the sink and the taps get
// it as wide text.
void DebugOutput(std::string_view utf8);

using DebugSink = std::function<void(std::wstring_view text)>;
// Replaces the destination of DebugOutput; an empty sink restores the default (stderr while
// TARNEL_DEBUG asks for it, else nowhere). Returns the old one.
DebugSink SetDebugSink(DebugSink sink);

// While it lives, keeps a copy of every text that DebugOutput is given on the thread that made
// it, which still goes where it would have gone: how a caller learns what a library said about
// a call that failed. Taps nest; the innermost one gets the texts.
class DebugTap {
  public:
    DebugTap();
    ~DebugTap();
    DebugTap(const DebugTap&) = delete;
    DebugTap& operator=(const DebugTap&) = delete;
    const std::vector<std::wstring>& Texts() const { return texts_; }

  private:
    friend void DebugOutput(std::wstring_view text);
    // The same for a UTF-8 line (the narrow lines of the GPU libraries): the sink and the taps get
    // it as wide text.
    void DebugOutput(std::string_view utf8);
    std::vector<std::wstring> texts_;
    DebugTap* outer_;
};

using MessageBoxHook = std::function<void(std::wstring_view text, std::wstring_view caption)>;
// The default hook writes "caption: text" to the debug output. Returns the old hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
void ShowMessageBox(std::wstring_view text, std::wstring_view caption);

}  // namespace platform
