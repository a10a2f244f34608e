// The drawing types of the library's paint calls: a device-context handle and an inclusive-style
// rectangle of signed 32-bit edges, as the drawing operations take them.
#pragma once

#include <cstdint>

#include "platform/DeviceContext.h"

using HDC = platform::DeviceContext*;

struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;

    friend bool operator==(const RECT&, const RECT&) = default;
};
