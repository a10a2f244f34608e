/*
 * Adapts the library's codec classes to the VideoCodecPair interface, each pair owning one encoder
 * and one decoder object. H.264 and MPEG-4 share their decoding and teardown code through a
 * template, while HEVC forwards to two classes of its own. The differences lie in the argument
 * order of Initialize and in what the encode and decode calls return. The pairs take no lock and
 * keep no state beyond the two codec objects.
 */
#include "video/VideoCodecPair.h"

namespace {

// H.264 and MPEG-4: one conversion class for either direction.
template <class Conversion>
class ConversionPair : public VideoCodecPair {
  public:
    // One class plays both roles, so the flag names the role to tear down, true for encoding and
    // false for decoding, just as the first argument of Initialize does.
    void StopEncoder() override { encoder_.UnInitialize(true); }
    void StopDecoder() override { decoder_.UnInitialize(false); }
    int Decode(int frame, const std::uint8_t* record, std::uint8_t* pixels, std::size_t recordBytes,
               std::size_t pixelCapacity) override {
        // Any non-zero result becomes 1, so with these two codecs a caller never gets the negative
        // answer that asks for more frames.
        return decoder_.DecodeImage(frame, record, pixels, recordBytes, pixelCapacity) ? 1 : 0;
    }
    int LastDecodedFrame() const override { return decoder_.GetLastDecodeFrameIndex(); }
    void RestartDecoder() override { decoder_.ReleaseDecodeResource(); }

  protected:
    Conversion encoder_;
    Conversion decoder_;
};

class H264Pair final : public ConversionPair<CH264Conversion> {
  public:
    void BindEncoder(GPU_DEVICE_TYPE type, bool& synchronous, int deviceIndex,
                     CVideoEncoderCallback* callback) override {
        encoder_.SetHDAccelEncoder(type, synchronous, deviceIndex, callback);
    }
    bool StartEncoder(const VideoEncoderSetup& s) override {
        encoder_.UnInitialize(true);
        return encoder_.Initialize(true, s.width, s.height, s.source, s.gopLength, s.bitRate,
                                   s.bits, 0, 0);
    }
    int Encode(std::uint8_t* record, const std::uint8_t* y, const std::uint8_t* u,
               const std::uint8_t* v, std::size_t recordCapacity) override {
        // The result is passed on as it is, so this is the pair that can answer 0 for "no key
        // frame yet".
        return encoder_.EncodeImage(record, y, u, v, recordCapacity);
    }
    void StartDecoder(int width, int height, bool monoSource, int realBitDepth) override {
        // The real bit depth takes the place where the encoder passes its bits; the places of GOP
        // length and bit rate get 0.
        decoder_.Initialize(false, width, height,
                            monoSource ? kVideoSourceMono : kVideoSourceYUV420, 0, 0, realBitDepth,
                            0, 0);
    }
};

class Mpeg4Pair final : public ConversionPair<CMPEG4Conversion> {
  public:
    void BindEncoder(GPU_DEVICE_TYPE, bool& synchronous, int, CVideoEncoderCallback*) override {
        // Overrides whatever the caller had in the flag, since device and callback are ignored and
        // records come straight back from Encode.
        synchronous = true;
    }
    bool StartEncoder(const VideoEncoderSetup& s) override {
        encoder_.UnInitialize(true);
        return encoder_.Initialize(true, s.width, s.height, s.source, s.gopLength, s.bitRate,
                                   s.bits, 0);
    }
    int Encode(std::uint8_t* record, const std::uint8_t* y, const std::uint8_t* u,
               const std::uint8_t* v, std::size_t recordCapacity) override {
        // Failure has to become -1: a plain 0 would be read as "no key frame yet" and not as an
        // error.
        return encoder_.EncodeImage(record, y, u, v, recordCapacity) ? 1 : -1;
    }
    // The real bit depth goes where an encoder takes its GOP length, for mono sequences too.
    void StartDecoder(int width, int height, bool, int realBitDepth) override {
        decoder_.Initialize(false, width, height, kVideoSourceYUV420, realBitDepth, 0, 8, 0);
    }
};

// Encoder and decoder are separate classes here, so Initialize and UnInitialize take no direction
// flag and the shared template does not fit.
class HevcPair final : public VideoCodecPair {
  public:
    void BindEncoder(GPU_DEVICE_TYPE type, bool& synchronous, int deviceIndex,
                     CVideoEncoderCallback* callback) override {
        encoder_.SetHDAccelEncoder(type, synchronous, deviceIndex, callback);
    }
    bool StartEncoder(const VideoEncoderSetup& s) override {
        encoder_.UnInitialize();
        return encoder_.Initialize(s.width, s.height, s.source, s.gopLength, s.bitRate, s.bits, 0);
    }
    void StopEncoder() override { encoder_.UnInitialize(); }
    int Encode(std::uint8_t* record, const std::uint8_t* y, const std::uint8_t* u,
               const std::uint8_t* v, std::size_t recordCapacity) override {
        return encoder_.EncodeImage(record, y, u, v, recordCapacity) ? 1 : -1;
    }
    void StartDecoder(int width, int height, bool, int realBitDepth) override {
        decoder_.Initialize(width, height, realBitDepth, 0);
    }
    void StopDecoder() override { decoder_.UnInitialize(); }
    int Decode(int frame, const std::uint8_t* record, std::uint8_t* pixels, std::size_t recordBytes,
               std::size_t pixelCapacity) override {
        // Passed on unchanged, so a negative result, which asks for more frames, can reach the
        // caller from this pair.
        return decoder_.DecodeImage(frame, record, pixels, recordBytes, pixelCapacity);
    }
    int LastDecodedFrame() const override { return decoder_.GetLastDecodeFrameIndex(); }
    void RestartDecoder() override { decoder_.ReleaseDecodeResource(); }

  private:
    CHEVCEncoder encoder_;
    CHEVCDecoder decoder_;
};

}  // namespace

// Both H.264 codecs leave the switch and share the last return, as would a value outside the
// enumeration, so the result is never null. Without a default label, a compiler can warn about a
// codec added later.
std::unique_ptr<VideoCodecPair> MakeVideoCodecPair(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::Hevc:
            return std::make_unique<HevcPair>();
        case VideoCodec::Mpeg4:
            return std::make_unique<Mpeg4Pair>();
        case VideoCodec::H264:
        case VideoCodec::H264Loop:
            break;
    }
    return std::make_unique<H264Pair>();
}
