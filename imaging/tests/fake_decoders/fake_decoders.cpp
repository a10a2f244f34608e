// Stand-ins of the camera vendors' decoder libraries for the tests. Each decoder writes the
// source bytes plus a decoder-specific amount; a frame 13 pixels wide makes every call fail.
#include <cstdint>

namespace {

constexpr int kFailingWidth = 13;

int Decode(std::uint8_t* out, const std::uint8_t* source, int width, int height, int add) {
    if (width == kFailingWidth) return 1;
    for (int i = 0; i < width * height; ++i)
        out[i] = static_cast<std::uint8_t>(source[i] + add);
    return 0;
}

}  // namespace

extern "C" {

int pfDoubleRate_GetModulatedWidth(int width, int* modulated) {
    *modulated = 2 * width;
    return width == kFailingWidth ? 1 : 0;
}
int pfDoubleRate_DeModulateImage(std::uint8_t* out, const std::uint8_t* source, int width,
                                 int height, int modulated) {
    return modulated == 2 * width ? Decode(out, source, width, height, 1) : 1;
}
int pfDoubleRate_GetModulatedWidthColor(int width, int* modulated) {
    return pfDoubleRate_GetModulatedWidth(width, modulated);
}
int pfDoubleRate_DeModulateImageColor(std::uint8_t* out, const std::uint8_t* source, int width,
                                      int height, int modulated) {
    return modulated == 2 * width ? Decode(out, source, width, height, 2) : 1;
}
int pfQuadRate_DecodeImage(std::uint8_t* out, const std::uint8_t* source, int width, int height) {
    return Decode(out, source, width, height, 3);
}
// The frame grabber's decoder: grey source bytes become B = v, G = v + 1, R = v + 2.
int Decompress(const std::uint8_t* source, int width, int height, std::uint8_t* out) {
    for (int i = 0; i < width * height; ++i) {
        for (int c = 0; c < 3; ++c)
            out[3 * i + c] = static_cast<std::uint8_t>(source[i] + c);
    }
    return 0;
}

}  // extern "C"
