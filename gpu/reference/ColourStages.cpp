// Input conversion and Bayer demosaicing. The weights are the kernels' (Cb and Cr with 0.499
// where the standard has 0.5); the demosaicing reads its neighbours as the kernel's tile load
// does: rows above the picture read row 0 and rows below it the last row, and columns beyond
// either side read the nearest whole 4-pixel word of the row.
#include <algorithm>
#include <cstdlib>

#include "gpu/reference/HostStages.h"

namespace gpu {
namespace {

// The Y weights add up to 1, so white (255, 255, 255) gives 127 after the level shift.
constexpr float kYr = 0.299f, kYg = 0.587f, kYb = 0.114f;
// These weights add up to -0.001, so a neutral grey does not give exactly 0: white has a Cb of
// about -0.255. Tests that compare with the kernels need these values, not the textbook ones.
constexpr float kUr = -0.169f, kUg = -0.331f, kUb = 0.499f;
constexpr float kVr = 0.499f, kVg = -0.418f, kVb = -0.0813f;

// The values also index the three-element rgb array in DemosaicPixel, so they must stay 0, 1 and
// 2.
enum Colour { kRed = 0, kGreen = 1, kBlue = 2 };

// Colour of a site by pattern, row parity and column parity.
constexpr Colour kPatternColours[4][2][2] = {
    {{kBlue, kGreen}, {kGreen, kRed}},  // BGGR
    {{kRed, kGreen}, {kGreen, kBlue}},  // RGGB
    {{kGreen, kBlue}, {kRed, kGreen}},  // GBRG
    {{kGreen, kRed}, {kBlue, kGreen}},  // GRBG
};

float Clamp8(float value) {
    return std::clamp(value, 0.0f, 255.0f);
}

// Both ends are clamped: the sample so that it stays inside the table, and the entry because
// tables may hold more than 8 bits. An entry of 300 gives 255.
float Lookup(const std::array<std::int32_t, kLutEntries>& lut, std::int32_t sample) {
    return Clamp8(static_cast<float>(lut[std::clamp(sample, 0, kLutEntries - 1)]));
}

// Keeps a reference to the picture, not a copy, so it must not outlive it.
class Mosaic {
  public:
    explicit Mosaic(const PictureView& picture) : picture_(picture) {}

    // The position within the 4-pixel word is kept and only the word is clamped, which preserves
    // the column parity and with it the colour column. With width 8, x = -1 reads column 3 and x =
    // 8 reads column 4. The width must be a multiple of 4, and at least 4, for each pixel to read
    // its own byte.
    std::int32_t At(std::int32_t x, std::int32_t y) const {
        const std::int32_t row = std::clamp(y, 0, picture_.height - 1);
        const std::int32_t words = picture_.width / 4;
        const std::int32_t word = std::clamp(FloorDiv4(x), 0, words - 1);
        const std::int32_t column = word * 4 + (x & 3);
        return picture_.bytes[std::size_t(row) * picture_.width + column];
    }

  private:
    // Rounds towards minus infinity, where plain division rounds towards zero: -1 and -4 give -1,
    // and -5 gives -2.
    static std::int32_t FloorDiv4(std::int32_t x) { return x >= 0 ? x / 4 : -((3 - x) / 4); }
    const PictureView& picture_;
};

}  // namespace

ChannelLuts ChannelLuts::Identity() {
    ChannelLuts luts;
    for (std::int32_t i = 0; i < kLutEntries; ++i)
        luts.red[i] = luts.green[i] = luts.blue[i] = i;
    return luts;
}

// Only Y is shifted by 128, as the weights already centre Cb and Cr on 0. Nothing is clamped here,
// so the inputs must lie in 0..255. Pure red (255, 0, 0) gives about -51.8, -43.1 and 127.2.
std::array<float, 3> RgbToYuv(const RgbSample& rgb) {
    const auto [r, g, b] = rgb;
    return {kYr * r + kYg * g + kYb * b - 128.0f, kUr * r + kUg * g + kUb * b,
            kVr * r + kVg * g + kVb * b};
}

// The UVY bytes are already Y, Cb and Cr, so they are only reordered and shifted. The other kinds
// go through the channel tables first.
std::array<float, 3> PackedToYuv(InputKind kind, const std::uint8_t* pixel,
                                 const ChannelLuts& luts) {
    switch (kind) {
        case InputKind::Uvy444:
            return {pixel[1] - 128.0f, pixel[0] - 128.0f, pixel[2] - 128.0f};
        case InputKind::Bgr:
            return RgbToYuv({Lookup(luts.red, pixel[2]), Lookup(luts.green, pixel[1]),
                             Lookup(luts.blue, pixel[0])});
        // Every remaining kind is read as red, green, blue. ConvertToPlanes handles mono, 4:2:2
        // and Bayer pictures elsewhere, so those do not get here.
        default:
            return RgbToYuv({Lookup(luts.red, pixel[0]), Lookup(luts.green, pixel[1]),
                             Lookup(luts.blue, pixel[2])});
    }
}

RgbSample DemosaicPixel(const PictureView& picture, BayerPattern pattern, std::int32_t x,
                        std::int32_t y, const ChannelLuts& luts, const ColourMatrix& m) {
    const Mosaic mosaic(picture);
    // The pattern's enum value picks the table entry, so the order of the table and that of
    // BayerPattern must agree.
    const auto& colours = kPatternColours[static_cast<int>(pattern)];
    const Colour own = colours[y & 1][x & 1];
    const std::int32_t centre = mosaic.At(x, y);
    const std::int32_t up = mosaic.At(x, y - 1), down = mosaic.At(x, y + 1);
    const std::int32_t left = mosaic.At(x - 1, y), right = mosaic.At(x + 1, y);
    std::int32_t rgb[3];
    rgb[own] = centre;
    if (own == kGreen) {
        // At a green site, the row neighbours hold one missing colour and the column neighbours
        // the other; the pattern table says which. For RGGB at (1, 0), left and right are red, up
        // and down are blue. The averages drop the fraction through the integer shift.
        rgb[colours[y & 1][(x + 1) & 1]] = (left + right) >> 1;
        rgb[colours[(y + 1) & 1][x & 1]] = (up + down) >> 1;
    } else {
        // At a red or blue site, the four diagonal neighbours carry the opposite colour.
        const std::int32_t diagonals = mosaic.At(x - 1, y - 1) + mosaic.At(x + 1, y - 1) +
                                       mosaic.At(x - 1, y + 1) + mosaic.At(x + 1, y + 1);
        rgb[own == kRed ? kBlue : kRed] = diagonals >> 2;
        const std::int32_t dv = std::abs(mosaic.At(x, y - 2) - mosaic.At(x, y + 2));
        const std::int32_t dh = std::abs(mosaic.At(x - 2, y) - mosaic.At(x + 2, y));
        if (dv > dh) {
            rgb[kGreen] = (up + down) >> 1;
        } else if (dv < dh) {
            rgb[kGreen] = (left + right) >> 1;
        } else {
            rgb[kGreen] = (up + down + left + right) >> 2;
        }
    }
    const float r = Lookup(luts.red, rgb[kRed]);
    const float g = Lookup(luts.green, rgb[kGreen]);
    const float b = Lookup(luts.blue, rgb[kBlue]);
    // The matrix has three rows of four values: the weights of red, green and blue, then an offset
    // that is added in sample units.
    return {Clamp8(m[0] * r + m[1] * g + m[2] * b + m[3]),
            Clamp8(m[4] * r + m[5] * g + m[6] * b + m[7]),
            Clamp8(m[8] * r + m[9] * g + m[10] * b + m[11])};
}

std::vector<Plane> ConvertToPlanes(const PictureView& picture, BayerPattern pattern,
                                   const ChannelLuts& luts, const ColourMatrix& matrix) {
    // Rounds up to whole blocks: a width of 250 becomes 256, and 256 stays.
    const std::int32_t width8 = (picture.width + 7) / 8 * 8;
    const std::int32_t height8 = (picture.height + 7) / 8 * 8;
    const bool half = IsYuv422(picture.kind);
    const std::int32_t count = ComponentCount(picture.kind);
    std::vector<Plane> planes(count);
    for (std::int32_t c = 0; c < count; ++c) {
        // Half of width8 is a whole number of blocks only when width8 is a multiple of 16, which
        // the 4:2:2 layout relies on.
        planes[c].width = c > 0 && half ? width8 / 2 : width8;
        planes[c].height = height8;
        planes[c].samples.resize(std::size_t(planes[c].width) * height8);
    }
    const std::int32_t bytesPerPixel = BytesPerPixel(picture.kind);
    const auto set = [&](std::int32_t c, std::int32_t x, std::int32_t y, float value) {
        planes[c].samples[std::size_t(y) * planes[c].width + x] = value;
    };
    for (std::int32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* row =
            picture.bytes.data() + std::size_t(y) * picture.width * bytesPerPixel;
        if (half) {
            // Y0 U Y1 V, or U Y0 V Y1, per pair of pixels.
            const bool uvy = picture.kind == InputKind::Uvy422;
            // Each pair of pixels takes 4 bytes and yields two Y samples and one each of Cb and
            // Cr. No channel table is applied to these kinds.
            for (std::int32_t pair = 0; pair < picture.width / 2; ++pair) {
                const std::uint8_t* p = row + 4 * pair;
                set(0, 2 * pair, y, (uvy ? p[1] : p[0]) - 128.0f);
                set(0, 2 * pair + 1, y, (uvy ? p[3] : p[2]) - 128.0f);
                set(1, pair, y, (uvy ? p[0] : p[1]) - 128.0f);
                set(2, pair, y, (uvy ? p[2] : p[3]) - 128.0f);
            }
            continue;
        }
        for (std::int32_t x = 0; x < picture.width; ++x) {
            // Mono bytes are only level-shifted and skip the tables.
            if (picture.kind == InputKind::Mono) {
                set(0, x, y, row[x] - 128.0f);
                continue;
            }
            const std::array<float, 3> yuv =
                picture.kind == InputKind::Bayer
                    ? RgbToYuv(DemosaicPixel(picture, pattern, x, y, luts, matrix))
                    : PackedToYuv(picture.kind, row + std::size_t(x) * bytesPerPixel, luts);
            for (std::int32_t c = 0; c < 3; ++c)
                set(c, x, y, yuv[c]);
        }
    }
    // The fill: the last real column, then the last real row, repeated to the block edge.
    for (Plane& plane : planes) {
        // A plane narrower than width8 is a half-width chroma plane, so its real columns are half
        // the picture's.
        const std::int32_t realWidth = plane.width == width8 ? picture.width : picture.width / 2;
        for (std::int32_t y = 0; y < plane.height; ++y) {
            // Rows are handled from the top, so the last real row already has its right edge
            // filled when it is copied down. With height 10, rows 10 to 15 copy row 9.
            const std::int32_t from = std::min(y, picture.height - 1);
            float* row = plane.samples.data() + std::size_t(y) * plane.width;
            if (from != y)
                std::copy_n(plane.samples.data() + std::size_t(from) * plane.width, plane.width,
                            row);
            // With width 250, columns 250 to 255 repeat column 249. Each plane needs at least one
            // real column, since the last one is read here.
            std::fill(row + realWidth, row + plane.width, row[realWidth - 1]);
        }
    }
    return planes;
}

}  // namespace gpu
