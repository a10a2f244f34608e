/*
 * Draws overlay shapes into an image's pixel buffer by choosing, from the image's format and real
 * bit depth, a table of CIppImageOverlayEx member functions for that pixel layout. Each public
 * shape method wraps its arguments in a lambda and hands it to RunShape, which looks up the table,
 * checks the buffer and calls the lambda with the shared drawing object. The colour, thickness and
 * text setters change that same object, so they must be called before the shapes they are meant
 * for. Results are reported through SetError, whose return value is also the method's.
 */
#include "imaging/ImageDraw.h"

#include "seqlib/Codes.h"

namespace {

using OverlayEx = CIppImageOverlayEx;

// The operations of one layout prefix and the bits a pixel of the layout takes.
struct Prefix {
    unsigned bitsPerPixel;
    // The field types are taken from the Mono8 functions, so the functions of the other layouts
    // must have exactly the same signatures or the tables below do not compile.
    decltype(&OverlayEx::Mono8WriteLineOverlay) line;
    decltype(&OverlayEx::Mono8WriteFlatEndsLineOverlay) flatEndsLine;
    decltype(&OverlayEx::Mono8WriteRoundEndsLineOverlay) roundEndsLine;
    decltype(&OverlayEx::Mono8WriteArrowOverlay) arrow;
    decltype(&OverlayEx::Mono8WriteAngleOverlay) angle;
    decltype(&OverlayEx::Mono8WriteCrosshair) crosshair;
    decltype(&OverlayEx::Mono8WriteEllipseOverlay) ellipse;
    decltype(&OverlayEx::Mono8WriteFilledEllipseOverlay) filledEllipse;
    decltype(&OverlayEx::Mono8WriteRectOverlay) rect;
    decltype(&OverlayEx::Mono8WriteFilledRectOverlay) filledRect;
    decltype(&OverlayEx::Mono8WritePolyOverlay) poly;
};

// P is pasted in front of each operation name, so PREFIX_OPERATIONS(BGR24, 24) yields
// &OverlayEx::BGR24WriteLineOverlay and so on. The initialisers are positional and must follow the
// field order of Prefix. Fields of the same type, such as ellipse and rect, could be swapped
// without a compile error.
#define PREFIX_OPERATIONS(P, BITS)                                                        \
    Prefix {                                                                              \
        BITS, &OverlayEx::P##WriteLineOverlay, &OverlayEx::P##WriteFlatEndsLineOverlay,   \
            &OverlayEx::P##WriteRoundEndsLineOverlay, &OverlayEx::P##WriteArrowOverlay,   \
            &OverlayEx::P##WriteAngleOverlay, &OverlayEx::P##WriteCrosshair,              \
            &OverlayEx::P##WriteEllipseOverlay, &OverlayEx::P##WriteFilledEllipseOverlay, \
            &OverlayEx::P##WriteRectOverlay, &OverlayEx::P##WriteFilledRectOverlay,       \
            &OverlayEx::P##WritePolyOverlay                                               \
    }

constexpr Prefix kMono8 = PREFIX_OPERATIONS(Mono8, 8);
constexpr Prefix kBgr24 = PREFIX_OPERATIONS(BGR24, 24);
constexpr Prefix kRgb24 = PREFIX_OPERATIONS(RGB24, 24);
constexpr Prefix kBgrx32 = PREFIX_OPERATIONS(BGRx32, 32);
// In 4:2:2 layouts two neighbouring pixels share their chroma samples: four bytes for two pixels,
// hence 16 bits per pixel.
constexpr Prefix kYuv422 = PREFIX_OPERATIONS(YUV422, 16);
constexpr Prefix kUvy422 = PREFIX_OPERATIONS(UVY422, 16);
constexpr Prefix kYuv444 = PREFIX_OPERATIONS(YUV444, 24);

#undef PREFIX_OPERATIONS

// The prefix of an accepted format and real bit depth; null for the others.
const Prefix* PrefixOf(std::int64_t format, std::int64_t realBitDepth) {
    // The 4:2:2 formats are matched only at real bit depth 16 and the others only at 8, so a mono
    // image with 12 real bits gets null.
    if (realBitDepth == 16) {
        if (format == kFormatYuv422) return &kYuv422;
        if (format == kFormatUvy422) return &kUvy422;
        return nullptr;
    }
    if (realBitDepth != 8) return nullptr;
    switch (format) {
        // Bayer data has one 8-bit sample per pixel, so it is drawn on with the plain mono
        // functions.
        case kFormatMono:
        case kFormatMonoBayer:
            return &kMono8;
        case kFormatBgr:
            return &kBgr24;
        case kFormatRgb:
            return &kRgb24;
        case kFormatBgrx:
            return &kBgrx32;
        case kFormatUvy444:
            return &kYuv444;
        default:
            return nullptr;
    }
}

}  // namespace

// Uses the same lookup as RunShape, so a format accepted here is not refused there with
// kErrFeatureUnsupported. The buffer check can still fail.
bool CQuorinImageDraw::IsFormatSupported(std::int32_t imageFormat, std::int32_t realBitDepth) {
    return PrefixOf(imageFormat, realBitDepth) != nullptr;
}

// The shape methods in this source file are what instantiate this private template, so its
// definition can stay here instead of in the header.
template <class Draw>
bool CQuorinImageDraw::RunShape(CQuorinImage* image, const Draw& draw) {
    if (image == nullptr) return SetError(kErrNoImageData);
    // The references and the pixel pointer obtained here are used until the draw ends, so the
    // caller must keep the image alive and its buffer in place for the whole call.
    const ImageInfo& info = *image->GetImageInfo();
    const Prefix* prefix = PrefixOf(info.imageFormat, info.realBitDepth);
    if (prefix == nullptr) return SetError(kErrFeatureUnsupported);
    // The buffer must hold every row of the layout, whatever the ImageInfo's other fields say.
    const std::uint64_t rowBytes = (std::uint64_t{info.width} * prefix->bitsPerPixel + 7) / 8;
    std::uint8_t* pixels = image->GetImageData()->plane0;
    // The product is formed in 64 bits so that large dimensions do not wrap. A 640 x 480 BGR24
    // image gives (640 * 24 + 7) / 8 = 1920 bytes a row and needs 1920 * 480 = 921600 bytes; one
    // byte less is refused.
    if (pixels == nullptr || image->BufferCapacity() < rowBytes * info.height) {
        return SetError(kErrNoImageData);
    }
    {
        // The lock keeps settings from changing in the middle of a shape. It belongs to this
        // object and guards drawer_, not the pixels: other code that touches the same image needs
        // its own synchronisation.
        std::lock_guard guard(lock_);
        draw(drawer_, *prefix, pixels, info.width, info.height);
    }
    return SetError(kErrSuccess);
}

// The setters share one pattern: change drawer_ and report success. The value is passed on without
// a check here and stays in force for later shapes on whatever image they are drawn.
bool CQuorinImageDraw::SetOverlayColor(COLORREF colour) {
    std::lock_guard guard(lock_);
    drawer_.SetOverlayColor(colour);
    return SetError(kErrSuccess);
}

bool CQuorinImageDraw::SetLineColor(COLORREF colour) {
    std::lock_guard guard(lock_);
    drawer_.SetLineColor(colour);
    return SetError(kErrSuccess);
}

bool CQuorinImageDraw::SetTextBackgroundColor(COLORREF colour) {
    std::lock_guard guard(lock_);
    drawer_.SetTextBackgroundColor(colour);
    return SetError(kErrSuccess);
}

// Separate from the crosshair thickness, which has its own setter below.
bool CQuorinImageDraw::SetLineThickness(std::uint32_t width) {
    std::lock_guard guard(lock_);
    drawer_.SetLineThickness(width);
    return SetError(kErrSuccess);
}

bool CQuorinImageDraw::SetCrosshairThickness(std::uint32_t width) {
    std::lock_guard guard(lock_);
    drawer_.SetCrosshairThickness(width);
    return SetError(kErrSuccess);
}

bool CQuorinImageDraw::SetTextOverlayAlign(std::int32_t horizontal, std::int32_t vertical) {
    drawer_.SetTextOverlayAlign(horizontal, vertical);
    return SetError(kErrSuccess);
}

bool CQuorinImageDraw::SetTextOverlayFont(const wchar_t* face, bool bold) {
    std::lock_guard guard(lock_);
    drawer_.SetTextOverlayFont(face, bold);
    return SetError(kErrSuccess);
}

bool CQuorinImageDraw::SetTextOverlaySize(std::int32_t points) {
    std::lock_guard guard(lock_);
    drawer_.SetTextOverlaySize(points);
    return SetError(kErrSuccess);
}

bool CQuorinImageDraw::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                CQuorinImage* image) {
    // RunShape calls the lambda before it returns, so capturing the arguments by reference is
    // sound. The expression (d.*p.line) calls the member function chosen for the layout on the
    // shared drawer, and the braces build the point arguments in place.
    return RunShape(image, [&](OverlayEx& d, const Prefix& p, std::uint8_t* b, auto w, auto h) {
        (d.*p.line)({x1, y1}, {x2, y2}, b, w, h);
    });
}

bool CQuorinImageDraw::DrawFlatEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                        std::int32_t y2, std::int32_t barLength,
                                        CQuorinImage* image) {
    return RunShape(image, [&](OverlayEx& d, const Prefix& p, std::uint8_t* b, auto w, auto h) {
        (d.*p.flatEndsLine)({x1, y1}, {x2, y2}, barLength, b, w, h);
    });
}

bool CQuorinImageDraw::DrawRoundEndsLine(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                         std::int32_t y2, std::int32_t radius,
                                         CQuorinImage* image) {
    return RunShape(image, [&](OverlayEx& d, const Prefix& p, std::uint8_t* b, auto w, auto h) {
        (d.*p.roundEndsLine)({x1, y1}, {x2, y2}, radius, b, w, h);
    });
}

bool CQuorinImageDraw::DrawArrow(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                 CQuorinImage* image) {
    return RunShape(image, [&](OverlayEx& d, const Prefix& p, std::uint8_t* b, auto w, auto h) {
        (d.*p.arrow)({x1, y1}, {x2, y2}, b, w, h);
    });
}

// The vertex goes second, between the two arm ends, both here and in the library call; a different
// order would draw another angle.
bool CQuorinImageDraw::DrawAngle(std::int32_t x1, std::int32_t y1, std::int32_t vx, std::int32_t vy,
                                 std::int32_t x2, std::int32_t y2, bool clockwise,
                                 CQuorinImage* image) {
    return RunShape(image, [&](OverlayEx& d, const Prefix& p, std::uint8_t* b, auto w, auto h) {
        (d.*p.angle)({x1, y1}, {vx, vy}, {x2, y2}, clockwise, b, w, h);
    });
}

bool CQuorinImageDraw::DrawCrosshair(std::int32_t x, std::int32_t y, std::uint32_t halfWidth,
                                     std::uint32_t halfHeight, CQuorinImage* image) {
    return RunShape(image, [&](OverlayEx& d, const Prefix& p, std::uint8_t* b, auto w, auto h) {
        (d.*p.crosshair)({x, y}, halfWidth, halfHeight, b, w, h);
    });
}

// The box is passed on unclipped, together with the image's width and height.
bool CQuorinImageDraw::DrawEllipse(const RECT& box, CQuorinImage* image) {
    return RunShape(image, [&](OverlayEx& d, const Prefix& p, std::uint8_t* b, auto w, auto h) {
        (d.*p.ellipse)(box, b, w, h);
    });
}

bool CQuorinImageDraw::DrawFilledEllipse(const RECT& box, CQuorinImage* image) {
    return RunShape(image, [&](OverlayEx& d, const Prefix& p, std::uint8_t* b, auto w, auto h) {
        (d.*p.filledEllipse)(box, b, w, h);
    });
}

bool CQuorinImageDraw::DrawRect(const RECT& box, CQuorinImage* image) {
    return RunShape(image, [&](OverlayEx& d, const Prefix& p, std::uint8_t* b, auto w, auto h) {
        (d.*p.rect)(box, b, w, h);
    });
}

bool CQuorinImageDraw::DrawFilledRect(const RECT& box, CQuorinImage* image) {
    return RunShape(image, [&](OverlayEx& d, const Prefix& p, std::uint8_t* b, auto w, auto h) {
        (d.*p.filledRect)(box, b, w, h);
    });
}

// The points must stay valid for the whole call and hold at least count entries; the pair goes to
// the library as given.
bool CQuorinImageDraw::DrawPolyline(const POINT* points, std::uint32_t count, CQuorinImage* image) {
    return RunShape(image, [&](OverlayEx& d, const Prefix& p, std::uint8_t* b, auto w, auto h) {
        (d.*p.poly)(points, count, b, w, h);
    });
}
