// The drawing types of the library's paint calls: a device-context handle, points and
// rectangles and sizes of signed 32-bit coordinates, as the drawing operations take them.
#pragma once

#include "platform/DeviceContext.h"
#include "platform/Geometry.h"

using HDC = platform::DeviceContext*;
using POINT = platform::POINT;
using RECT = platform::RECT;
using SIZE = platform::SIZE;
