/*
 * Encodes caller-filled NV12 surfaces and passes each finished bitstream to a notifier. Init opens
 * the session, derives encoder and pre-processor parameters, then allocates surfaces and the task
 * pool. Run takes a free task, has the reader fill a surface, scales it if the sizes differ and
 * submits it. The task's sync point marks it as busy until SynchronizeFirstTask has delivered it,
 * oldest first. Close feeds null surfaces to flush the encoder, and must do so while session, pool
 * and notifier still exist.
 */
#include "gpu/intel/media/EncodePipeline.h"

#include <cmath>
#include <new>

namespace gpu::intel {

namespace {

constexpr mfxVersion kEncodeApiVersion = ApiVersion(1, 0);

#define CHECK_ENCODE(expression) TSL_MEDIA_CHECK(expression, kEncodePipelineSource)

// Clears the structure and stamps the id and size by which the SDK recognises an extension buffer.
// Fields must be set after this call, since it wipes earlier values.
template <typename Extension>
void PrepareExtension(Extension& extension, mfxU32 id) {
    extension = Extension{};
    extension.Header.BufferId = id;
    extension.Header.BufferSz = sizeof(Extension);
}

void ConvertFrameRate(double rate, mfxU32* numerator, mfxU32* denominator) {
    const double whole = std::floor(rate);
    if (rate == whole) {
        *numerator = static_cast<mfxU32>(whole);
        *denominator = 1;
    } else {
        *numerator = static_cast<mfxU32>(std::lround(rate * 1000));
        *denominator = 1000;
    }
}

// Anything not progressive needs a multiple of 32, so that each field is itself a multiple of 16
// high: 720 stays 720 when progressive and becomes 736 otherwise.
mfxU16 AlignedHeight(mfxU16 height, mfxU16 picStruct) {
    return static_cast<mfxU16>(AlignUp(height, picStruct == MFX_PICSTRUCT_PROGRESSIVE ? 16 : 32));
}

}  // namespace

// A null sync is what marks a task as free. Buffer and MaxLength stay, so a buffer that was
// enlarged once is reused at its larger size.
void EncodeTask::Reset() {
    sync = nullptr;
    bitstream.DataLength = 0;
    bitstream.DataOffset = 0;
    dependencies.clear();
}

mfxStatus CEncTaskPool::Init(mfxSession session, INotifier* notifier, mfxU32 poolSize,
                             mfxU32 bufferSize) {
    // Checked before Close, so a refused call leaves an existing pool as it was.
    if (poolSize == 0 || bufferSize == 0) return MFX_ERR_UNDEFINED_BEHAVIOR;
    Close();
    session_ = session;
    tasks_.resize(poolSize);
    // Each bitstream points into its own task's buffer, and GetFreeTask hands out pointers into
    // tasks_. The vector must therefore keep its size while the pool is in use.
    for (EncodeTask& task : tasks_) {
        task.buffer.assign(bufferSize, 0);
        task.bitstream.Data = task.buffer.data();
        task.bitstream.MaxLength = bufferSize;
        task.notifier = notifier;
    }
    return MFX_ERR_NONE;
}

mfxStatus CEncTaskPool::GetFreeTask(EncodeTask** task) {
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        // Starts at the oldest task and wraps round: with three tasks and start_ at 2 the order is
        // 2, 0, 1. Tasks are thus filled in ring order, which lets SynchronizeFirstTask deliver
        // pictures in the order they were submitted.
        EncodeTask& candidate = tasks_[(start_ + i) % tasks_.size()];
        if (candidate.sync == nullptr) {
            *task = &candidate;
            return MFX_ERR_NONE;
        }
    }
    return MFX_ERR_NOT_FOUND;
}

mfxStatus CEncTaskPool::SynchronizeFirstTask() {
    if (tasks_.empty()) return MFX_ERR_NOT_INITIALIZED;
    EncodeTask& task = tasks_[start_];
    if (task.sync == nullptr) return MFX_ERR_NOT_FOUND;
    const mfxStatus status = MFXVideoCORE_SyncOperation(session_, task.sync, kEncodeWait);
    if (status == MFX_ERR_NONE) {
        // The notifier runs before Reset clears the length, and the buffer is reused afterwards,
        // so it must take the data during the call.
        task.notifier->OnBitstreamReady(task.bitstream);
        task.Reset();
        // Moves on to the next busy task. If there is none, the full round ends at the task it
        // started from, which is now free.
        for (std::size_t i = 0; i < tasks_.size(); ++i) {
            start_ = (start_ + 1) % tasks_.size();
            if (tasks_[start_].sync != nullptr) break;
        }
        return MFX_ERR_NONE;
    }
    // An aborted encode may stem from the pre-processing it depended on. Its sync points are
    // polled without waiting, and the first one that did not succeed supplies the status; if all
    // did, the abort itself is returned. Either way the task stays busy and start_ does not move.
    if (status == MFX_ERR_ABORTED && !task.dependencies.empty()) {
        while (!task.dependencies.empty()) {
            const mfxStatus dependency =
                MFXVideoCORE_SyncOperation(session_, task.dependencies.front(), 0);
            if (dependency != MFX_ERR_NONE) return dependency;
            task.dependencies.erase(task.dependencies.begin());
        }
    }
    return status;
}

// Drops tasks without waiting for them or delivering them; whoever needs their pictures must
// synchronise first.
void CEncTaskPool::Close() {
    tasks_.clear();
    start_ = 0;
    session_ = nullptr;
}

void CYUV4220Reader::LoadNextFrame(mfxFrameSurface1& surface) const {
    // Without a callback the surface keeps whatever it held, and that is what gets encoded.
    if (fill_ == nullptr) return;
    fill_(context_, width_, height_, width_, height_, value1_, value2_, value3_, surface.Data.Y,
          surface.Data.UV);
}

mfxStatus CEncodingPipeline::Init(const HevcEncodeParams& parameters, bool probe) {
    Close();
    // Comes after Close, which clears notifier_. Only the first notifier in the list is used, and
    // a probe takes none.
    if (!probe && !parameters.notifiers.empty()) notifier_ = parameters.notifiers.front();
    const mfxStatus opened =
        parameters.useHardwareLibrary
            ? OpenSession({parameters.memoryType == 2 ? 0x304 : kImplHardwareAny, kImplHardware},
                          kEncodeApiVersion, false, &session_)
            : OpenSession({kImplSoftware}, kEncodeApiVersion, false, &session_);
    CHECK_ENCODE(opened);
    CHECK_ENCODE(plugin_.Load(session_, parameters.plugin.uid));
    if (parameters.memoryType != 0) return MFX_ERR_UNSUPPORTED;
    allocator_ = std::make_unique<SystemAllocator>();
    CHECK_ENCODE(MFXVideoCORE_SetFrameAllocator(session_, allocator_->Table()));
    asyncDepth_ = parameters.asyncDepth;
    InitMfxEncParams(parameters);
    InitMfxVppParams(parameters);
    // Reads the formats InitMfxVppParams has just set and must be decided before
    // ResetMFXComponents, which allocates and opens the pre-processor by this flag. A source equal
    // in size to the destination goes straight to the encoder.
    vpp_ = parameters.sourceWidth != parameters.destinationWidth ||
           parameters.sourceHeight != parameters.destinationHeight ||
           vppParameters_.vpp.In.FourCC != vppParameters_.vpp.Out.FourCC;
    return ResetMFXComponents(probe);
}

void CEncodingPipeline::InitMfxEncParams(const HevcEncodeParams& parameters) {
    encoderParameters_ = mfxVideoParam{};
    mfxInfoMFX& mfx = encoderParameters_.mfx;
    mfx.CodecId = parameters.codec;
    mfx.TargetUsage = parameters.targetUsage;
    mfx.TargetKbps = parameters.targetKbps;
    mfx.RateControlMethod = parameters.rateControl;
    mfx.GopPicSize = parameters.gopLength;
    mfx.GopRefDist = parameters.referenceDistance;
    mfx.NumSlice = parameters.slices;
    ConvertFrameRate(parameters.frameRate, &mfx.FrameInfo.FrameRateExtN,
                     &mfx.FrameInfo.FrameRateExtD);
    mfx.EncodedOrder = 0;
    encoderParameters_.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    mfx.FrameInfo.FourCC = MFX_FOURCC_NV12;
    mfx.FrameInfo.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    mfx.FrameInfo.PicStruct = parameters.picStruct;
    // Surface sizes are aligned while the crop keeps the real picture: 1920x1080 progressive gives
    // a 1920x1088 surface with a 1080 crop height.
    mfx.FrameInfo.Width = static_cast<mfxU16>(AlignUp(parameters.destinationWidth, 16));
    mfx.FrameInfo.Height = AlignedHeight(parameters.destinationHeight, parameters.picStruct);
    mfx.FrameInfo.CropW = parameters.destinationWidth;
    mfx.FrameInfo.CropH = parameters.destinationHeight;
    encoderParameters_.AsyncDepth = parameters.asyncDepth;
    encoderExtensions_.clear();
    if (parameters.lookAheadDepth != 0 || parameters.maxSliceSize != 0) {
        PrepareExtension(codingOption2_, MFX_EXTBUFF_CODING_OPTION2);
        codingOption2_.LookAheadDepth = parameters.lookAheadDepth;
        codingOption2_.MaxSliceSize = parameters.maxSliceSize;
        encoderExtensions_.push_back(&codingOption2_.Header);
    }
    // Here the aligned surface is larger than the picture, so the true size is passed separately.
    // A height of 1080 leaves 8 when divided by 16 and takes this branch; 720 leaves 0 and does
    // not.
    if (parameters.codec == MFX_CODEC_HEVC &&
        (mfx.FrameInfo.CropW % 16 == 8 || mfx.FrameInfo.CropH % 16 == 8)) {
        PrepareExtension(hevcParameters_, MFX_EXTBUFF_HEVC_PARAM);
        hevcParameters_.PicWidthInLumaSamples = mfx.FrameInfo.CropW;
        hevcParameters_.PicHeightInLumaSamples = mfx.FrameInfo.CropH;
        encoderExtensions_.push_back(&hevcParameters_.Header);
    }
    // Taken only after the last push_back, which could have moved the array. The array and the
    // buffers it points to are members because the SDK reads them through encoderParameters_ in
    // later calls.
    encoderParameters_.ExtParam = encoderExtensions_.empty() ? nullptr : encoderExtensions_.data();
    encoderParameters_.NumExtParam = static_cast<mfxU16>(encoderExtensions_.size());
}

void CEncodingPipeline::InitMfxVppParams(const HevcEncodeParams& parameters) {
    vppParameters_ = mfxVideoParam{};
    mfxFrameInfo& in = vppParameters_.vpp.In;
    in.FourCC = MFX_FOURCC_NV12;
    in.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    in.PicStruct = parameters.picStruct;
    ConvertFrameRate(parameters.frameRate, &in.FrameRateExtN, &in.FrameRateExtD);
    in.Width = static_cast<mfxU16>(AlignUp(parameters.sourceWidth, 16));
    in.Height = AlignedHeight(parameters.sourceHeight, parameters.picStruct);
    in.CropW = parameters.sourceWidth;
    in.CropH = parameters.sourceHeight;
    mfxFrameInfo& out = vppParameters_.vpp.Out;
    // Format, frame rate and picture structure carry over, so the stage changes nothing but the
    // size.
    out = in;
    out.Width = static_cast<mfxU16>(AlignUp(parameters.destinationWidth, 16));
    out.Height = AlignedHeight(parameters.destinationHeight, parameters.picStruct);
    out.CropW = parameters.destinationWidth;
    out.CropH = parameters.destinationHeight;
    vppParameters_.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    PrepareExtension(doNotUse_, MFX_EXTBUFF_VPP_DONOTUSE);
    // Must equal the number of entries in doNotUseList_, the filters to be kept out of the scaling
    // stage.
    doNotUse_.NumAlg = 4;
    doNotUse_.AlgList = doNotUseList_;
    vppExtensions_.assign(1, &doNotUse_.Header);
    vppParameters_.ExtParam = vppExtensions_.data();
    vppParameters_.NumExtParam = 1;
    vppParameters_.AsyncDepth = parameters.asyncDepth;
}

mfxStatus CEncodingPipeline::ResetMFXComponents(bool probe) {
    if (encoderOpen_) MFXVideoENCODE_Close(session_);
    if (vpp_) MFXVideoVPP_Close(session_);
    encoderOpen_ = false;
    // Surfaces and tasks are released only after the components that may use them are closed.
    DeleteFrames();
    pool_.Close();
    CHECK_ENCODE(AllocFrames());
    CHECK_ENCODE(MFXVideoENCODE_Init(session_, &encoderParameters_));
    // Set at once, so that Close shuts the encoder even if a later step here fails.
    encoderOpen_ = true;
    if (vpp_) CHECK_ENCODE(MFXVideoVPP_Init(session_, &vppParameters_));
    if (probe) return MFX_ERR_NONE;
    // Four bytes per pixel, well above the 1.5 of a raw NV12 picture: 1920x1088 gives 8,355,840
    // bytes per task. EncodeInto enlarges the buffer if the encoder still asks for more.
    const mfxU32 bufferSize = mfxU32{encoderParameters_.mfx.FrameInfo.Width} *
                              encoderParameters_.mfx.FrameInfo.Height * 4;
    try {
        // An async depth of 0 is refused here, as the pool needs at least one task.
        CHECK_ENCODE(pool_.Init(session_, notifier_, asyncDepth_, bufferSize));
    } catch (const std::bad_alloc&) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    return MFX_ERR_NONE;
}

mfxStatus CEncodingPipeline::AllocFrames() {
    mfxFrameAllocRequest encoderRequest{};
    CHECK_ENCODE(MFXVideoENCODE_QueryIOSurf(session_, &encoderParameters_, &encoderRequest));
    if (encoderRequest.NumFrameSuggested < asyncDepth_) return MFX_ERR_MEMORY_ALLOC;
    mfxU16 encoderCount = encoderRequest.NumFrameSuggested;
    mfxU16 type = MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_ENCODE;
    if (vpp_) {
        mfxFrameAllocRequest vppRequest[2] = {};
        CHECK_ENCODE(MFXVideoVPP_QueryIOSurf(session_, &vppParameters_, vppRequest));
        // The encoder's surfaces are also the pre-processor's output. Suggestions of 5 and 3 with
        // a depth of 1 give 5 + 3 - 1 + 1 = 8. As the encoder's share is at least the depth, the
        // sum exceeds the pre-processor's input count, which Run relies on when it uses one index
        // for both arrays.
        encoderCount =
            static_cast<mfxU16>(encoderCount + vppRequest[0].NumFrameSuggested - asyncDepth_ + 1);
        type |= MFX_MEMTYPE_FROM_VPPOUT;
        if (!vppSurfaces_.Allocate(*allocator_, vppParameters_.vpp.In,
                                   MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_VPPIN,
                                   vppRequest[0].NumFrameSuggested)) {
            return MFX_ERR_MEMORY_ALLOC;
        }
    }
    if (!encoderSurfaces_.Allocate(*allocator_, encoderParameters_.mfx.FrameInfo, type,
                                   encoderCount)) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    return MFX_ERR_NONE;
}

void CEncodingPipeline::DeleteFrames() {
    encoderSurfaces_.Release();
    vppSurfaces_.Release();
}

mfxStatus CEncodingPipeline::AllocateSufficientBuffer(mfxBitstream& bitstream,
                                                      std::vector<mfxU8>& buffer) {
    mfxVideoParam current{};
    CHECK_ENCODE(MFXVideoENCODE_GetVideoParam(session_, &current));
    // The SDK counts 1000 bytes to the KB here, so 500 means 500,000 bytes.
    const mfxU32 size = mfxU32{current.mfx.BufferSizeInKB} * 1000;
    // A size that is no larger could never end the retries.
    if (size <= bitstream.MaxLength) return MFX_ERR_NOT_ENOUGH_BUFFER;
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    // Resizing may move the storage, so the bitstream must be pointed at it again.
    bitstream.Data = buffer.data();
    bitstream.MaxLength = size;
    return MFX_ERR_NONE;
}

mfxStatus CEncodingPipeline::GetFreeTask(EncodeTask** task) {
    mfxStatus status = pool_.GetFreeTask(task);
    if (status == MFX_ERR_NOT_FOUND) {
        // Every task is busy: waiting for the oldest delivers its picture and frees it, so the
        // second lookup can succeed. With a single task this happens on each call that finds its
        // picture still pending.
        CHECK_ENCODE(pool_.SynchronizeFirstTask());
        status = pool_.GetFreeTask(task);
    }
    return status;
}

mfxStatus CEncodingPipeline::EncodeInto(EncodeTask& task, mfxFrameSurface1* surface) {
    for (;;) {
        const mfxStatus status = MFXVideoENCODE_EncodeFrameAsync(session_, nullptr, surface,
                                                                 &task.bitstream, &task.sync);
        // A warning that comes with a sync point still means the picture was accepted. Without one
        // nothing was submitted, and the loop tries again.
        if (status == MFX_ERR_NONE || (status > MFX_ERR_NONE && task.sync != nullptr)) {
            return MFX_ERR_NONE;
        }
        if (status > MFX_ERR_NONE) {
            if (status == MFX_WRN_DEVICE_BUSY) SleepOneMillisecond();
            continue;
        }
        if (status == MFX_ERR_NOT_ENOUGH_BUFFER) {
            CHECK_ENCODE(AllocateSufficientBuffer(task.bitstream, task.buffer));
            continue;
        }
        // MFX_ERR_MORE_DATA reaches the caller from here: the encoder kept the surface but has no
        // output yet. The task then has no sync point and stays free for the next picture.
        return status == MFX_ERR_MORE_BITSTREAM ? MFX_ERR_NONE : status;
    }
}

mfxStatus CEncodingPipeline::Run(const CYUV4220Reader& reader) {
    // A pipeline opened as a probe has no pool and stops here.
    if (!pool_.IsOpen()) return MFX_ERR_NOT_INITIALIZED;
    EncodeTask* task = nullptr;
    // Comes before the search for a surface, since with a full pool it waits for an older picture
    // to finish.
    CHECK_ENCODE(GetFreeTask(&task));
    SurfaceArray& input = vpp_ ? vppSurfaces_ : encoderSurfaces_;
    const int index = input.FirstUnlocked();
    if (index < 0) return MFX_ERR_MEMORY_ALLOC;
    reader.LoadNextFrame(input[index]);
    mfxFrameSurface1* encoded = &input[index];
    if (vpp_) {
        if (static_cast<std::size_t>(index) >= encoderSurfaces_.Size()) {
            return MFX_ERR_MEMORY_ALLOC;
        }
        encoded = &encoderSurfaces_[index];
        mfxSyncPoint vppSync = nullptr;
        mfxStatus status;
        while ((status = MFXVideoVPP_RunFrameVPPAsync(session_, &input[index], encoded, nullptr,
                                                      &vppSync)) == MFX_WRN_DEVICE_BUSY) {
            SleepOneMillisecond();
        }
        if (status != MFX_ERR_NONE && status != MFX_ERR_MORE_SURFACE) return status;
        // Kept with the task so that SynchronizeFirstTask can trace an aborted encode back to this
        // stage.
        if (vppSync != nullptr) task->dependencies.push_back(vppSync);
    }
    return EncodeInto(*task, encoded);
}

void CEncodingPipeline::Close() {
    if (encoderOpen_ && pool_.IsOpen()) {
        mfxStatus status = MFX_ERR_NONE;
        // Null surfaces draw out the pictures the encoder still holds, and GetFreeTask delivers
        // older ones whenever the pool is full. Errors are negative, so the loop ends at the first
        // one, normally MFX_ERR_MORE_DATA once the encoder is empty.
        while (status >= MFX_ERR_NONE) {
            EncodeTask* task = nullptr;
            status = GetFreeTask(&task);
            if (status == MFX_ERR_NONE) status = EncodeInto(*task, nullptr);
        }
        if (status == MFX_ERR_MORE_DATA || status == MFX_ERR_NONE) {
            // Delivers the tasks still pending; the call returns MFX_ERR_NOT_FOUND once none is
            // busy. After any other error they are dropped undelivered.
            while (pool_.SynchronizeFirstTask() == MFX_ERR_NONE) {
            }
        }
    }
    if (session_ != nullptr) {
        if (encoderOpen_) MFXVideoENCODE_Close(session_);
        if (vpp_) MFXVideoVPP_Close(session_);
    }
    encoderOpen_ = false;
    vpp_ = false;
    // Follows the closing of both stages, which may still use the surfaces, and precedes the
    // release of the allocator that provided them.
    DeleteFrames();
    plugin_.Unload();
    pool_.Close();
    if (session_ != nullptr) MFXClose(session_);
    session_ = nullptr;
    allocator_.reset();
    notifier_ = nullptr;
}

}  // namespace gpu::intel
