/*
 * Formats a debug line, puts the program's name in front and hands it to the platform's debug
 * output, shortening long lines.
 */
#include "video/VideoDebug.h"

#include <errno.h>

#include <cstdarg>
#include <cwchar>
#include <string>

#include "platform/DebugOutput.h"

namespace {

constexpr std::size_t kMaxLineUnits = 1024;

std::wstring ProgramName() {
    const std::string name = program_invocation_short_name;
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes, and a leading dot starts none: "a.b.c" gives "a.b", ".tool"
    // stays whole.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return std::wstring(stem.begin(), stem.end());
}

}  // namespace

void VideoDebugPrintf(const wchar_t* format, ...) {
    std::wstring line = ProgramName() + L": ";
    wchar_t text[kMaxLineUnits + 1];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vswprintf(text, kMaxLineUnits + 1, format, arguments);
    va_end(arguments);
    // vswprintf reports a text cut at the buffer's end as a failure; keep what it wrote.
    text[kMaxLineUnits] = L'\0';
    if (written < 0 && text[0] == L'\0') return;
    line += text;
    // The prefix counts too: after one of 6 characters, 1018 remain for the text.
    if (line.size() > kMaxLineUnits) line.resize(kMaxLineUnits);
    platform::DebugOutput(line);
}
