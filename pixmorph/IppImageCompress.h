// The imaging library's fast frame coder: lossless Huffman, LZ or run-length coding of one
// frame of bytes into one block whose first 32-bit little-endian word is the block's total
// length, that word included. The calls (InitCompress, EncodeImage, DecodeImage) are those of
// kestrix/FrameCoder.h.
//
// Blocks are laid out as kestrix/LosslessBlock.h documents (u32 E, u8 coding, u32 frame
// length, payload): the coder is shared with the compression library's CImageCompress. LZ
// blocks are coded at LZ4's fast level; Huffman and run-length blocks are the same as
// CImageCompress gives.
#pragma once

#include <cstdint>

#include "kestrix/FrameCoder.h"

enum IppCompressType : std::int32_t {
    IPP_COMPRESS_HUFFMAN = 1,
    IPP_COMPRESS_LZ = 2,
    IPP_COMPRESS_RLE = 3,
};

class CIppImageCompress : public kestrix::FrameCoder<IppCompressType, kestrix::LzEffort::Fast> {};
