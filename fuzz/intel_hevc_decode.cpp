// Arbitrary bytes as an HEVC byte stream in chunks for the Intel HEVC decoder on the fake media
// runtime (whose decoder reads the scripted NAL units of its tests): each chunk is one length
// byte and that many bytes (or what is left), handed over in an exact-size copy. Every step and
// the closing delivery must end without a crash, a hang or a read outside the chunk.
#include <algorithm>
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

void Delivered(gpu::UserValue, std::int32_t width, std::int32_t height, std::uint8_t* luma,
               std::uint8_t* chroma) {
    Check(width > 0 && height > 0 && luma != nullptr && chroma != nullptr);
    luma[0] ^= chroma[0];  // both planes are memory of the decoder's
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::PrepareFuzzFolder("intel_hevc_decode");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fake_mfx::Reset();
    void* decoder = Intel_HEVCDecode_Init(0, 64, 64, &Delivered, 0);
    Check(decoder != nullptr);
    std::size_t position = 0;
    for (int chunks = 0; chunks < 64 && position < size; ++chunks) {
        const std::size_t length = std::min<std::size_t>(data[position], size - position - 1);
        const std::vector<std::uint8_t> chunk(data + position + 1, data + position + 1 + length);
        position += 1 + length;
        Check(Intel_HEVCDecode(decoder, chunk.data(), static_cast<std::int32_t>(chunk.size())) <=
              1);
    }
    Check(Intel_HEVCDecode_UnInit(decoder));
    return 0;
}
