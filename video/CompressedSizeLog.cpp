/*
 * Folds each record size into running extremes while logging is on, so a first size of 500 becomes
 * both minimum and maximum.
 */
#include "video/CompressedSizeLog.h"

#include <algorithm>

#include "video/VideoDebug.h"

void CompressedSizeLog::Record(std::uint32_t recordSize, std::uint32_t gopOffset) {
    if (!enabled_) return;
    minimum_ = std::min(minimum_, recordSize);
    maximum_ = std::max(maximum_, recordSize);
    VideoDebugPrintf(L"Image size after compression: min: %d, max: %d, h264Size: %d, gopoffset: %d",
                     minimum_, maximum_, recordSize, gopOffset);
}
