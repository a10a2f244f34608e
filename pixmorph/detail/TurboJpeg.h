// Thin owners of TurboJPEG handles for the JPEG encoder and decoder: which TurboJPEG pixel
// layout a source format maps to, the worst-case stream size, and compression into a buffer of
// known capacity that is never written past. TurboJPEG's errors and warnings go to the debug
// output; a warning is no failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pixmorph::detail {

// How TurboJPEG reads one packed source row and which chroma sampling the stream gets.
struct JpegPixelLayout {
    int pixelFormat = 0;  // TJPF_*
    int subsampling = 0;  // TJSAMP_*
    std::uint32_t bytesPerPixel = 1;
};

// The layout of the 8-bit sources that are encoded without conversion: 100 and 101 at 8 bits
// (grey), 200 BGR, 400 RGB at 24 bits and 500 BGRx at 32 bits. Empty for anything else.
std::optional<JpegPixelLayout> DirectJpegLayout(std::uint32_t format, std::uint32_t bitDepth);

// Worst-case size of a stream of this geometry and sampling; 0 when it does not fit 32 bits.
std::size_t JpegStreamBound(std::uint32_t width, std::uint32_t height, int subsampling);

class TurboCompressor {
  public:
    TurboCompressor();
    ~TurboCompressor();
    TurboCompressor(const TurboCompressor&) = delete;
    TurboCompressor& operator=(const TurboCompressor&) = delete;

    // Encodes packed rows into out[0, capacity). False (nothing usable in `out`) when the
    // stream does not fit or TurboJPEG fails; `written` is the stream length on success.
    bool Compress(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                  const JpegPixelLayout& layout, int quality, std::uint8_t* out,
                  std::size_t capacity, std::size_t& written);

  private:
    void* handle_;
    std::vector<std::uint8_t> scratch_;  // worst-case room for callers with less
};

class TurboDecompressor {
  public:
    TurboDecompressor();
    ~TurboDecompressor();
    TurboDecompressor(const TurboDecompressor&) = delete;
    TurboDecompressor& operator=(const TurboDecompressor&) = delete;

    struct Header {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool grey = false;
    };
    std::optional<Header> ReadHeader(const std::uint8_t* stream, std::size_t length);
    // Decodes into packed grey or BGR rows (as the header says); false when TurboJPEG fails. A
    // stream with corrupt or missing data decodes with a warning: what it lacks comes out grey.
    bool Decompress(const std::uint8_t* stream, std::size_t length, const Header& header,
                    std::uint8_t* pixels);

  private:
    void* handle_;
};

}  // namespace pixmorph::detail
