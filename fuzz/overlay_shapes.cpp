// Random shapes and texts with random arguments on small images of every format the overlay
// draws on, through both paths, inside and outside explicit passes. The image's buffer is
// exactly as long as its frame, so a write past it is caught; after every item the overlay
// must still be usable and every pass closed at the end.
//
// Input: [0] image kind (index into kKinds), [1] width, [2] height (1..48 each), then items
// until the input ends: an opcode byte and its arguments, each argument a little-endian 32-bit
// value (shorter input pads with zeros), point lists as a count byte and that many x, y pairs,
// texts as a length byte and that many bytes (each one character; 10 is a line feed).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/ImageOverlay.h"
#include "platform/DebugOutput.h"
#include "seqlib/Codes.h"
#include "seqlib/Image.h"

namespace {

struct ImageKind {
    std::uint32_t format, bitDepth, realBitDepth;
};

// The direct drawer's formats, every merge layout, and a format without a merge.
constexpr ImageKind kKinds[] = {
    {kFormatMono, 8, 8},
    {kFormatMonoBayer, 8, 8},
    {kFormatMono, 16, 12},
    {kFormatMonoPixelPacked, 10, 10},
    {kFormatMonoPixelPacked8448, 12, 12},
    {kFormatMonoPixelPackedMsb, 12, 12},
    {kFormatBgr, 24, 8},
    {kFormatBgr, 48, 16},
    {kFormatBgrPlanar, 24, 8},
    {kFormatRgb, 24, 8},
    {kFormatRgb, 48, 10},
    {kFormatBgrx, 32, 8},
    {kFormatYuv422, 16, 16},
    {kFormatUvy422, 16, 16},
    {kFormatYuv422, 16, 8},
    {kFormatUvy411, 12, 8},
    {kFormatUvy444, 24, 8},
    {kFormatBgr555, 16, 8},
    {kFormatBgr565, 16, 8},
    {kFormatMonoBitflow10Packed, 16, 10},
};

constexpr std::uint32_t kMaxSide = 48;
constexpr std::size_t kMaxItems = 64;

// Reads the input front to back; past its end every value is 0.
class Cursor {
  public:
    Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int32_t Int() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t{Byte()} << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    std::vector<POINT> Points() {
        std::vector<POINT> points(Byte());
        for (POINT& p : points) {
            p.x = Int();
            p.y = Int();
        }
        return points;
    }
    std::wstring Text() {
        std::wstring text(Byte(), L' ');
        for (wchar_t& c : text)
            c = static_cast<wchar_t>(Byte());
        return text;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// One item of the input on the overlay.
void RunItem(CQuorinImageOverlay& o, Cursor& in, CQuorinImage* image) {
    const std::uint8_t op = in.Byte();
    switch (op % 32) {
        case 0:
            o.DrawLine(in.Int(), in.Int(), in.Int(), in.Int(), image);
            break;
        case 1:
            o.DrawFlatEndsLine(in.Int(), in.Int(), in.Int(), in.Int(), in.Int(), image);
            break;
        case 2:
            o.DrawRoundEndsLine(in.Int(), in.Int(), in.Int(), in.Int(), in.Int(), image);
            break;
        case 3:
            o.DrawArrow(in.Int(), in.Int(), in.Int(), in.Int(), image);
            break;
        case 4:
            o.DrawAngle(in.Int(), in.Int(), in.Int(), in.Int(), in.Int(), in.Int(), in.Byte() & 1,
                        image);
            break;
        case 5:
            o.DrawCrosshair(in.Int(), in.Int(), in.Int(), in.Int(), image);
            break;
        case 6:
            o.DrawCircle(in.Int(), in.Int(), in.Int(), image);
            break;
        case 7:
            o.DrawEllipse(in.Int(), in.Int(), in.Int(), in.Int(), image);
            break;
        case 8:
            o.DrawFilledEllipse(in.Int(), in.Int(), in.Int(), in.Int(), image);
            break;
        case 9:
            o.DrawRect(in.Int(), in.Int(), in.Int(), in.Int(), image);
            break;
        case 10:
            o.DrawFilledRect(in.Int(), in.Int(), in.Int(), in.Int(), image);
            break;
        case 11: {
            const auto p = in.Points();
            o.DrawPolyline(p.data(), static_cast<std::uint32_t>(p.size()), image);
            break;
        }
        case 12: {
            const auto p = in.Points();
            o.DrawBezier(p.data(), static_cast<std::uint32_t>(p.size()), image);
            break;
        }
        case 13: {
            const auto p = in.Points();
            o.DrawHatchedPolygon(p.data(), static_cast<std::uint32_t>(p.size()), image);
            break;
        }
        case 14: {
            const auto p = in.Points();
            o.DrawPixels(p.data(), static_cast<std::uint32_t>(p.size()), image);
            break;
        }
        case 15: {
            const auto p = in.Points();
            o.GetPolygonPixelCount(p.data(), static_cast<std::uint32_t>(p.size()), image);
            break;
        }
        case 16: {
            const std::wstring t = in.Text();
            RECT extent{};
            const bool measure = in.Byte() & 1;
            o.DrawText(t.c_str(), in.Int(), in.Int(), image, measure ? &extent : nullptr);
            break;
        }
        case 17: {
            const std::wstring t = in.Text();
            RECT extent{};
            o.DrawAlignedText(t.c_str(), image, (in.Byte() & 1) ? &extent : nullptr);
            break;
        }
        case 18: {
            const std::wstring t = in.Text();
            o.DrawMultilineText(t.c_str(), in.Int(), in.Int(), image);
            break;
        }
        case 19: {
            const std::wstring t = in.Text();
            o.DrawAlignedMultilineText(t.c_str(), image);
            break;
        }
        case 20:
            o.SetOpacity(in.Int());
            break;
        case 21:
            o.SetLineThickness(in.Int() % 4096);
            break;
        case 22:
            o.SetCrosshairThickness(in.Int());
            break;
        case 23:
            o.SetPenStyle(in.Int() % 4);
            break;
        case 24:
            o.SetLineColor(static_cast<platform::COLORREF>(in.Int()));
            break;
        case 25:
            o.SetOverlayColor(static_cast<platform::COLORREF>(in.Int()));
            break;
        case 26:
            o.SetTextBackgroundColor(static_cast<platform::COLORREF>(in.Int()));
            break;
        case 27:
            o.SetTextAlign(in.Int(), in.Int());
            break;
        case 28:
            o.SetTextSize(in.Int() % 200);
            break;
        case 29:
            o.SetForceGdi(in.Byte() & 1);
            break;
        case 30:
            o.BeginDraw(image);
            break;
        default:
            o.EndDraw();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDebugSink([](std::wstring_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Cursor in(data, size);
    const ImageKind& kind = kKinds[in.Byte() % std::size(kKinds)];
    const std::uint32_t width = 1 + in.Byte() % kMaxSide, height = 1 + in.Byte() % kMaxSide;

    // A buffer of exactly the frame's bytes (rows of packed layouts start on a byte).
    const std::size_t rowBytes = (std::size_t{width} * kind.bitDepth + 7) / 8;
    const std::size_t bytes = rowBytes * height;
    CQuorinImage image;
    std::uint8_t* block = seqlib::AllocateImageBlock(bytes);
    if (block == nullptr) return 0;
    std::memset(block, 0x5A, bytes);
    ImageData planes;
    planes.plane0 = block;
    image.SetImageInfo(width, height, kind.bitDepth, kind.realBitDepth,
                       static_cast<std::uint32_t>(bytes), kind.format);
    image.SetImageData(std::move(planes), bytes);
    image.SetPlanarPlanes();
    {
        CQuorinImageOverlay overlay;
        overlay.SetErrorReporting(false, false, false);
        for (std::size_t item = 0; item < kMaxItems && !in.AtEnd(); ++item)
            RunItem(overlay, in, &image);
        overlay.EndDraw();
        Check(overlay.DirtyRects().empty());
        // A pass still opens and closes.
        Check(overlay.BeginDraw(&image) && overlay.EndDraw());
    }
    image.Release(true);
    return 0;
}
