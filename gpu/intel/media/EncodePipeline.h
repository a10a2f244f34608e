// The HEVC encode pipeline: a media session with the encoder plugin, system-memory surfaces, a
// video pre-processor stage when the caller's size is not the surfaces' size, and a pool of
// output tasks whose finished bitstreams go to a notifier. With one task a picture is
// delivered when the next one needs the task, and the last ones when the pipeline closes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/intel/media/MediaHandle.h"
#include "gpu/intel/media/MediaSdk.h"
#include "gpu/intel/media/SystemAllocator.h"

namespace gpu::intel {

struct PluginParams {
    mfxU32 loadType = 0;
    mfxPluginUID uid{};
};

struct HevcEncodeParams {
    mfxU16 targetUsage = MFX_TARGETUSAGE_BALANCED;
    mfxU32 codec = MFX_CODEC_HEVC;
    mfxU32 colourFormat = MFX_FOURCC_NV12;
    mfxU16 picStruct = MFX_PICSTRUCT_PROGRESSIVE;
    mfxU16 sourceWidth = 0;
    mfxU16 sourceHeight = 0;
    mfxU16 gopLength = 30;
    mfxU16 referenceDistance = 1;
    double frameRate = 30.0;
    mfxU16 targetKbps = 6000;
    mfxU16 jpegQuality = 75;
    mfxU16 destinationWidth = 0;
    mfxU16 destinationHeight = 0;
    mfxU32 memoryType = 0;  // system memory
    bool useHardwareLibrary = true;
    PluginParams plugin;
    std::vector<INotifier*> notifiers;
    mfxU16 asyncDepth = 1;
    mfxU16 rateControl = MFX_RATECONTROL_CBR;
    mfxU16 lookAheadDepth = 0;
    mfxU16 maxSliceSize = 0;
    mfxU16 qpI = 1, qpP = 1, qpB = 1;
    mfxU16 slices = 0;
    bool regionEncode = false;
};

struct EncodeTask {
    mfxBitstream bitstream{};
    std::vector<mfxU8> buffer;
    mfxSyncPoint sync = nullptr;
    std::vector<mfxSyncPoint> dependencies;  // VPP sync points the picture waits for
    INotifier* notifier = nullptr;
    void Reset();
};

class CEncTaskPool {
  public:
    mfxStatus Init(mfxSession session, INotifier* notifier, mfxU32 poolSize, mfxU32 bufferSize);
    // The first task from the oldest on that holds no picture; -9 when every one does.
    mfxStatus GetFreeTask(EncodeTask** task);
    // Waits for the oldest task, delivers its picture and frees it.
    mfxStatus SynchronizeFirstTask();
    void Close();
    bool IsOpen() const { return !tasks_.empty(); }

  private:
    mfxSession session_ = nullptr;
    std::vector<EncodeTask> tasks_;
    std::size_t start_ = 0;
};

// Lends the caller's fill callback one surface per picture.
class CYUV4220Reader {
  public:
    CYUV4220Reader(std::int32_t width, std::int32_t height, UserValue value1, UserValue value2,
                   UserValue value3, UserValue context, IntelFrameFillCallback fill)
        : width_(width),
          height_(height),
          value1_(value1),
          value2_(value2),
          value3_(value3),
          context_(context),
          fill_(fill) {}
    void LoadNextFrame(mfxFrameSurface1& surface) const;

  private:
    std::int32_t width_, height_;
    UserValue value1_, value2_, value3_, context_;
    IntelFrameFillCallback fill_;
};

class CEncodingPipeline {
  public:
    CEncodingPipeline() = default;
    ~CEncodingPipeline() { Close(); }
    CEncodingPipeline(const CEncodingPipeline&) = delete;
    CEncodingPipeline& operator=(const CEncodingPipeline&) = delete;

    // `probe` opens everything but the task pool, for the support test.
    mfxStatus Init(const HevcEncodeParams& parameters, bool probe);
    mfxStatus Run(const CYUV4220Reader& reader);
    // Drains the encoder (every picture still in it is delivered), then frees everything.
    void Close();

    bool HasVpp() const { return vpp_; }
    const mfxVideoParam& EncoderParameters() const { return encoderParameters_; }

  private:
    void InitMfxEncParams(const HevcEncodeParams& parameters);
    void InitMfxVppParams(const HevcEncodeParams& parameters);
    mfxStatus ResetMFXComponents(bool probe);
    mfxStatus AllocFrames();
    void DeleteFrames();
    mfxStatus AllocateSufficientBuffer(mfxBitstream& bitstream, std::vector<mfxU8>& buffer);
    mfxStatus GetFreeTask(EncodeTask** task);
    mfxStatus EncodeInto(EncodeTask& task, mfxFrameSurface1* surface);

    INotifier* notifier_ = nullptr;
    CEncTaskPool pool_;
    mfxSession session_ = nullptr;
    bool encoderOpen_ = false;
    bool vpp_ = false;
    mfxU16 asyncDepth_ = 1;
    mfxVideoParam encoderParameters_{};
    mfxVideoParam vppParameters_{};
    std::unique_ptr<SystemAllocator> allocator_;
    SurfaceArray encoderSurfaces_;
    SurfaceArray vppSurfaces_;
    LoadedPlugin plugin_;
    std::vector<mfxExtBuffer*> encoderExtensions_;
    std::vector<mfxExtBuffer*> vppExtensions_;
    mfxU32 doNotUseList_[4] = {MFX_EXTBUFF_VPP_DENOISE, MFX_EXTBUFF_VPP_SCENE_ANALYSIS,
                               MFX_EXTBUFF_VPP_DETAIL, MFX_EXTBUFF_VPP_PROCAMP};
    mfxExtVPPDoNotUse doNotUse_{};
    mfxExtCodingOption2 codingOption2_{};
    mfxExtHEVCParam hevcParameters_{};
};

}  // namespace gpu::intel
