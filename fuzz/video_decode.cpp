// Arbitrary bytes to the imaging library's video decoders. The first byte picks the codec
// (H.264, HEVC, MPEG-4); the rest is read as records one after another, each taken as the
// bytes its size field claims or as many as are left, and handed to the decoder in an
// exact-size copy. Every record must end in a result without a crash or an access outside the
// record or the pixel buffer (also sized exactly, so the sanitizer sees an overrun).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzFolder.h"
#include "pixmorph/VideoCodecs.h"
#include "platform/ByteReader.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 64;
constexpr int kMaxRecords = 8;

template <class Decoder, class Decode>
void DecodeRecords(Decoder& decoder, platform::ByteReader in, const Decode& decode) {
    std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 3);
    for (int n = 1; n <= kMaxRecords && in.Remaining() > 0; ++n) {
        platform::ByteReader peek = in;
        const std::uint64_t claimed = peek.U32();
        const auto block =
            in.Bytes(std::min<std::uint64_t>(std::max<std::uint64_t>(claimed, 1), in.Remaining()));
        const std::vector<std::uint8_t> record(block.begin(), block.end());
        decode(n, record, pixels);
        if (n == 4) decoder.ReleaseDecodeResource();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::PrepareFuzzFolder("video_decode");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const platform::ByteReader records(std::span<const std::uint8_t>(data + 1, size - 1));
    switch (data[0] % 3) {
        case 0: {
            CH264Conversion decoder;
            if (!decoder.Initialize(false, kWidth, kHeight, 2, 0, 0, 8, 0, 0)) __builtin_trap();
            DecodeRecords(decoder, records, [&](int n, const auto& r, auto& p) {
                decoder.DecodeImage(n, r.data(), p.data(), r.size(), p.size());
            });
            break;
        }
        case 1: {
            CHEVCDecoder decoder;
            if (!decoder.Initialize(kWidth, kHeight, 8, 0)) __builtin_trap();
            DecodeRecords(decoder, records, [&](int n, const auto& r, auto& p) {
                decoder.DecodeImage(n, r.data(), p.data(), r.size(), p.size());
            });
            break;
        }
        default: {
            CMPEG4Conversion decoder;
            if (!decoder.Initialize(false, kWidth, kHeight, 2, 8, 0, 8, 0)) __builtin_trap();
            DecodeRecords(decoder, records, [&](int n, const auto& r, auto& p) {
                decoder.DecodeImage(n, r.data(), p.data(), r.size(), p.size());
            });
            break;
        }
    }
    return 0;
}
