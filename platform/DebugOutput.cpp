#include "platform/DebugOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Text.h"

namespace platform {
namespace {

// A callback is called with its lock held, so that replacing it waits for calls in flight and
// a capturing sink never outlives its owner. The lock is recursive: a sink or hook may log.
template <typename Callback>
struct Replaceable {
    std::recursive_mutex mutex;
    Callback callback;

    Callback Replace(Callback next) {
        std::lock_guard lock(mutex);
        return std::exchange(callback, std::move(next));
    }
};

Replaceable<DebugSink>& Sink() {
    static Replaceable<DebugSink> sink;
    return sink;
}

Replaceable<MessageBoxHook>& Hook() {
    static Replaceable<MessageBoxHook> hook;
    return hook;
}

thread_local DebugTap* currentTap = nullptr;

// Read at every call, so that a test can turn it on and off.
bool StderrWanted() {
    const char* value = std::getenv("TARNEL_DEBUG");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

// One write() per line keeps lines of different threads and processes from interleaving.
void WriteToStderr(std::wstring_view text) {
    std::string line = WideToUtf8(text);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

DebugTap::DebugTap() : outer_(std::exchange(currentTap, this)) {}

DebugTap::~DebugTap() {
    currentTap = outer_;
}

void DebugOutput(std::wstring_view text) {
    if (currentTap != nullptr) currentTap->texts_.emplace_back(text);
    Replaceable<DebugSink>& sink = Sink();
    std::lock_guard lock(sink.mutex);
    if (sink.callback) {
        sink.callback(text);
    } else if (StderrWanted()) {
        WriteToStderr(text);
    }
}

void DebugOutput(std::string_view utf8) {
    DebugOutput(std::wstring_view(Utf8ToWide(utf8)));
}

DebugSink SetDebugSink(DebugSink sink) {
    return Sink().Replace(std::move(sink));
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    return Hook().Replace(std::move(hook));
}

void ShowMessageBox(std::wstring_view text, std::wstring_view caption) {
    Replaceable<MessageBoxHook>& hook = Hook();
    std::lock_guard lock(hook.mutex);
    if (hook.callback) {
        hook.callback(text, caption);
        return;
    }
    std::wstring line(caption);
    line += L": ";
    line += text;
    line += L"\n";
    DebugOutput(line);
}

}  // namespace platform
