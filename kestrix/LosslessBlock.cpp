/*
 * Wraps one coded frame in a nine-byte header followed by a payload from one of three coders.
 * Setup stores the coding, the frame size and the bound, and Encode and Decode work against those
 * stored values, so a successful Setup has to come first. Encode produces the payload before the
 * header, since the length word depends on it; Decode checks the header fields before a coder sees
 * the payload. Both end a failed call through Fail, and Decode goes by way of Refuse so that the
 * frame is zeroed too.
 */
#include "kestrix/LosslessBlock.h"

#include <algorithm>
#include <cstring>

#include "kestrix/detail/Lz4Block.h"
#include "kestrix/detail/PackBits.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/DebugOutput.h"
#include "platform/Text.h"
#include "rawcodec/ByteHuffman.h"

namespace kestrix {

std::uint64_t BlockBound(Coding coding, std::uint64_t frameSize) {
    if (frameSize > kMaxFrameSize) return 0;
    switch (coding) {
        case Coding::Huffman:
            return kBlockHeaderSize + bixor::ByteHuffmanBound(frameSize);
        case Coding::LZ:
            return kBlockHeaderSize + detail::Lz4Bound(frameSize);
        case Coding::RLE:
            return kBlockHeaderSize + detail::PackBitsBound(frameSize);
    }
    return 0;
}

LosslessBlockCodec::LosslessBlockCodec(LzEffort lzEffort) : lzEffort_(lzEffort) {}

LosslessBlockCodec::~LosslessBlockCodec() = default;

std::uint32_t LosslessBlockCodec::Setup(std::int32_t coding, std::uint64_t frameSize) {
    // Cleared before the checks, so a refused call also cancels an earlier successful one: Ready()
    // tests bound_.
    bound_ = 0;
    frameSize_ = 0;
    // Tested at full width, because Coding holds one byte: 257 cast first would become 1 and pass
    // as Huffman.
    if (coding < 1 || coding > 3) {
        platform::DebugOutput(
            platform::FormatBounded(100, L"Frame coder: unknown compression type %d\n", coding));
        return 0;
    }
    const std::uint64_t bound = BlockBound(Coding(coding), frameSize);
    if (bound == 0) {
        platform::DebugOutput(
            platform::FormatBounded(100, L"Frame coder: a frame of %llu bytes is too large\n",
                                    static_cast<unsigned long long>(frameSize)));
        return 0;
    }
    coding_ = Coding(coding);
    frameSize_ = frameSize;
    // The narrowing loses nothing: the run-length bound at kMaxFrameSize is 2,113,929,216 +
    // 16,515,072 + 1 + 9, well under 2^32.
    bound_ = std::uint32_t(bound);
    return bound_;
}

std::uint32_t LosslessBlockCodec::Encode(const std::uint8_t* frame, std::span<std::uint8_t> block) {
    if (!Ready()) return Fail(L"not set up");
    if (frame == nullptr && frameSize_ != 0) return Fail(L"no frame to code");
    if (block.size() < kBlockHeaderSize) return Fail(L"block buffer too small");
    const std::span<const std::uint8_t> source(frame, frameSize_);
    // Bytes past the bound stay untouched even in a larger buffer. Neither cut can go out of
    // range, as the buffer and bound_ both hold at least the header.
    const std::span<std::uint8_t> payload =
        block.first(std::min<std::uint64_t>(block.size(), bound_)).subspan(kBlockHeaderSize);
    std::uint64_t coded = 0;
    switch (coding_) {
        case Coding::Huffman:
            coded = bixor::ByteHuffmanEncode(source, payload);
            break;
        case Coding::LZ:
            // Decoding never needs this state, so a codec that only decodes does not pay for it.
            if (!lz_) lz_ = std::make_unique<detail::Lz4Encoder>(lzEffort_);
            coded = lz_->Encode(source, payload);
            break;
        case Coding::RLE:
            coded = detail::PackBitsEncode(source, payload);
            break;
    }
    // Only an empty frame codes to nothing, and only as run-length coding.
    if (coded == 0 && !(coding_ == Coding::RLE && frameSize_ == 0)) {
        return Fail(L"block buffer too small");
    }
    const auto length = std::uint32_t(kBlockHeaderSize + coded);
    // Written last, so a failed encode leaves the first nine bytes as they were, though payload
    // bytes may have changed.
    platform::ByteWriter head(block.first(kBlockHeaderSize));
    head.U32(length);
    head.U8(std::uint8_t(coding_));
    head.U32(std::uint32_t(frameSize_));
    return length;
}

bool LosslessBlockCodec::Decode(std::span<const std::uint8_t> stored,
                                std::span<std::uint8_t> frame) {
    // frameSize_ is 0 while the codec is not ready, so this refusal zeroes nothing.
    if (!Ready()) return Refuse(frame, L"not set up");
    platform::ByteReader head(stored);
    const std::uint32_t length = head.U32();
    const std::uint8_t coding = head.U8();
    const std::uint32_t frameSize = head.U32();
    if (!head.Ok()) return Refuse(frame, L"block cut inside its header");
    // A length below 9 would make the subspan further down start past its end. Bytes stored after
    // the block are allowed and ignored.
    if (length < kBlockHeaderSize || length > stored.size()) {
        return Refuse(frame, L"block length outside the bytes stored");
    }
    if (coding != std::uint8_t(coding_)) return Refuse(frame, L"block of another coding");
    if (frameSize != frameSize_) return Refuse(frame, L"block of another frame size");
    if (frame.size() < frameSize_) return Refuse(frame, L"frame buffer too small");

    const std::span<const std::uint8_t> payload = stored.first(length).subspan(kBlockHeaderSize);
    const std::span<std::uint8_t> out = frame.first(frameSize_);
    bool decoded = false;
    switch (coding_) {
        case Coding::Huffman:
            decoded = bixor::ByteHuffmanDecode(payload, out);
            break;
        case Coding::LZ:
            decoded = detail::Lz4Decode(payload, out);
            break;
        case Coding::RLE:
            decoded = detail::PackBitsDecode(payload, out);
            break;
    }
    // A coder may have written part of the frame before it failed; Refuse wipes that.
    return decoded || Refuse(frame, L"damaged block");
}

std::uint32_t LosslessBlockCodec::Fail(const wchar_t* reason) const {
    platform::DebugOutput(platform::FormatBounded(200, L"Frame coder: %ls\n", reason));
    return 0;
}

bool LosslessBlockCodec::Refuse(std::span<std::uint8_t> frame, const wchar_t* reason) const {
    // The buffer may be shorter or longer than the frame: only bytes that belong to both are
    // cleared.
    const std::uint64_t zeroed = std::min<std::uint64_t>(frame.size(), frameSize_);
    if (zeroed > 0) std::memset(frame.data(), 0, zeroed);
    return Fail(reason) != 0;
}

}  // namespace kestrix
