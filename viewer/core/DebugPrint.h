// The viewer's own diagnostics: one line, the program's name, ": " and the text, to the debug
// output; and, in the same form on stderr, what the user must be told whether or not the debug
// output is on. The text is data, never a format.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

// At most 1024 characters; no line end is added.
std::wstring DebugLine(std::wstring_view programName, std::wstring_view text);
void DebugPrint(std::wstring_view text);
void TellUser(std::wstring_view text);

}  // namespace viewer
