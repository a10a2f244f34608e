// CIppWavletCompression: lossless coding of one 8- or 16-bit mono or raw Bayer frame by a
// reversible integer wavelet (5/3 lifting) and an adaptive Rice coder. A Bayer frame is coded
// as its four colour planes, each transformed on its own, so that the transform never mixes
// colours.
//
// Block layout (little-endian):
//
//   0   u32  total length of the block, this word included
//   4   u8[2] "WV"
//   6   u8   version, 1
//   7   u8   coding: 0 the samples stored as they are, 1 wavelet coded
//   8   u8   bytes per sample, 1 or 2
//   9   u8   transform levels, 0 to 5
//   10  u8   1 when the frame is a Bayer mosaic (four planes), else 0
//   11  u8   0
//   12  u32  width
//   16  u32  height
//   20       coded samples:
//            coding 0: the frame's samples, packed rows
//            coding 1: for each plane (even row, even column first, then even row odd column,
//            odd row even column, odd row odd column; a mono frame is one plane), its subbands
//            from the coarsest low band to the finest diagonal band (per level: low-high,
//            high-low, high-high), each band in raster order as one bit stream of Rice codes of
//            the zigzagged coefficients. Each band starts with a fresh adaptive state and on a
//            byte boundary; bits fill each byte from its lowest bit up.
//
// A Rice code with parameter k (chosen from the band's running mean) is q one bits, a zero bit
// and the k low bits of the value, q = value >> k; q of 16 or more is sent as 16 one bits and
// the value in the escape width (bytes per sample x 8 + 2 x levels + 2 bits).
//
// Encode never writes past the capacity it is given: a frame that does not code smaller than
// its samples is stored as coding 0, so a block is at most 20 bytes longer than the frame.
// Decode checks the block against the geometry it was set up for and the bytes it is given; a
// damaged block is a failed call, never a read or write outside the buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CIppWavletCompression {
  public:
    static constexpr std::uint32_t kBlockHeaderSize = 20;

    // Sets the codec up for frames of `format` (100 mono or 101 Bayer, and their 16-bit
    // little-endian forms 112 and 113) of `width` x `height` at `bitDepth` 8 or 16. `levels`
    // (0 to 5) is the number of transform levels; `parameter`, `tiling` and `levelsAgain` are
    // kept for the caller's header and do not change the coding. False for anything else.
    bool Initialize(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                    std::uint32_t bitDepth, std::uint32_t realBitDepth, std::int32_t levels,
                    std::uint32_t parameter, std::uint32_t tiling, std::int32_t levelsAgain);
    bool IsInitialized() const { return width_ != 0; }
    // Bytes of one frame of the set-up geometry.
    std::size_t FrameBytes() const;
    // The largest block Encode gives for the set-up geometry.
    std::size_t MaxBlockSize() const { return FrameBytes() + kBlockHeaderSize; }

    // Codes `plane0` (the frame; plane1 and plane2 unused, may be null) into `block`, at most
    // `capacity` bytes, its first word the block's length. False when not set up or when
    // `capacity` is below MaxBlockSize().
    bool Encode(const std::uint8_t* plane2, const std::uint8_t* plane1, const std::uint8_t* plane0,
                std::uint8_t* block, std::size_t capacity);
    // Decodes the block (`size` bytes available) into `plane0` (`capacity` bytes). False when
    // the block is damaged or not one of the set-up geometry.
    bool Decode(const std::uint8_t* block, std::size_t size, std::uint8_t* plane2,
                std::uint8_t* plane1, std::uint8_t* plane0, std::size_t capacity);

  private:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t bytesPerSample_ = 0;
    std::uint32_t levels_ = 0;
    bool bayer_ = false;
    std::vector<std::int32_t> work_;   // one plane's coefficients
    std::vector<std::int32_t> spare_;  // the transform's other buffer, as large
};
