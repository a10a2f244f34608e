/*
 * Sends each call to one of two coder objects, chosen through a table by the compression code of
 * the last Setup. A non-zero bound_ marks the object as ready; Encode and Decode refuse to work
 * without it, so Setup has to succeed first. Both index the table with code_ unchecked, relying on
 * that same mark.
 */
#include "seqlib/compressed/LosslessCodecs.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteReader.h"
#include "seqlib/Codes.h"

namespace seqlib {
namespace {

// Code 2 + i: the coder (fast: the imaging library's) and its coding type.
struct CodeMapping {
    bool fast;
    std::int32_t type;
};
constexpr CodeMapping kCodeMap[] = {
    {false, COMPRESS_RLE},         // 2 "RLE"
    {false, COMPRESS_HUFFMAN},     // 3 "Huffman"
    {false, COMPRESS_LZ},          // 4 "LZ"
    {true, IPP_COMPRESS_RLE},      // 5 "RLE (Fast)"
    {true, IPP_COMPRESS_HUFFMAN},  // 6 "Huffman (Fast)"
    {true, IPP_COMPRESS_LZ},       // 7 "LZ (Fast)"
};

constexpr std::uint32_t kFormats[] = {kFormatMono,   kFormatMonoBayer, kFormatBgr,    kFormatRgb,
                                      kFormatBgrx,   kFormatYuv422,    kFormatUvy422, kFormatUvy411,
                                      kFormatUvy444, kFormatBgr555,    kFormatBgr565};

}  // namespace

bool IsLosslessCode(std::int32_t code) {
    return code >= kCompressionRle && code <= kCompressionLzFast;
}

bool IsLosslessFormat(std::uint32_t format) {
    return std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats);
}

std::uint32_t LosslessCodecs::Setup(std::int32_t code, std::uint64_t rawSize) {
    code_ = code;
    rawSize_ = rawSize;
    // Cleared first, so a refused code leaves the object not ready although code_ and rawSize_
    // already hold the new values.
    bound_ = 0;
    if (!IsLosslessCode(code)) return 0;
    // The table follows the order of the codes: code 6 gives index 4, the imaging library's
    // Huffman coder.
    const CodeMapping& mapping = kCodeMap[code - kCompressionRle];
    bound_ = mapping.fast ? fast_.InitCompress(static_cast<IppCompressType>(mapping.type), rawSize)
                          : strong_.InitCompress(static_cast<eCompressType>(mapping.type), rawSize);
    return bound_;
}

std::uint32_t LosslessCodecs::Encode(const std::uint8_t* frame, std::uint8_t* block,
                                     std::uint64_t capacity) {
    // The block's length word is read back below, so at least its four bytes must fit.
    if (bound_ == 0 || capacity < 4) return 0;
    const bool coded = kCodeMap[code_ - kCompressionRle].fast
                           ? fast_.EncodeImage(frame, block, capacity)
                           : strong_.EncodeImage(frame, block, capacity);
    if (!coded) return 0;
    const std::uint32_t length = platform::ByteReader(std::span(block, 4)).U32();
    // A coder's success is not enough: with a capacity of 1000, a length word of 1200 or of 3
    // counts as not coded.
    return length >= 4 && length <= capacity ? length : 0;
}

bool LosslessCodecs::Decode(const std::uint8_t* block, std::uint64_t available, std::uint8_t* frame,
                            std::uint64_t capacity) {
    if (bound_ == 0) {
        // No coder runs here, so the promised zeroed frame is made by hand.
        std::memset(frame, 0, capacity);
        return false;
    }
    return kCodeMap[code_ - kCompressionRle].fast
               ? fast_.DecodeImage(block, available, frame, capacity)
               : strong_.DecodeImage(block, available, frame, capacity);
}

}  // namespace seqlib
