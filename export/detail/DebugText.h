// Debugger lines of the export writers: the program's file name (no folder, no extension),
// ": ", then the printf-formatted text, at most 1023 characters. No line feed is added.
#pragma once

namespace exporter::detail {

[[gnu::format(printf, 1, 2)]] void DebugText(const char* format, ...);

}  // namespace exporter::detail
