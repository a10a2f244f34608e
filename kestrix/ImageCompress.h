// The compression library's frame coder: lossless Huffman, LZ or run-length coding of one
// frame of bytes into one block whose first 32-bit little-endian word is the block's total
// length, that word included. The calls are those of kestrix/FrameCoder.h:
//
//   CImageCompress codec;
//   const std::uint32_t bound = codec.InitCompress(COMPRESS_LZ, frameBytes);
//   std::vector<std::uint8_t> block(bound);
//   codec.EncodeImage(frame, block.data(), block.size());
//   codec.DecodeImage(block.data(), block.size(), frame, frameBytes);
//
// Blocks are laid out as kestrix/LosslessBlock.h documents (u32 E, u8 coding, u32 frame
// length, payload). LZ blocks are coded with LZ4's high-compression search; Huffman and
// run-length blocks are the same as the imaging library's CIppImageCompress gives.
#pragma once

#include <cstdint>

#include "kestrix/FrameCoder.h"

enum eCompressType : std::int32_t {
    COMPRESS_HUFFMAN = 1,
    COMPRESS_LZ = 2,
    COMPRESS_RLE = 3,
};

class CImageCompress : public kestrix::FrameCoder<eCompressType, kestrix::LzEffort::Strong> {};
