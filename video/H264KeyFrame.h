// Whether an H.264 access unit opens with a key frame: an Annex B start code (00 00 01 or
// 00 00 00 01), then an IDR slice (NAL type 5), or an RFC 6184 fragmentation unit (types 28
// and 29) whose start bit is set and whose inner type is 5.
#pragma once

#include <cstddef>
#include <cstdint>

struct H264NalStart {
    std::uint8_t nalType = 0;    // first byte behind the start code & 0x1F
    std::uint8_t innerType = 0;  // second byte & 0x1F
    std::uint8_t startBit = 0;   // second byte & 0x80
    std::uint32_t nextFour = 0;  // the four bytes behind those two, little-endian
};

// Reads at most `length` bytes of `data`. Without a start code the result is false and `nal`
// is not written; bytes missing behind the start code read as zero.
bool IsH264KeyFrame(const std::uint8_t* data, std::size_t length, H264NalStart& nal);
