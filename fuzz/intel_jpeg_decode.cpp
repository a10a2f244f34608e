// Arbitrary bytes as JPEG pictures for the Intel JPEG decoder on the fake media runtime: the
// first byte picks the surface format and whether the runtime keeps the picture for the drain,
// the rest is decoded twice by a fresh decoder (the header of the first call fixes the size),
// then once more cut short. Every call must end in a status without a crash or a read outside
// the picture, which is handed over in an exact-size copy.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FakeMfx.h"
#include "fuzz/FuzzFolder.h"
#include "gpu/intel/media/IntelExports.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void Delivered(gpu::UserValue, std::int32_t width, std::int32_t height, std::int32_t layout,
               std::uint8_t* plane1, std::uint8_t*, std::uint8_t*) {
    Check(width > 0 && height > 0 && layout >= 0 && layout <= 3 && plane1 != nullptr);
    plane1[0] ^= 1;  // the plane is writable memory of the decoder's
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::PrepareFuzzFolder("intel_jpeg_decode");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fake_mfx::Reset();
    fake_mfx::Configure().jpegOutput = static_cast<fake_mfx::JpegOutput>(data[0] % 3);
    fake_mfx::Configure().jpegHoldsPicture = (data[0] & 4) != 0;
    const std::vector<std::uint8_t> picture(data + 1, data + size);
    const auto count = static_cast<std::int32_t>(picture.size());
    void* decoder = Intel_JPEGDecode_Init(0, &Delivered, 0);
    Check(decoder != nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        Check(Intel_JPEGDecode(decoder, picture.data(), count) <= 1);
    }
    const std::vector<std::uint8_t> cut(picture.begin(), picture.begin() + picture.size() / 2);
    Check(Intel_JPEGDecode(decoder, cut.data(), static_cast<std::int32_t>(cut.size())) <= 1);
    Check(Intel_JPEGDecode_UnInit(decoder));
    return 0;
}
