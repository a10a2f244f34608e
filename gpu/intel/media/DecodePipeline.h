// The HEVC decode pipeline: a media session with the decode plugin, the input buffer the
// caller's chunks are appended to, system-memory surfaces in free / used pools and the
// finished pictures in decode order. One decode step per call; a picture is delivered when the
// finished pictures reach the async depth, when work surfaces run out, while the device is
// busy, and, for those still waiting, when the pipeline closes. The stream header is read
// from the first call that brings data, not from an empty buffer.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "gpu/intel/media/BitstreamBuffer.h"
#include "gpu/intel/media/EncodePipeline.h"

namespace gpu::intel {

struct HevcDecodeParams {
    mfxU32 codec = MFX_CODEC_HEVC;
    mfxU32 workMode = 2;  // every finished picture is delivered
    mfxU32 memoryType = 0;
    bool useHardwareLibrary = false;
    bool lowLatency = true;
    bool latencyMeasurement = true;
    mfxU16 asyncDepth = 1;
    mfxU16 width = 0, height = 0;
    mfxU32 outputFourCC = MFX_FOURCC_NV12;
    std::uint32_t rotation = 0;
    PluginParams plugin;
};

class CDecodeFrameCallback {
  public:
    virtual ~CDecodeFrameCallback() = default;
    virtual mfxStatus OnFrameDecoded(std::int32_t width, std::int32_t height, std::uint8_t* luma,
                                     std::uint8_t* chroma) = 0;
};

class CDecodingPipeline {
  public:
    CDecodingPipeline() = default;
    ~CDecodingPipeline() { Close(); }
    CDecodingPipeline(const CDecodingPipeline&) = delete;
    CDecodingPipeline& operator=(const CDecodingPipeline&) = delete;

    mfxStatus Init(const HevcDecodeParams& parameters, CDecodeFrameCallback* callback);
    // Appends the chunk and runs one decode step.
    mfxStatus RunDecoding(std::span<const std::uint8_t> chunk);
    // Delivers the pictures still waiting, then frees everything.
    void Close();

    const BitstreamBuffer& Input() const { return *input_; }
    const mfxVideoParam& DecoderParameters() const { return parameters_; }

  private:
    mfxStatus InitMfxParams();
    mfxStatus AllocFrames();
    mfxStatus StartDecoding();
    mfxStatus SyncOutputSurface(mfxU32 wait);
    void DeliverOutput(mfxFrameSurface1& surface);
    void ReturnUsedSurfaces();
    int TakeFreeSurface();
    mfxStatus Decode(mfxBitstream* bitstream, mfxFrameSurface1** finished, mfxSyncPoint* sync);
    // Takes the picture of a successful decode call into the finished pictures.
    void Finish(mfxFrameSurface1* finished, mfxSyncPoint sync);
    void DeliverWaitingPictures();

    struct Output {
        int surface;
        mfxSyncPoint sync;
    };

    CDecodeFrameCallback* callback_ = nullptr;
    HevcDecodeParams settings_;
    mfxSession session_ = nullptr;
    bool decoderOpen_ = false;
    bool headerReady_ = false;
    LoadedPlugin plugin_;
    std::unique_ptr<SystemAllocator> allocator_;
    mfxVideoParam parameters_{};
    std::unique_ptr<BitstreamBuffer> input_;
    SurfaceArray surfaces_;
    std::vector<int> deliveryLocks_;
    std::deque<int> freeSurfaces_;
    std::vector<int> usedSurfaces_;
    std::deque<Output> outputs_;
    int workSurface_ = -1;
    std::uint32_t pictures_ = 0;
};

}  // namespace gpu::intel
