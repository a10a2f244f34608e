// The font engine behind platform::Font: fontconfig resolves a request to a font file,
// FreeType renders its glyphs at one pixel size, and a cache keeps the rendered glyphs. One
// lock guards all of it (FreeType objects are not thread-safe); glyphs are handed out only
// while it is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Font.h"

namespace platform::detail {

struct FaceRecord;

// One rendered character.
struct Glyph {
    std::int32_t left = 0;  // from the pen position to the bitmap's first column
    std::int32_t top = 0;   // from the baseline up to the bitmap's first row
    std::int32_t width = 0;
    std::int32_t rows = 0;
    std::int32_t advance = 0;            // from this pen position to the next
    std::vector<std::uint8_t> coverage;  // rows x width: 0 none .. 255 full
};

// A face at one character height, anti-aliased or not.
class FontInstance {
  public:
    FontInstance(FaceRecord* face, std::int32_t pixelHeight, bool monochrome, bool embolden);

    std::int32_t Ascent() const { return ascent_; }
    std::int32_t Descent() const { return descent_; }
    std::int32_t CellHeight() const { return ascent_ + descent_; }
    // The underline's rows: from `UnderlineTop()` below the baseline, `UnderlineThickness()`
    // rows.
    std::int32_t UnderlineTop() const { return underlineTop_; }
    std::int32_t UnderlineThickness() const { return underlineThickness_; }

    // The sum of the characters' advances.
    std::int64_t TextWidth(std::wstring_view text) const;

    // Calls visit(glyph, penX) for every character in order, penX starting at 0 and moving by
    // each advance, holding the engine's lock throughout.
    template <class Visit>
    void ForEachGlyph(std::wstring_view text, Visit&& visit) const {
        std::lock_guard guard(EngineLock());
        std::int64_t pen = 0;
        for (const wchar_t c : text) {
            const Glyph& glyph = GlyphLocked(static_cast<char32_t>(c));
            visit(glyph, pen);
            pen += glyph.advance;
        }
    }

  private:
    static std::mutex& EngineLock();
    const Glyph& GlyphLocked(char32_t c) const;
    bool SelectSizeLocked() const;

    FaceRecord* face_;  // null when no font could be loaded: nothing is drawn
    std::int32_t pixelHeight_;
    bool monochrome_;
    bool embolden_;
    std::int32_t ascent_ = 0;
    std::int32_t descent_ = 0;
    std::int32_t underlineTop_ = 1;
    std::int32_t underlineThickness_ = 1;
    mutable std::unordered_map<char32_t, Glyph> glyphs_;
    mutable std::size_t glyphBytes_ = 0;
};

}  // namespace platform::detail
