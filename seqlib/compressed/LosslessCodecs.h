// The two frame coders of the lossless sequences (compression codes 2 to 7) behind one call per
// step: codes 2-4 go to the compression library's CImageCompress, 5-7 to the imaging library's
// CIppImageCompress, each with the coding type the code maps to.
#pragma once

#include <cstdint>

#include "kestrix/ImageCompress.h"
#include "pixmorph/IppImageCompress.h"

namespace seqlib {

// True for the codes 2 to 7.
bool IsLosslessCode(std::int32_t code);
// The image formats a lossless sequence stores: 100, 101, 200, 400, 500, 600, 700, 800, 900, 905
// and 906 (only the first plane is coded, so no planar format).
bool IsLosslessFormat(std::uint32_t format);

class LosslessCodecs {
  public:
    // Sets the coder of `code` up for frames of `rawSize` bytes; the largest block one frame
    // can give, 0 for a code outside 2-7 or a frame the coder refuses (not ready).
    std::uint32_t Setup(std::int32_t code, std::uint64_t rawSize);
    // Whether the last Setup was for `code` and `rawSize` and succeeded.
    bool IsReadyFor(std::int32_t code, std::uint64_t rawSize) const {
        return bound_ != 0 && code == code_ && rawSize == rawSize_;
    }
    std::uint32_t Bound() const { return bound_; }

    // One frame of the set-up size into a block at `block` (`capacity` bytes); the block's
    // length (its first word), 0 when it was not coded.
    std::uint32_t Encode(const std::uint8_t* frame, std::uint8_t* block, std::uint64_t capacity);
    // The block at `block` (`available` bytes) into `frame` (`capacity` bytes). False, with the
    // frame zeroed, when the block is refused.
    bool Decode(const std::uint8_t* block, std::uint64_t available, std::uint8_t* frame,
                std::uint64_t capacity);

  private:
    CImageCompress strong_;
    CIppImageCompress fast_;
    std::int32_t code_ = 0;
    std::uint64_t rawSize_ = 0;
    std::uint32_t bound_ = 0;
};

}  // namespace seqlib
