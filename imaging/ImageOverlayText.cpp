// The overlay's text operations: one line at a point or aligned in the image, several lines
// from a point or each aligned. Text always takes the surface path.
#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/ImageOverlay.h"
#include "imaging/detail/Selection.h"
#include "pixmorph/OverlayFigures.h"
#include "seqlib/Codes.h"

namespace {

using pixmorph::SaturateCoordinate;

// Pixels per inch are given against this many tenths of a point in an inch.
constexpr std::int64_t kTenthsPerInch = 720;

// Whether the text holds anything but line feeds.
bool HasVisibleText(std::wstring_view text) {
    // An empty text gives npos as well and so counts as nothing to show; a lone space counts as
    // visible.
    return text.find_first_not_of(L'\n') != std::wstring_view::npos;
}

// The lines between line feeds, empty ones left out.
std::vector<std::wstring_view> NonEmptyLines(std::wstring_view text) {
    // The views point into the caller's text, which must outlive them. For "a\n\nb" the starts are
    // 0, 2 and 3; the middle one has its end equal to its start and is dropped.
    std::vector<std::wstring_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        // After the last line feed find gives npos, which min turns into the end of the text.
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// One more than the line feeds: the rows the text takes, empty ones included.
std::int64_t RowCount(std::wstring_view text) {
    // For "a\n\nb" this gives 3 where NonEmptyLines gives 2 lines; a trailing line feed adds a row
    // too.
    return 1 + static_cast<std::int64_t>(std::count(text.begin(), text.end(), L'\n'));
}

}  // namespace

// At 96 pixels per inch a textSize_ of 100 gives 96 * 100 / 720 = 13 pixels, the fraction dropped.
platform::Font CQuorinImageOverlay::TextFont() const {
    // The character height of the text size at the context's pixels per inch, in its logical
    // units.
    const std::int64_t pixels =
        std::int64_t{memoryDc_.GetDeviceCaps(platform::LOGPIXELSY)} * textSize_ / kTenthsPerInch;
    // Two points are converted and only their distance is used, so a shifted origin in the
    // context's mapping cancels out.
    POINT ends[] = {{0, SaturateCoordinate(pixels)}, {0, 0}};
    memoryDc_.DPtoLP(ends);
    platform::LOGFONTW log{};
    // A negative height asks for the character height; a positive one would be matched against the
    // cell height, which includes the internal leading.
    log.lfHeight = SaturateCoordinate(-std::abs(std::int64_t{ends[0].y} - ends[1].y));
    log.lfWeight = bold_ ? platform::FW_BOLD : platform::FW_NORMAL;
    // Smoothed edges would blend the glyph with the key colour behind it; such mixed pixels no
    // longer equal the key and would show up in the merge as a fringe.
    log.lfQuality = transparentTextBackground_ ? platform::NONANTIALIASED_QUALITY
                                               : platform::ANTIALIASED_QUALITY;
    // The structure starts zeroed and the last element is never written, so a face name that is
    // too long still ends in a null.
    std::wcsncpy(log.lfFaceName, fontFace_.data(), std::size(log.lfFaceName) - 1);
    return platform::Font::Create(log);
}

// Holds the lock from choosing the pass to ending it, so colours, font and drawing belong to one
// item. The draw callback records its own dirty rectangle; without one, nothing of the item is
// marked for merging.
template <class Draw>
bool CQuorinImageOverlay::RunTextItem(CQuorinImage* image, const Draw& draw) {
    std::lock_guard guard(lock_);
    const bool implicit = passImage_ == nullptr;
    if (implicit && !BeginDraw(image)) return false;
    memoryDc_.SetBkMode(platform::OPAQUE);
    memoryDc_.SetTextColor(overlayColour_);
    // Cells in the key colour vanish in the merge, leaving only the glyphs.
    memoryDc_.SetBkColor(transparentTextBackground_ ? keyColour_ : textBackgroundColour_);
    {
        // The inner block ends the font selection before EndDraw runs.
        const imaging::detail::FontSelection font(memoryDc_, TextFont());
        draw(memoryDc_);
    }
    // Only a pass begun here is ended here; inside a caller's pass the rectangle waits for the
    // caller's EndDraw.
    if (implicit) EndDraw();
    return SetError(kErrSuccess);
}

bool CQuorinImageOverlay::DrawText(const wchar_t* text, std::int32_t x, std::int32_t y,
                                   CQuorinImage* image, RECT* extent) {
    const std::wstring_view line = text != nullptr ? text : L"";
    // Nothing to draw is a success without a pass, so the image is not even looked at. A measuring
    // call goes on, because the caller expects the extent to be filled in.
    if (extent == nullptr && !HasVisibleText(line)) return SetError(kErrSuccess);
    // Measuring also needs the context with the text font selected, so outside a pass it too fails
    // when BeginDraw refuses the image.
    return RunTextItem(image, [&](platform::DeviceContext& dc) {
        RECT bounds{x, y, PassWidth(), PassHeight()};
        if (extent != nullptr) {
            // DT_CALCRECT makes DrawTextW adjust the rectangle without drawing; the return then
            // skips the dirty rectangle.
            dc.DrawTextW(line, bounds, platform::DT_CALCRECT | platform::DT_SINGLELINE);
            *extent = bounds;
            return;
        }
        dc.DrawTextW(line, bounds, platform::DT_SINGLELINE);
        SIZE size{};
        dc.GetTextExtentPoint32W(line, size);
        const std::int64_t cx = size.cx, cy = size.cy;
        // The box reaches half the text size up and left of the start. Text of 40 x 16 at (50, 20)
        // gives top 12, bottom 37, left 30, right 91. The sums are in 64 bits, so positions near
        // the integer limits do not overflow.
        AddDirtyRect(Box{y - (cy + 1) / 2, y + cy + 1, x - (cx + 1) / 2, x + cx + 1}, false);
    });
}

bool CQuorinImageOverlay::DrawAlignedText(const wchar_t* text, CQuorinImage* image, RECT* extent) {
    const std::wstring_view line = text != nullptr ? text : L"";
    if (extent == nullptr && !HasVisibleText(line)) return SetError(kErrSuccess);
    return RunTextItem(image, [&](platform::DeviceContext& dc) {
        const std::int64_t w = PassWidth(), h = PassHeight();
        // DrawTextW honours vertical centring and bottom alignment only together with
        // DT_SINGLELINE.
        const std::uint32_t flags = platform::DT_SINGLELINE | textAlign_;
        RECT bounds{0, 0, PassWidth(), PassHeight()};
        if (extent != nullptr) {
            dc.DrawTextW(line, bounds, platform::DT_CALCRECT | flags);
            *extent = bounds;
            return;
        }
        dc.DrawTextW(line, bounds, flags);
        SIZE size{};
        dc.GetTextExtentPoint32W(line, size);
        const std::int64_t cx = size.cx, cy = size.cy;
        const bool centre = textAlign_ & platform::DT_CENTER,
                   right = textAlign_ & platform::DT_RIGHT;
        const bool middle = textAlign_ & platform::DT_VCENTER,
                   low = textAlign_ & platform::DT_BOTTOM;
        // In an image 200 wide and 100 high, text of 50 x 16 centred both ways gives top 41 and
        // left 74; at the bottom right it gives top 83 and left 149.
        const std::int64_t top = middle ? (h - cy - 2) / 2 : low ? h - cy - 1 : 0;
        const std::int64_t left = centre ? (w - cx - 2) / 2 : right ? w - cx - 1 : 0;
        // DrawTextW puts a centred, right, middle or bottom line one pixel right of or below
        // these offsets: the rectangle reaches one pixel further to hold all of it.
        AddDirtyRect(Box{top, top + cy + (middle || low), left, left + cx + (centre || right)},
                     false);
    });
}

bool CQuorinImageOverlay::DrawMultilineText(const wchar_t* text, std::int32_t x, std::int32_t y,
                                            CQuorinImage* image) {
    // The line views refer to this copy, which lives until RunTextItem has returned.
    const std::wstring copy = text != nullptr ? text : L"";
    const std::int64_t rows = RowCount(copy);
    const std::vector<std::wstring_view> lines = NonEmptyLines(copy);
    if (lines.empty()) return SetError(kErrSuccess);
    return RunTextItem(image, [&](platform::DeviceContext& dc) {
        std::int64_t right = x, cy = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SIZE size{};
            dc.GetTextExtentPoint32W(lines[i], size);
            cy = size.cy;
            right = std::max(right, std::int64_t{x} + size.cx);
            // The index counts only non-empty lines, while the rectangle below counts all rows.
            // With y 10 and a line height of 16, "a\n\nb" is drawn at 10 and 26, and the rectangle
            // runs from 10 to 58.
            RECT bounds{x, SaturateCoordinate(y + cy * static_cast<std::int64_t>(i)), PassWidth(),
                        PassHeight()};
            dc.DrawTextW(lines[i], bounds, 0);
        }
        AddDirtyRect(Box{y, y + cy * rows, x, right}, false);
    });
}

bool CQuorinImageOverlay::DrawAlignedMultilineText(const wchar_t* text, CQuorinImage* image) {
    const std::wstring copy = text != nullptr ? text : L"";
    const std::int64_t rows = RowCount(copy);
    const std::vector<std::wstring_view> lines = NonEmptyLines(copy);
    if (lines.empty()) return SetError(kErrSuccess);
    return RunTextItem(image, [&](platform::DeviceContext& dc) {
        const std::int64_t w = PassWidth(), h = PassHeight();
        std::int64_t textTop = 0, cy = 0;
        // Starting from the opposite extremes lets the first line set both edges, whatever its
        // position.
        std::int64_t textLeft = std::numeric_limits<std::int64_t>::max();
        std::int64_t textRight = std::numeric_limits<std::int64_t>::min();
        for (std::size_t row = 0; row < lines.size(); ++row) {
            const std::int64_t i = static_cast<std::int64_t>(row);
            SIZE size{};
            dc.GetTextExtentPoint32W(lines[row], size);
            const std::int64_t cx = size.cx;
            cy = size.cy;
            std::int64_t top = cy * i;
            // The whole block is centred, then each line steps down by its index. With a height of
            // 100, 3 rows and a line height of 16 the tops are 25, 41 and 57; bottom alignment
            // gives 51, 67 and 83.
            if (textAlign_ & platform::DT_VCENTER) top = (h - 2) / 2 - (cy * rows) / 2 + cy * i;
            if (textAlign_ & platform::DT_BOTTOM) top = h - (rows - i) * cy - 1;
            std::int64_t left = 0;
            if (textAlign_ & platform::DT_CENTER) left = (w - cx - 1) / 2;
            if (textAlign_ & platform::DT_RIGHT) left = w - cx - 1;
            if (row == 0) textTop = top;
            textLeft = std::min(textLeft, left);
            textRight = std::max(textRight, left + cx);
            RECT bounds{SaturateCoordinate(left), SaturateCoordinate(top), PassWidth(),
                        PassHeight()};
            // The alignment is already in the coordinates, so no alignment flags are passed; they
            // would shift the line a second time.
            dc.DrawTextW(lines[row], bounds, 0);
        }
        // Merged with the rest of the pass when it ends.
        AddDirtyRect(Box{textTop, textTop + cy * rows, textLeft, textRight}, false);
    });
}
