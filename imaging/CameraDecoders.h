// The camera vendors' frame decoders, loaded by name at run time: the frame grabber's JPEG
// decoder (EuresysJpeg.dll) and the double- and quad-rate decoders (pfDoubleRate.DLL,
// pfQuadRate.DLL). A missing library leaves its functions null.
#pragma once

#include <cstdint>

// The frame grabber's JPEG decoder. Loading happens in the constructor; a library that can't be
// loaded is logged ("Euresys JPEG Decompress DLL Load Failed").
class CQuorinEuresysJpegConv {
  public:
    CQuorinEuresysJpegConv();
    virtual ~CQuorinEuresysJpegConv() = default;
    CQuorinEuresysJpegConv(const CQuorinEuresysJpegConv&) = delete;
    CQuorinEuresysJpegConv& operator=(const CQuorinEuresysJpegConv&) = delete;

    // Decodes a frame into w x h BGR pixels; without the library 0 and nothing is done.
    int Decompress(const std::uint8_t* source, int width, int height,
                   std::uint8_t* destination) const;

  private:
    using DecompressFunction = int (*)(const std::uint8_t*, int, int, std::uint8_t*);
    DecompressFunction decompress_ = nullptr;
};

namespace imaging::detail {

// The double-rate and quad-rate decoder functions (each returns 0 on success).
struct RateDecoders {
    using GetModulatedWidth = int (*)(int width, int* modulatedWidth);
    using DeModulate = int (*)(std::uint8_t* out, const std::uint8_t* source, int width, int height,
                               int modulatedWidth);
    using QuadDecode = int (*)(std::uint8_t* out, const std::uint8_t* source, int width,
                               int height);

    static RateDecoders Load();

    // Decodes a frame into `out` (width x height bytes) with the mono or colour double-rate
    // functions (`colour`) or the quad-rate one (`quad`). False when a function is missing or
    // a call fails.
    bool DoubleRate(bool colour, const std::uint8_t* source, int width, int height,
                    std::uint8_t* out) const;
    bool QuadRate(const std::uint8_t* source, int width, int height, std::uint8_t* out) const;

    GetModulatedWidth getModulatedWidth = nullptr;
    DeModulate deModulate = nullptr;
    GetModulatedWidth getModulatedWidthColor = nullptr;
    DeModulate deModulateColor = nullptr;
    QuadDecode quadDecode = nullptr;
};

}  // namespace imaging::detail
