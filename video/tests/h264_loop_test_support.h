// Shared by the H.264 loop sequencer tests: flat frames stamped with the number of the write
// that made them, and what a read gives back of that write (the deterministic codec puts its
// own frame counter into each payload).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "seqlib/Image.h"
#include "video/tests/video_test_support.h"

namespace loop_test {

// A 64 x 64 BGR frame for write number `write` (0-based), with that write's timestamp.
inline void FillFrame(CQuorinImage& image, unsigned write) {
    if (image.GetImageData()->plane0 == nullptr) {
        ASSERT_TRUE(image.Allocate(64, 64, 24, 8, 200));
    }
    std::fill_n(image.GetImageData()->plane0, 64 * 64 * 3, static_cast<std::uint8_t>(write * 3));
    const FrameTimestamp stamp = video_test::StampOf(write);
    image.SetTimestamp(stamp.seconds, stamp.milliseconds, stamp.microseconds);
    image.FreeUserData();  // a block left by a read would be taken as a pre-encoded frame
}

// The encoder's frame counter in the record a read left in the image's user data; -1 without
// one.
inline long long WriteOf(const CQuorinImage& image) {
    const std::uint8_t* block = image.GetImageData()->userData;
    if (block == nullptr || image.UserDataCapacity() < 13 || block[8] != 'F') return -1;
    std::uint32_t counter = 0;
    std::memcpy(&counter, block + 9, 4);
    return counter;
}

inline FrameTimestamp TimestampOf(const CQuorinImage& image) {
    const ImageData& data = *image.GetImageData();
    return data.timestamp;
}

}  // namespace loop_test
