#include "seqlib/ErrorDetect.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/Text.h"

namespace {

constexpr std::wstring_view kLogPrefix = L"Quorin: ";

// Appends `text` to the line, cut so that the line fits a log buffer.
void AppendBounded(std::wstring& line, std::wstring_view text) {
    const std::size_t room = kLogLineCapacity - 1 - std::min(line.size(), kLogLineCapacity - 1);
    line.append(text.substr(0, room));
}

}  // namespace

void YErrorDetect::SetErrorReporting(bool logErrors, bool showErrorBox, bool verboseTrace) {
    logErrors_ = logErrors;
    showErrorBox_ = showErrorBox;
    verboseTrace_ = verboseTrace;
}

bool YErrorDetect::SetError(std::int32_t code) noexcept {
    lastError_ = code;
    if (code == kErrSuccess) return true;
    try {
        if (logErrors_) LogText(ErrorText(code));
        if (showErrorBox_) platform::ShowMessageBox(ErrorText(code), L"Quorin says...");
    } catch (...) {
        // Reporting is best effort: a failing log or box never turns into a second error.
    }
    return false;
}

void YErrorDetect::TraceText(std::wstring_view text) const {
    if (verboseTrace_) LogText(text);
}

void LogText(std::wstring_view text) {
    std::wstring line(kLogPrefix);
    AppendBounded(line, text);
    AppendBounded(line, L"\n");
    platform::DebugOutput(line);
}

void LogPrintf(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::wstring text =
        platform::FormatBoundedV(kLogLineCapacity - kLogPrefix.size(), format, args);
    va_end(args);
    std::wstring line(kLogPrefix);
    AppendBounded(line, text);
    platform::DebugOutput(line);
}
