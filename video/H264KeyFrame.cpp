/*
 * Tells from the first bytes of a record whether it opens with a key frame: the length of the
 * start code locates the NAL bytes, which go into the caller's struct and are then tested.
 */
#include "video/H264KeyFrame.h"

#include <span>

#include "platform/ByteReader.h"

namespace {

constexpr std::uint8_t kIdrSlice = 5;
constexpr std::uint8_t kFragmentA = 28;
constexpr std::uint8_t kFragmentB = 29;

std::size_t StartCodeLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1) return 3;
    if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1) {
        return 4;
    }
    return 0;
}

}  // namespace

bool IsH264KeyFrame(const std::uint8_t* data, std::size_t length, H264NalStart& nal) {
    if (data == nullptr) return false;
    const std::span<const std::uint8_t> bytes(data, length);
    const std::size_t start = StartCodeLength(bytes);
    if (start == 0) return false;
    platform::ByteReader reader(bytes.subspan(start));
    const bool hasNalByte = reader.Remaining() > 0;
    const std::uint8_t first = reader.U8();
    const std::uint8_t second = reader.U8();
    nal.nalType = first & 0x1F;
    nal.innerType = second & 0x1F;
    nal.startBit = second & 0x80;
    nal.nextFour = reader.U32();
    // `nal` is already filled here, so a record that ends at its start code leaves zeros in it.
    if (!hasNalByte) return false;
    if (nal.nalType == kIdrSlice) return true;
    // Bytes 7C 85 give type 28, inner type 5 and a set start bit, hence true; 7C 05 is a later
    // fragment, hence false.
    return (nal.nalType == kFragmentA || nal.nalType == kFragmentB) && nal.innerType == kIdrSlice &&
           nal.startBit == 0x80;
}
