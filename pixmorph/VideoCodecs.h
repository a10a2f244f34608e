// The imaging library's video codecs: H.264 (CH264Conversion), HEVC (CHEVCEncoder,
// CHEVCDecoder) and MPEG-4 part 2 (CMPEG4Conversion). An encoder takes planar YUV 4:2:0 (or the
// Y plane alone for mono) and writes one record per frame, at once: the 8-byte header {u32 size
// = payload + 8, u16 key field, u16 GOP offset} and the payload. Every GOP opens with a
// self-contained key frame carrying its parameter sets, exactly every GOP-length frames. A
// decoder takes such a record from its first byte and writes packed BGR24 rows.
//
// Every buffer comes with its capacity: an encoder fails, writing nothing, when the record and
// the 8-byte time stamp that the caller puts behind it would not fit; a decoder fails, writing
// nothing, when the record's size field exceeds the bytes given or the picture exceeds the
// pixel capacity.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixmorph/GPUProcessManager.h"
#include "pixmorph/VideoEncoderCallback.h"
#include "pixmorph/detail/VideoCodecCore.h"

// The planes an encoder is given: 0 and 1 the Y plane only (U and V null), 2 YUV 4:2:0.
using VideoEndoerSorceFormat = int;
inline constexpr VideoEndoerSorceFormat kVideoSourceMono = 0;
inline constexpr VideoEndoerSorceFormat kVideoSourceMonoInMemory = 1;
inline constexpr VideoEndoerSorceFormat kVideoSourceYUV420 = 2;

namespace pixmorph::detail {

bool StartEncoder(VideoEncoderCore& encoder, int width, int height,
                  VideoEndoerSorceFormat sourceFormat, int gopLength, int bitRate);

// What CH264Conversion and CMPEG4Conversion share: one object codes or decodes, chosen by the
// encode flag of Initialize and UnInitialize.
template <VideoCodecKind kKind>
class VideoConversion {
  public:
    // The asynchronous encoder delivers every queued frame first: call it without holding a
    // lock that the callback takes.
    bool UnInitialize(bool encode) {
        if (encode) {
            encoder_.UnInitialize();
        } else {
            decoder_.UnInitialize();
        }
        return true;
    }
    bool DecodeImage(int frameNumber, const std::uint8_t* record, std::uint8_t* pixels,
                     std::size_t recordBytes, std::size_t pixelCapacity) {
        return decoder_.Decode(frameNumber, record, recordBytes, pixels, pixelCapacity) ==
               DecodeStatus::kDecoded;
    }
    int GetLastDecodeFrameIndex() const { return decoder_.LastDecodedFrame(); }
    void ReleaseDecodeResource() { decoder_.Release(); }

  protected:
    // Source formats 0 and 1 are the Y plane alone, 2 is 4:2:0; anything else is refused.
    bool Start(bool encode, int width, int height, VideoEndoerSorceFormat sourceFormat,
               int gopLength, int bitRate) {
        if (!encode) return decoder_.Initialize(width, height);
        return StartEncoder(encoder_, width, height, sourceFormat, gopLength, bitRate);
    }

    VideoEncoderCore encoder_{kKind};
    VideoDecoderCore decoder_{kKind};
};

}  // namespace pixmorph::detail

class CH264Conversion : public pixmorph::detail::VideoConversion<pixmorph::VideoCodecKind::kH264> {
  public:
    // A GPU type whose device the device manager reports as an H.264 encoder makes the
    // encoder asynchronous (`synchronous` false): EncodeImage is then called with a null record
    // and every record reaches `callback` later, on the encoder's thread, in submission order.
    // Otherwise `synchronous` becomes true. Holds across UnInitialize and Initialize.
    bool SetHDAccelEncoder(GPU_DEVICE_TYPE type, bool& synchronous, int deviceIndex,
                           CVideoEncoderCallback* callback);
    // Sets up the encoder (encode true) or the decoder; `bits` and the last two values are
    // not used: the planes are 8-bit.
    bool Initialize(bool encode, int width, int height, VideoEndoerSorceFormat sourceFormat,
                    int gopLength, int bitRate, int /*bits*/, int /*reserved1*/,
                    int /*reserved2*/) {
        return Start(encode, width, height, sourceFormat, gopLength, bitRate);
    }
    // > 0: the record's size (or 1 when queued for the asynchronous encoder); 0: no key frame
    // yet; < 0: failure.
    int EncodeImage(std::uint8_t* record, const std::uint8_t* y, const std::uint8_t* u,
                    const std::uint8_t* v, std::size_t recordCapacity);
};

class CHEVCEncoder {
  public:
    // As CH264Conversion's, for devices that the device manager reports as HEVC encoders.
    bool SetHDAccelEncoder(GPU_DEVICE_TYPE type, bool& synchronous, int deviceIndex,
                           CVideoEncoderCallback* callback);
    bool Initialize(int width, int height, VideoEndoerSorceFormat sourceFormat, int gopLength,
                    int bitRate, int bits, int reserved);
    bool UnInitialize();
    // True when the record was written (or queued for the asynchronous encoder).
    bool EncodeImage(std::uint8_t* record, const std::uint8_t* y, const std::uint8_t* u,
                     const std::uint8_t* v, std::size_t recordCapacity);

  private:
    pixmorph::detail::VideoEncoderCore encoder_{pixmorph::VideoCodecKind::kHevc};
};

class CHEVCDecoder {
  public:
    bool Initialize(int width, int height, int realBitDepth, int reserved);
    bool UnInitialize();
    // > 0 decoded, 0 failure, < 0 the decoder needs more frames.
    int DecodeImage(int frameNumber, const std::uint8_t* record, std::uint8_t* pixels,
                    std::size_t recordBytes, std::size_t pixelCapacity);
    int GetLastDecodeFrameIndex() const { return decoder_.LastDecodedFrame(); }
    void ReleaseDecodeResource() { decoder_.Release(); }

  private:
    pixmorph::detail::VideoDecoderCore decoder_{pixmorph::VideoCodecKind::kHevc};
};

// Always synchronous. MPEG-4 part 2 has no 4:0:0: mono frames are coded with neutral chroma.
class CMPEG4Conversion
    : public pixmorph::detail::VideoConversion<pixmorph::VideoCodecKind::kMpeg4> {
  public:
    bool Initialize(bool encode, int width, int height, VideoEndoerSorceFormat sourceFormat,
                    int gopLength, int bitRate, int /*bits*/, int /*reserved*/) {
        return Start(encode, width, height, sourceFormat, gopLength, bitRate);
    }
    bool EncodeImage(std::uint8_t* record, const std::uint8_t* y, const std::uint8_t* u,
                     const std::uint8_t* v, std::size_t recordCapacity);
};
