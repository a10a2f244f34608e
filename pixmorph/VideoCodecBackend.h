// What codes the frames of the imaging library's video classes. The classes frame the records,
// check capacities and run the hardware-encoder thread; an engine of the active backend turns
// planes into one packet and one packet back into pixels. The default backend is libavcodec;
// tests install another one that makes deterministic packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pixmorph {

enum class VideoCodecKind { kH264, kHevc, kMpeg4 };

struct VideoStreamSettings {
    int width = 0;
    int height = 0;
    bool mono = false;  // the Y plane only (U and V are null)
    int gopLength = 1;  // a key frame opens every gopLength-th frame, starting with the first
    int bitRate = 0;
};

// One packet: the bytes stay the engine's until its next call.
struct EncodedPacket {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    bool key = false;
    std::uint16_t gopOffset = 0;  // frames since the key frame that opens the packet's GOP
};

class VideoEncoderEngine {
  public:
    virtual ~VideoEncoderEngine() = default;
    // Codes the next frame (planes of width x height and, unless mono, two of width/2 x
    // height/2) into exactly one packet; false on failure.
    virtual bool Encode(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                        EncodedPacket& packet) = 0;
};

enum class DecodeStatus { kDecoded, kNeedMore, kFailed };

class VideoDecoderEngine {
  public:
    virtual ~VideoDecoderEngine() = default;
    // Decodes one packet into packed BGR24 rows (width x height x 3 bytes, which `capacity`
    // must hold). kFailed for damaged data or a picture of another size; nothing beyond
    // width x height x 3 is ever written.
    virtual DecodeStatus Decode(const std::uint8_t* payload, std::size_t length, std::uint8_t* bgr,
                                std::size_t capacity) = 0;
    // Forgets every picture seen, so that decoding can start again at a key frame.
    virtual void Flush() = 0;
};

class VideoCodecBackend {
  public:
    virtual ~VideoCodecBackend() = default;
    // Null when the stream cannot be set up.
    virtual std::unique_ptr<VideoEncoderEngine> CreateEncoder(VideoCodecKind kind,
                                                              const VideoStreamSettings& s) = 0;
    virtual std::unique_ptr<VideoDecoderEngine> CreateDecoder(VideoCodecKind kind,
                                                              const VideoStreamSettings& s) = 0;
};

// The backend engines are created from: the installed one, else libavcodec.
VideoCodecBackend& ActiveVideoCodecBackend();

// Test hook: engines created from now on come from `backend` (null: libavcodec again).
// Returns the previous one.
VideoCodecBackend* SetVideoCodecBackendForTesting(VideoCodecBackend* backend);

}  // namespace pixmorph
