// The text calls of DeviceContext: prefix processing, line placement, measuring and glyph
// drawing.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "platform/DeviceContext.h"
#include "platform/detail/FontEngine.h"
#include "platform/detail/SurfacePainter.h"

namespace platform {

namespace {

constexpr std::int32_t kPixelsPerInch = 96;

// Text sizes are summed in 64 bits and cut to the 32-bit range only here, so a very long text
// gives the largest value rather than a wrapped, negative one.
std::int32_t Saturate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// One line as it is drawn: its characters and which of them are underlined.
struct TextLine {
    // Both members grow together, one flag for each character; DrawTextW relies on the matching
    // indices.
    std::wstring text;
    std::vector<bool> underlined;
};

// Removes the prefix ampersands ("&x" draws x underlined, "&&" draws "&", a last lone "&"
// draws nothing) and cuts the text into lines unless `singleLine`.
std::vector<TextLine> LayoutLines(std::wstring_view text, bool singleLine) {
    std::vector<TextLine> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        bool underline = false;
        if (c == L'&') {
            // Steps onto the character after the ampersand, which then goes through the line-break
            // test like any other.
            if (++i == text.size()) break;
            c = text[i];
            underline = c != L'&';
        }
        if (!singleLine && (c == L'\n' || c == L'\r')) {
            // "\r\n" is one break, so its second half is skipped; a lone "\r" or "\n" also breaks
            // the line.
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            lines.emplace_back();
            continue;
        }
        lines.back().text.push_back(c);
        lines.back().underlined.push_back(underline);
    }
    return lines;
}

// A rectangle of pixels, edges as in RECT (right and bottom exclusive), 64-bit.
struct Box {
    std::int64_t left, top, right, bottom;

    // Boxes that don't meet give edges in reverse order, which Empty reports, so callers test the
    // result before using it.
    Box Intersect(const Box& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
    }
    bool Empty() const { return left >= right || top >= bottom; }
};

// The box must already be cut to the surface: that is what makes the narrowing to 32 bits lossless
// and keeps the rows valid.
void FillBox(const SurfaceView& surface, const Box& box, COLORREF colour) {
    if (box.Empty()) return;
    for (std::int64_t y = box.top; y < box.bottom; ++y) {
        detail::FillRun(surface, static_cast<std::int32_t>(y), static_cast<std::int32_t>(box.left),
                        static_cast<std::int32_t>(box.right), colour);
    }
}

// The glyph's coverage laid over the surface in `colour` with its top-left pixel at (x, y),
// within `clip`: full coverage gives the colour, partial coverage a blend with the pixel.
void DrawGlyph(const SurfaceView& surface, const detail::Glyph& glyph, std::int64_t x,
               std::int64_t y, const Box& clip, COLORREF colour) {
    // `clip` has to lie within the surface, since the pixels are written directly. The glyph
    // itself may start outside it: with x at -3 and the clip starting at 0, the first pixel drawn
    // reads coverage column 3.
    const Box area = Box{x, y, x + glyph.width, y + glyph.rows}.Intersect(clip);
    if (area.Empty()) return;
    // Blue, green, red is the order of the bytes in a pixel. The loop below writes these three
    // only, so a fourth byte keeps its value.
    const int channel[3] = {BlueOf(colour), GreenOf(colour), RedOf(colour)};
    for (std::int64_t py = area.top; py < area.bottom; ++py) {
        const std::uint8_t* coverage =
            glyph.coverage.data() + static_cast<std::size_t>(py - y) * glyph.width;
        std::uint8_t* row = surface.Row(static_cast<std::int32_t>(py));
        for (std::int64_t px = area.left; px < area.right; ++px) {
            const int alpha = coverage[px - x];
            if (alpha == 0) continue;
            std::uint8_t* pixel = row + static_cast<std::size_t>(px) * surface.bytesPerPixel;
            for (int c = 0; c < 3; ++c) {
                // Adding 127 rounds the division to the nearest value. Black at coverage 100 over
                // a pixel of 200 gives (0 + 200 * 155 + 127) / 255 = 122, where plain truncation
                // would give 121. Full coverage yields the colour exactly.
                pixel[c] = static_cast<std::uint8_t>(
                    (channel[c] * alpha + pixel[c] * (255 - alpha) + 127) / 255);
            }
        }
    }
}

}  // namespace

// Splits the text into lines, measures them, then either reports the size through `rect` or draws
// each line clipped to it. Every path returns the height of all lines, including when there is no
// surface or nothing is visible.
std::int32_t DeviceContext::DrawTextW(std::wstring_view text, RECT& rect, std::uint32_t format) {
    const detail::FontInstance& font = font_.Instance();
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    const std::vector<TextLine> lines = LayoutLines(text, singleLine);
    const std::int64_t cellHeight = font.CellHeight();
    const std::int64_t height = cellHeight * static_cast<std::int64_t>(lines.size());
    std::vector<std::int64_t> widths;
    widths.reserve(lines.size());
    for (const TextLine& line : lines)
        widths.push_back(font.TextWidth(line.text));
    // Measuring ends before a surface is asked for, so it works without one. The left and top
    // edges stay, and the widest line and total height set the other two; max_element has a value
    // to find because there is at least one line.
    if (format & DT_CALCRECT) {
        rect.right =
            Saturate(std::int64_t{rect.left} + *std::max_element(widths.begin(), widths.end()));
        rect.bottom = Saturate(std::int64_t{rect.top} + height);
        return Saturate(height);
    }
    const SurfaceView surface = Surface();
    if (surface.Empty()) return Saturate(height);
    const Box bounds{rect.left, rect.top, rect.right, rect.bottom};
    const Box clip = bounds.Intersect(Box{0, 0, surface.width, surface.height});
    if (clip.Empty()) return Saturate(height);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int64_t width = widths[i];
        std::int64_t x = bounds.left;
        if (format & DT_CENTER) x += (bounds.right - bounds.left - width) / 2;
        if (format & DT_RIGHT) x = bounds.right - width;
        std::int64_t y = bounds.top + cellHeight * static_cast<std::int64_t>(i);
        // Vertical placement applies to single-line text only; other text starts at the top
        // whatever the flags say. DT_BOTTOM replaces the result of DT_VCENTER.
        if (singleLine && (format & DT_VCENTER)) y += (bounds.bottom - bounds.top - cellHeight) / 2;
        if (singleLine && (format & DT_BOTTOM)) y = bounds.bottom - cellHeight;
        // The background must be down before the glyphs, because their partly covered edge pixels
        // blend with what is already there. It covers the line's own width, not the whole
        // rectangle.
        if (backgroundMode_ == OPAQUE) {
            FillBox(surface, Box{x, y, x + width, y + cellHeight}.Intersect(clip),
                    backgroundColour_);
        }
        const std::int64_t baseline = y + font.Ascent();
        const std::int64_t underlineTop = baseline + font.UnderlineTop();
        std::size_t index = 0;
        font.ForEachGlyph(lines[i].text, [&](const detail::Glyph& glyph, std::int64_t pen) {
            DrawGlyph(surface, glyph, x + pen + glyph.left, baseline - glyph.top, clip,
                      textColour_);
            // `index` counts callbacks, so it stays in step with the flags only as long as
            // ForEachGlyph calls back once for each character, in order.
            if (lines[i].underlined[index++]) {
                // The underline spans the glyph's advance rather than its inked width, so
                // neighbouring underlined characters join without a gap.
                const Box underline{x + pen, underlineTop, x + pen + glyph.advance,
                                    underlineTop + font.UnderlineThickness()};
                FillBox(surface, underline.Intersect(clip), textColour_);
            }
        });
    }
    return Saturate(height);
}

// The text is measured as it stands: ampersands count as characters and line breaks don't split
// it, so the width can differ from what DrawTextW reports for the same string.
bool DeviceContext::GetTextExtentPoint32W(std::wstring_view text, SIZE& size) const {
    const detail::FontInstance& font = font_.Instance();
    size = SIZE{Saturate(font.TextWidth(text)), font.CellHeight()};
    return true;
}

std::int32_t DeviceContext::GetDeviceCaps(std::int32_t index) const {
    return index == LOGPIXELSY ? kPixelsPerInch : 0;
}

// Leaves the points as they are: the drawing calls use their coordinates directly as pixels, so
// there is nothing to convert.
bool DeviceContext::DPtoLP(std::span<POINT>) const {
    return true;
}

}  // namespace platform
