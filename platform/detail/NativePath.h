// Wide paths of the API become UTF-8 paths of the system here, and only here.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace platform::detail {

// A NUL inside the path would silently name another file: it is refused with EINVAL.
inline std::optional<std::string> NativePath(std::wstring_view path) {
    if (path.find(L'\0') != std::wstring_view::npos) {
        errno = EINVAL;
        return std::nullopt;
    }
    return WideToUtf8(path);
}

}  // namespace platform::detail
