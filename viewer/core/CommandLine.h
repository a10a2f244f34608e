// The program's command line: "-pos left top width height" sets the window rectangle, any other
// argument names a sequence to open. Only the first named file that exists is opened; the
// arguments behind it are not looked at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct StartupPlan {
    std::vector<std::wstring> debugLines;  // in the order they are written
    std::vector<WindowRect> placements;    // applied in order, before the open
    std::optional<std::wstring> sequence;  // absolute path of the first existing file
};

using FileExists = std::function<bool(const std::wstring& path)>;

// Walks the arguments after the program name. Relative paths are made absolute against
// `currentFolder`. "-pos" counts only when four numbers follow it; otherwise it is skipped
// like a name of no file.
StartupPlan WalkCommandLine(const std::vector<std::wstring>& arguments,
                            const std::filesystem::path& currentFolder,
                            const FileExists& fileExists);

}  // namespace viewer
