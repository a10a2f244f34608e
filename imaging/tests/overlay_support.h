// Fixtures of the overlay tests: an overlay built against an empty registry (or one holding
// "ForceUseGDI"), images of a given format filled with one byte, and the pixels that changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "colour_images.h"
#include "imaging/ImageOverlay.h"
#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace overlay_testing {

using colour_testing::OwnedImage;

constexpr std::uint8_t kGround = 0x60;  // every byte of a fresh image

// An image of the format, every byte kGround.
inline std::unique_ptr<OwnedImage> MakeImage(std::uint32_t width, std::uint32_t height,
                                             std::uint32_t format, std::uint32_t bitDepth,
                                             std::uint32_t realBitDepth) {
    auto image = std::make_unique<OwnedImage>(width, height, bitDepth, realBitDepth, format);
    std::memset(image->Pixels(), kGround, image->Info().imageSize);
    return image;
}

inline std::unique_ptr<OwnedImage> MakeBgr(std::uint32_t width, std::uint32_t height) {
    return MakeImage(width, height, kFormatBgr, 24, 8);
}

// A BGR 24-bit pixel as 0x00RRGGBB.
inline std::uint32_t BgrAt(const OwnedImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.Pixels() + 3 * (std::size_t{image.Info().width} * y + x);
    return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

inline constexpr std::uint32_t kGroundBgr = kGround * 0x010101u;

// The smallest rectangle (right and bottom exclusive) holding every byte that changed, by
// pixel of `bytesPerPixel` bytes; {0, 0, 0, 0} when nothing changed.
inline RECT ChangedRect(const OwnedImage& image, std::uint32_t bytesPerPixel) {
    const ImageInfo& info = image.Info();
    RECT r{INT32_MAX, INT32_MAX, 0, 0};
    for (std::uint32_t y = 0; y < info.height; ++y) {
        for (std::uint32_t x = 0; x < info.width; ++x) {
            const std::uint8_t* p =
                image.Pixels() + bytesPerPixel * (std::size_t{info.width} * y + x);
            bool changed = false;
            for (std::uint32_t b = 0; b < bytesPerPixel; ++b)
                changed |= p[b] != kGround;
            if (!changed) continue;
            r = RECT{std::min<std::int32_t>(r.left, x), std::min<std::int32_t>(r.top, y),
                     std::max<std::int32_t>(r.right, x + 1),
                     std::max<std::int32_t>(r.bottom, y + 1)};
        }
    }
    return r.right == 0 ? RECT{0, 0, 0, 0} : r;
}

// An overlay made after the registry was set up (ForceUseGDI as given, or absent).
class OverlayTest : public testing::Test {
  protected:
    void MakeOverlay(std::optional<std::uint32_t> forceUseGdi = std::nullopt) {
        if (forceUseGdi) {
            ASSERT_TRUE(platform::Registry::CurrentUser().SetDword(L"Software\\Tessal",
                                                                   L"ForceUseGDI", *forceUseGdi));
        }
        overlay_ = std::make_unique<CQuorinImageOverlay>();
        overlay_->SetErrorReporting(false, false, false);
    }
    void SetUp() override { MakeOverlay(); }

    testing_support::TempRegistry registry_;
    std::unique_ptr<CQuorinImageOverlay> overlay_;
};

}  // namespace overlay_testing
