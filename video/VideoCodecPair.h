// The imaging library's encoder and decoder of one codec behind one interface, so that the
// video sequencers drive H.264 (two CH264Conversion objects), HEVC (CHEVCEncoder and
// CHEVCDecoder) and MPEG-4 (two CMPEG4Conversion objects) the same way. Each codec is called
// with the arguments its classes pass; the results are brought to one convention.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pixmorph/GPUProcessManager.h"
#include "pixmorph/VideoCodecs.h"
#include "video/VideoSequencerTraits.h"

// What the encoder is set up with at the first raw frame.
struct VideoEncoderSetup {
    int width = 0;
    int height = 0;
    VideoEndoerSorceFormat source = kVideoSourceYUV420;
    int gopLength = 0;
    int bitRate = 0;
    int bits = 8;
};

class VideoCodecPair {
  public:
    virtual ~VideoCodecPair() = default;

    // Binds the encoder to a (mapped) GPU device; `synchronous` tells whether records come
    // back from Encode or later through `callback`. A codec without hardware encoding stays
    // synchronous.
    virtual void BindEncoder(GPU_DEVICE_TYPE type, bool& synchronous, int deviceIndex,
                             CVideoEncoderCallback* callback) = 0;
    // UnInitialize, then Initialize; false when the encoder cannot be set up.
    virtual bool StartEncoder(const VideoEncoderSetup& setup) = 0;
    // Drains an asynchronous encoder; call it without a lock its callback takes.
    virtual void StopEncoder() = 0;
    // > 0 encoded (or queued when `record` is null); 0 no key frame yet; < 0 failure.
    virtual int Encode(std::uint8_t* record, const std::uint8_t* y, const std::uint8_t* u,
                       const std::uint8_t* v, std::size_t recordCapacity) = 0;

    virtual void StartDecoder(int width, int height, bool monoSource, int realBitDepth) = 0;
    virtual void StopDecoder() = 0;
    // > 0 decoded, 0 failure, < 0 the decoder needs more frames.
    virtual int Decode(int frame, const std::uint8_t* record, std::uint8_t* pixels,
                       std::size_t recordBytes, std::size_t pixelCapacity) = 0;
    virtual int LastDecodedFrame() const = 0;
    virtual void RestartDecoder() = 0;
};

std::unique_ptr<VideoCodecPair> MakeVideoCodecPair(VideoCodec codec);
