/*
 * Loads the vendor decoders by name and calls them through function pointers that may be null.
 * Find turns a library and a symbol name into a typed pointer, and each decode method checks its
 * pointers before calling. A missing library thus shows up as a failed decode, not as a crash.
 */
#include "imaging/CameraDecoders.h"

#include "platform/DynamicLibrary.h"
#include "seqlib/ErrorDetect.h"

namespace {

// The cast is unchecked: `Function` must match the signature and calling convention the library
// exports. A null library gives a null pointer, so callers need no check of their own.
template <class Function>
Function Find(const platform::DynamicLibrary* library, const char* name) {
    return library ? reinterpret_cast<Function>(library->Symbol(name)) : nullptr;
}

}  // namespace

CQuorinEuresysJpegConv::CQuorinEuresysJpegConv() {
    const auto* library = platform::DynamicLibrary::Load("EuresysJpeg.dll");
    if (library == nullptr) {
        LogText(L"Euresys JPEG Decompress DLL Load Failed");
        return;
    }
    decompress_ = Find<DecompressFunction>(library, "Decompress");
}

int CQuorinEuresysJpegConv::Decompress(const std::uint8_t* source, int width, int height,
                                       std::uint8_t* destination) const {
    // Passes the library's own result through; 0 is also what a caller gets when there is no
    // function.
    return decompress_ ? decompress_(source, width, height, destination) : 0;
}

namespace imaging::detail {

// The two libraries are independent, so one may be missing while the other still works. The mono
// and colour functions both come from the double-rate library.
RateDecoders RateDecoders::Load() {
    const auto* doubleRate = platform::DynamicLibrary::Load("pfDoubleRate.DLL");
    const auto* quadRate = platform::DynamicLibrary::Load("pfQuadRate.DLL");
    RateDecoders d;
    d.getModulatedWidth = Find<GetModulatedWidth>(doubleRate, "pfDoubleRate_GetModulatedWidth");
    d.deModulate = Find<DeModulate>(doubleRate, "pfDoubleRate_DeModulateImage");
    d.getModulatedWidthColor =
        Find<GetModulatedWidth>(doubleRate, "pfDoubleRate_GetModulatedWidthColor");
    d.deModulateColor = Find<DeModulate>(doubleRate, "pfDoubleRate_DeModulateImageColor");
    d.quadDecode = Find<QuadDecode>(quadRate, "pfQuadRate_DecodeImage");
    return d;
}

bool RateDecoders::DoubleRate(bool colour, const std::uint8_t* source, int width, int height,
                              std::uint8_t* out) const {
    const GetModulatedWidth modulatedWidthOf = colour ? getModulatedWidthColor : getModulatedWidth;
    const DeModulate deModulateFrame = colour ? deModulateColor : deModulate;
    // Both functions are needed, so this is settled before either is called.
    if (modulatedWidthOf == nullptr || deModulateFrame == nullptr) return false;
    int modulatedWidth = 0;
    // The first call reports the modulated width that the second needs; if it fails, the frame is
    // not touched.
    return modulatedWidthOf(width, &modulatedWidth) == 0 &&
           deModulateFrame(out, source, width, height, modulatedWidth) == 0;
}

bool RateDecoders::QuadRate(const std::uint8_t* source, int width, int height,
                            std::uint8_t* out) const {
    return quadDecode != nullptr && quadDecode(out, source, width, height) == 0;
}

}  // namespace imaging::detail
