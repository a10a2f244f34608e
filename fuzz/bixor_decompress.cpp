// Arbitrary bytes as a Bixor32 frame stream. Every stream must end in a result code without a
// crash or an access outside the destination (sized exactly, so the sanitizer sees an overrun);
// a decoded frame must survive a lossless round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rawcodec/Bixor.h"

namespace {

constexpr uint32_t kMaxFrameBytes = 1 << 18;  // larger headers are only queried

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void RoundTrip(const std::vector<uint8_t>& frame, const BixorImageInfo& info) {
    uint32_t size = 0;
    Check(BixorCompress(frame.data(), &info, nullptr, 0, &size, BIXOR_LOSSLESS) ==
          BIXOR_NO_DESTINATION);
    std::vector<uint8_t> stream(size);
    Check(BixorCompress(frame.data(), &info, stream.data(), size, &size, BIXOR_LOSSLESS) ==
          BIXOR_OK);
    std::vector<uint8_t> again(frame.size());
    int32_t consumed = 0;
    BixorImageInfo decodedInfo;
    Check(BixorDecompress(stream.data(), size, &consumed, again.data(), uint32_t(again.size()),
                          &decodedInfo) == BIXOR_OK);
    Check(consumed == int32_t(size) && again == frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    // An exact-size copy, so reads past the stream are seen too.
    const std::vector<uint8_t> stream(data, data + size);
    BixorImageInfo info{};
    int32_t consumed = 0;
    const int32_t query =
        BixorDecompress(stream.data(), uint32_t(size), &consumed, nullptr, 0, &info);
    if (query != BIXOR_NO_DESTINATION || info.bufferSize > kMaxFrameBytes) return 0;

    std::vector<uint8_t> tooSmall(info.bufferSize - 1);
    Check(BixorDecompress(stream.data(), uint32_t(size), &consumed, tooSmall.data(),
                          uint32_t(tooSmall.size()), &info) == BIXOR_DESTINATION_TOO_SMALL);

    std::vector<uint8_t> frame(info.bufferSize);
    const int32_t result = BixorDecompress(stream.data(), uint32_t(size), &consumed, frame.data(),
                                           uint32_t(frame.size()), &info);
    if (result == BIXOR_OK) {
        Check(consumed >= 24 && uint32_t(consumed) <= size);
        RoundTrip(frame, info);
    }
    return 0;
}
