// The calls of the two frame-compression classes (CImageCompress, CIppImageCompress), over
// the lossless block coder. `Type` is the class's own enumeration of the codings (1 Huffman,
// 2 LZ, 3 RLE); `Effort` is how hard its LZ coding searches.
#pragma once

#include <cstdint>

#include "kestrix/LosslessBlock.h"

namespace kestrix {

template <typename Type, LzEffort Effort>
class FrameCoder {
  public:
    FrameCoder() : codec_(Effort) {}

    // Sets the coder up for frames of `rawSize` bytes coded by `type`. Returns the largest
    // size in bytes that one encoded frame can take, or 0 (not ready) for a type outside 1-3
    // or a frame above kMaxFrameSize.
    std::uint32_t InitCompress(Type type, std::uint64_t rawSize) {
        return codec_.Setup(static_cast<std::int32_t>(type), rawSize);
    }

    // Codes the frame at `image` (the set-up size) into one block at `block`, which holds
    // `capacity` bytes. False, with a debug line, when not set up, without an image or when
    // the block would not fit; a block is never longer than the size InitCompress returned.
    bool EncodeImage(const std::uint8_t* image, std::uint8_t* block, std::uint64_t capacity) {
        return codec_.Encode(image, {block, block != nullptr ? capacity : 0}) != 0;
    }

    // Decodes the block at `block` (`available` bytes readable there) into `image`, which
    // holds `capacity` bytes (a null pointer holds none). False, with a debug line, when not
    // set up or the block is damaged, cut, of another type or another frame size; the frame is
    // then zeroed.
    bool DecodeImage(const std::uint8_t* block, std::uint64_t available, std::uint8_t* image,
                     std::uint64_t capacity) {
        return codec_.Decode({block, block != nullptr ? available : 0},
                             {image, image != nullptr ? capacity : 0});
    }

  private:
    LosslessBlockCodec codec_;
};

}  // namespace kestrix
