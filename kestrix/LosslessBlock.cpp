#include "kestrix/LosslessBlock.h"

namespace kestrix {

struct LosslessBlockCodec::LzState {};

std::uint64_t BlockBound(Coding, std::uint64_t) {
    return 0;
}

LosslessBlockCodec::LosslessBlockCodec(LzEffort lzEffort) : lzEffort_(lzEffort) {}
LosslessBlockCodec::~LosslessBlockCodec() = default;

std::uint32_t LosslessBlockCodec::Setup(std::int32_t, std::uint64_t) {
    return 0;
}

std::uint32_t LosslessBlockCodec::Encode(const std::uint8_t*, std::span<std::uint8_t>) {
    return 0;
}

bool LosslessBlockCodec::Decode(std::span<const std::uint8_t>, std::span<std::uint8_t>) {
    return false;
}

}  // namespace kestrix
