// Fonts for text drawn into device contexts, found through fontconfig and rendered by FreeType.
// A face name that no installed font carries is replaced by fontconfig's closest match; when
// nothing can be loaded, DejaVu Sans stands in, so that text looks the same on every machine
// that has it.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

namespace detail {
class FontInstance;
}

inline constexpr std::int32_t FW_NORMAL = 400;
inline constexpr std::int32_t FW_BOLD = 700;
inline constexpr std::uint8_t NONANTIALIASED_QUALITY = 3;
inline constexpr std::uint8_t ANTIALIASED_QUALITY = 4;

// The fields of a font request that the engine honours.
struct LOGFONTW {
    // Negative: the character height (em size) in pixels; positive: the cell height (ascent
    // plus descent); 0: the default size.
    std::int32_t lfHeight;
    std::int32_t lfWeight;   // FW_BOLD and above pick a bold face
    std::uint8_t lfQuality;  // NONANTIALIASED_QUALITY renders glyphs without grey edges
    wchar_t lfFaceName[32];  // zero-terminated; empty for the default face
};

class Font {
  public:
    // The default font of a device context: the default face, 16-pixel cells, anti-aliased.
    // It is looked up when first used, so that contexts which draw no text need no fonts.
    Font() = default;
    // The font closest to the request. Character heights are limited to 1..kMaxPixelHeight.
    static Font Create(const LOGFONTW& log);

    static constexpr std::int32_t kMaxPixelHeight = 512;

    const detail::FontInstance& Instance() const;

  private:
    explicit Font(std::shared_ptr<const detail::FontInstance> instance)
        : instance_(std::move(instance)) {}
    std::shared_ptr<const detail::FontInstance> instance_;
};

}  // namespace platform
