// CIntelMediaJpegDecoder: one baseline JPEG picture in the caller's memory per call, decoded by
// the media session's JPEG decoder into a system-memory surface and handed to the caller's
// callback with the layout code of its FourCC. The stream header of the first picture fixes
// size and format for the decoder's life.
#pragma once

#include <cstdint>
#include <span>

#include "gpu/intel/media/MediaHandle.h"
#include "gpu/intel/media/MediaSdk.h"
#include "gpu/intel/media/SystemAllocator.h"

namespace gpu::intel {

// The picture structure an "AVI1" APP0 segment gives a JPEG picture: 0 for undetermined,
// MFX_PICSTRUCT_PROGRESSIVE, _FIELD_TFF or _FIELD_BFF; empty when the bytes hold no
// start-of-image marker. Every read stays inside `picture`.
std::optional<mfxU16> ParseAviPicStruct(std::span<const std::uint8_t> picture);

struct JpegDecodeParams {
    mfxU32 codec = MFX_CODEC_JPEG;
    mfxU32 memoryType = 0;  // system memory
    bool useHardwareLibrary = true;
    bool lowLatency = true;
    std::uint32_t rotation = 0;
};

class CIntelMediaJpegDecoder final : public MediaHandle {
  public:
    CIntelMediaJpegDecoder() : MediaHandle(HandleKind::JpegDecoder) {}
    ~CIntelMediaJpegDecoder() override { Close(); }

    // Opens the session and the decoder once; the initialised flag.
    bool InitWithCallback(bool forceSoftware, IntelJpegFrameCallback callback, UserValue context);
    // Decodes one picture of `byteCount` bytes; false for any failure.
    bool DecodePicture(std::int32_t byteCount, const std::uint8_t* data);
    void Close();

  private:
    mfxStatus Init(const JpegDecodeParams& parameters);
    mfxStatus CreateAllocator();
    mfxStatus InitMfxParams(const JpegDecodeParams& parameters);
    bool AllocFrames();
    bool ParseHeader(std::span<const std::uint8_t> picture);
    // One DecodeFrameAsync and its sync; 1 when a picture was delivered, 0 when the decoder
    // gave none, a negative status when it failed.
    int DecodeAndDeliver(mfxBitstream* bitstream);
    void DeliverPicture(const mfxFrameSurface1& surface);

    mfxBitstream bitstream_{};
    mfxSession session_ = nullptr;
    bool decoderOpen_ = false;
    mfxVideoParam parameters_{};
    SystemAllocator allocator_;
    SurfaceArray surfaces_;
    bool initialised_ = false;
    bool headerParsed_ = false;
    bool forceSoftware_ = false;
    std::uint32_t rotation_ = 0;
    std::uint32_t pictures_ = 0;
    IntelJpegFrameCallback callback_ = nullptr;
    UserValue context_ = 0;
};

}  // namespace gpu::intel
