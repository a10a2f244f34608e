// A video codec backend with deterministic packets, for tests that need exact record sizes and
// offsets. While it lives, the imaging library's video classes code through it. Frame n (0-based,
// counted per encoder) gives a packet of PacketBytes(n) bytes (at least 8): 'F', n as a
// little-endian u32, the first Y sample, then filler; a key frame opens every GOP. Its decoder
// fills every BGR sample with the stored Y sample, so flat frames come back exactly.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "pixmorph/VideoCodecBackend.h"

namespace video_test {

class FakeVideoCodecBackend : public pixmorph::VideoCodecBackend {
  public:
    static constexpr std::size_t kMinimumPacket = 8;

    FakeVideoCodecBackend() { previous_ = pixmorph::SetVideoCodecBackendForTesting(this); }
    ~FakeVideoCodecBackend() override { pixmorph::SetVideoCodecBackendForTesting(previous_); }
    FakeVideoCodecBackend(const FakeVideoCodecBackend&) = delete;
    FakeVideoCodecBackend& operator=(const FakeVideoCodecBackend&) = delete;

    // Packet size of frame n; 32 bytes unless set.
    std::function<std::size_t(int frame)> packetBytes = [](int) { return std::size_t{32}; };
    std::atomic<int> failEncodeAt{-1};  // the frame whose coding fails
    std::atomic<bool> failDecode{false};
    std::atomic<bool> decodeNeedsMore{false};
    std::atomic<bool> refuseEncoders{false};  // no encoder can be set up
    std::atomic<int> encodersMade{0};
    std::atomic<int> decodersMade{0};

    std::unique_ptr<pixmorph::VideoEncoderEngine> CreateEncoder(
        pixmorph::VideoCodecKind, const pixmorph::VideoStreamSettings& s) override {
        if (refuseEncoders) return nullptr;
        ++encodersMade;
        return std::make_unique<Encoder>(*this, s);
    }
    std::unique_ptr<pixmorph::VideoDecoderEngine> CreateDecoder(
        pixmorph::VideoCodecKind, const pixmorph::VideoStreamSettings& s) override {
        ++decodersMade;
        return std::make_unique<Decoder>(*this, s);
    }

  private:
    class Encoder : public pixmorph::VideoEncoderEngine {
      public:
        Encoder(FakeVideoCodecBackend& owner, const pixmorph::VideoStreamSettings& s)
            : owner_(owner), gop_(std::max(1, s.gopLength)) {}
        bool Encode(const std::uint8_t* y, const std::uint8_t*, const std::uint8_t*,
                    pixmorph::EncodedPacket& packet) override {
            const int n = next_++;
            if (n == owner_.failEncodeAt) return false;
            bytes_.assign(std::max(kMinimumPacket, owner_.packetBytes(n)), 0);
            for (std::size_t i = 6; i < bytes_.size(); ++i)
                bytes_[i] = static_cast<std::uint8_t>(n + i);
            bytes_[0] = 'F';
            const auto index = static_cast<std::uint32_t>(n);
            std::memcpy(&bytes_[1], &index, 4);
            bytes_[5] = y[0];
            packet = {bytes_.data(), bytes_.size(), n % gop_ == 0,
                      static_cast<std::uint16_t>(n % gop_)};
            return true;
        }

      private:
        FakeVideoCodecBackend& owner_;
        const int gop_;
        int next_ = 0;
        std::vector<std::uint8_t> bytes_;
    };

    class Decoder : public pixmorph::VideoDecoderEngine {
      public:
        Decoder(FakeVideoCodecBackend& owner, const pixmorph::VideoStreamSettings& s)
            : owner_(owner), bytes_(std::size_t(s.width) * std::size_t(s.height) * 3) {}
        pixmorph::DecodeStatus Decode(const std::uint8_t* payload, std::size_t length,
                                      std::uint8_t* bgr, std::size_t capacity) override {
            if (owner_.decodeNeedsMore) return pixmorph::DecodeStatus::kNeedMore;
            if (owner_.failDecode || length < 6 || payload[0] != 'F' || capacity < bytes_)
                return pixmorph::DecodeStatus::kFailed;
            std::memset(bgr, payload[5], bytes_);
            return pixmorph::DecodeStatus::kDecoded;
        }
        void Flush() override {}

      private:
        FakeVideoCodecBackend& owner_;
        const std::size_t bytes_;
    };

    pixmorph::VideoCodecBackend* previous_ = nullptr;
};

}  // namespace video_test
