/*
 * Turns appended bitstream chunks into decoded pictures and hands them to a callback. Init opens
 * the session, but surfaces and decoder are set up only once RunDecoding has buffered a readable
 * header. From then on a surface index moves from freeSurfaces_ to workSurface_, on to
 * usedSurfaces_ and back, while outputs_ queues the sync points that SyncOutputSurface waits on. A
 * used surface is free again only when neither the SDK's Locked count nor deliveryLocks_ holds it.
 * Close drains the decoder before it tears the session down.
 */
#include "gpu/intel/media/DecodePipeline.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace gpu::intel {

namespace {

constexpr mfxVersion kDecodeApiVersion = ApiVersion(1, 0);

#define CHECK_DECODE(expression) TSL_MEDIA_CHECK(expression, kDecodePipelineSource)

bool LowLatencyCodec(mfxU32 codec) {
    return codec == MFX_CODEC_VP8 || codec == MFX_CODEC_AVC || codec == MFX_CODEC_HEVC ||
           codec == MFX_CODEC_JPEG;
}

}  // namespace

mfxStatus CDecodingPipeline::Init(const HevcDecodeParams& parameters,
                                  CDecodeFrameCallback* callback) {
    // Pictures left from an earlier run still reach the earlier callback, because callback_ is
    // replaced only after this. The destructor closes too, so a callback object must stay alive
    // until the pipeline is closed.
    Close();
    callback_ = callback;
    settings_ = parameters;
    // RunDecoding compares the number of queued outputs with this depth. At 0 it would try to sync
    // with nothing queued and fail on the first picture.
    if (settings_.asyncDepth == 0) settings_.asyncDepth = 1;
    if ((parameters.lowLatency || parameters.latencyMeasurement) &&
        !LowLatencyCodec(parameters.codec)) {
        return MFX_ERR_UNSUPPORTED;
    }
    const mfxStatus opened =
        parameters.useHardwareLibrary
            ? OpenSession({parameters.memoryType == 2 ? 0x304 : kImplHardwareAny, kImplHardware},
                          kDecodeApiVersion, true, &session_)
            : OpenSession({kImplSoftware}, kDecodeApiVersion, true, &session_);
    CHECK_DECODE(opened);
    mfxVersion version{};
    CHECK_DECODE(MFXQueryVersion(session_, &version));
    // True for 1.0 to 1.2, false for 1.3 and for any 2.x.
    const bool before13 = version.Major == 1 && version.Minor < 3;
    if (parameters.lowLatency && before13) {
        std::printf("error: Low Latency mode is not supported in the %d.%d API version\n",
                    version.Major, version.Minor);
        return MFX_ERR_UNSUPPORTED;
    }
    decoderOpen_ = true;
    parameters_ = mfxVideoParam{};
    parameters_.mfx.CodecId = parameters.codec;
    try {
        input_ = std::make_unique<BitstreamBuffer>();
        allocator_ = std::make_unique<SystemAllocator>();
    } catch (const std::bad_alloc&) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    // Tells the decoder that the buffer holds whole frames, so it need not wait for the start of
    // the next frame to know that this one has ended.
    if (parameters.lowLatency) input_->Bitstream().DataFlag = MFX_BITSTREAM_COMPLETE_FRAME;
    CHECK_DECODE(plugin_.Load(session_, parameters.plugin.uid));
    if (parameters.memoryType != 0) return MFX_ERR_UNSUPPORTED;
    CHECK_DECODE(MFXVideoCORE_SetFrameAllocator(session_, allocator_->Table()));
    return MFX_ERR_NONE;
}

mfxStatus CDecodingPipeline::InitMfxParams() {
    // One header read per call: with too little data the call reports "more data" and the
    // next chunk is appended to what is buffered.
    const mfxStatus header =
        MFXVideoDECODE_DecodeHeader(session_, &input_->Bitstream(), &parameters_);
    if (header == MFX_ERR_MORE_DATA) return header;
    CHECK_DECODE(header);
    mfxFrameInfo& info = parameters_.mfx.FrameInfo;
    // A single field has half the picture's lines, so the crop height is doubled and the surface
    // height derived from it: 540 becomes 1080, and the surface 1088, the next multiple of 16.
    if (info.PicStruct == MFX_PICSTRUCT_FIELD_TFF || info.PicStruct == MFX_PICSTRUCT_FIELD_BFF) {
        const mfxU16 cropHeight = info.CropH;
        info.CropH = static_cast<mfxU16>(2 * cropHeight);
        info.Height = static_cast<mfxU16>(AlignUp(2u * cropHeight, 16));
    }
    const auto rotation = RotationCode(settings_.rotation);
    if (!rotation) return MFX_ERR_UNSUPPORTED;
    parameters_.IOPattern = MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    parameters_.AsyncDepth = settings_.asyncDepth;
    return MFX_ERR_NONE;
}

mfxStatus CDecodingPipeline::AllocFrames() {
    // The same structure is input and output, so the decoder corrects parameters_ in place and the
    // later calls use the corrected values. The incompatibility warning reports such corrections
    // and counts as success.
    mfxStatus status = MFXVideoDECODE_Query(session_, &parameters_, &parameters_);
    if (status == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) status = MFX_ERR_NONE;
    CHECK_DECODE(status);
    mfxFrameAllocRequest request{};
    CHECK_DECODE(MFXVideoDECODE_QueryIOSurf(session_, &parameters_, &request));
    mfxIMPL implementation = 0;
    MFXQueryIMPL(session_, &implementation);
    const mfxIMPL base = implementation & 0xFF;
    if (request.NumFrameSuggested < settings_.asyncDepth && base >= 4 && base <= 7) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    if (!surfaces_.Allocate(*allocator_, parameters_.mfx.FrameInfo,
                            MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_DECODE,
                            request.NumFrameSuggested)) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    // Indexed like surfaces_: counts the entries in outputs_ that refer to each surface.
    deliveryLocks_.assign(surfaces_.Size(), 0);
    freeSurfaces_.clear();
    for (std::size_t i = 0; i < surfaces_.Size(); ++i) {
        freeSurfaces_.push_back(static_cast<int>(i));
    }
    return MFX_ERR_NONE;
}

mfxStatus CDecodingPipeline::StartDecoding() {
    const mfxStatus header = InitMfxParams();
    if (header != MFX_ERR_NONE) return header;
    CHECK_DECODE(AllocFrames());
    CHECK_DECODE(MFXVideoDECODE_Init(session_, &parameters_));
    // Set last, so an incomplete header or a failed step makes the next RunDecoding start here
    // again. Close reads the same flag to decide whether there is a decoder to drain and close.
    headerReady_ = true;
    return MFX_ERR_NONE;
}

void CDecodingPipeline::ReturnUsedSurfaces() {
    // The predicate also does the move: an index it releases goes to the back of the free queue as
    // it leaves the used list. Locked belongs to the SDK, which may still read the surface as a
    // reference; deliveryLocks_ covers pictures not yet delivered.
    std::erase_if(usedSurfaces_, [&](int index) {
        if (surfaces_[index].Data.Locked != 0 || deliveryLocks_[index] != 0) return false;
        freeSurfaces_.push_back(index);
        return true;
    });
}

int CDecodingPipeline::TakeFreeSurface() {
    ReturnUsedSurfaces();
    if (freeSurfaces_.empty()) return -1;
    const int index = freeSurfaces_.front();
    freeSurfaces_.pop_front();
    return index;
}

mfxStatus CDecodingPipeline::Decode(mfxBitstream* bitstream, mfxFrameSurface1** finished,
                                    mfxSyncPoint* sync) {
    mfxStatus status;
    // While the device is busy the time goes into syncing the oldest output, so a picture may be
    // delivered from inside this call; it sleeps only when none is queued. workSurface_ must be a
    // valid index. A null bitstream asks for pictures the decoder still holds.
    while ((status = MFXVideoDECODE_DecodeFrameAsync(session_, bitstream, &surfaces_[workSurface_],
                                                     finished, sync)) == MFX_WRN_DEVICE_BUSY) {
        const mfxStatus synced = SyncOutputSurface(kDecodeWait);
        if (synced == MFX_ERR_MORE_DATA) SleepOneMillisecond();
        if (synced != MFX_ERR_NONE && synced != MFX_WRN_DEVICE_BUSY &&
            synced != MFX_ERR_MORE_DATA) {
            break;
        }
    }
    return status;
}

void CDecodingPipeline::Finish(mfxFrameSurface1* finished, mfxSyncPoint sync) {
    usedSurfaces_.push_back(workSurface_);
    workSurface_ = -1;
    if (finished == nullptr || sync == nullptr) return;
    // With reordered pictures the finished surface need not be the one just submitted, so its
    // index is taken from its distance to the first surface. A pointer outside the array is
    // dropped.
    const auto index = static_cast<int>(finished - &surfaces_[0]);
    if (index < 0 || static_cast<std::size_t>(index) >= surfaces_.Size()) return;
    ++deliveryLocks_[index];
    outputs_.push_back({index, sync});
}

mfxStatus CDecodingPipeline::RunDecoding(std::span<const std::uint8_t> chunk) {
    if (!decoderOpen_) return MFX_ERR_NOT_INITIALIZED;
    if (!input_->Append(chunk)) return MFX_ERR_MEMORY_ALLOC;
    mfxBitstream& bitstream = input_->Bitstream();
    const bool completeFrames = settings_.lowLatency;
    if (completeFrames && bitstream.DataLength == 0) return MFX_ERR_UNKNOWN;
    if (!headerReady_) {
        const mfxStatus started = StartDecoding();
        if (started != MFX_ERR_NONE) return started;
    }
    if (workSurface_ < 0) workSurface_ = TakeFreeSurface();
    // With a depth of 1, the call after a finished picture first waits for that picture, then
    // decodes the next. If no surface was free, the sync may have released one, hence the second
    // attempt.
    if (workSurface_ < 0 || outputs_.size() >= settings_.asyncDepth) {
        const mfxStatus synced = SyncOutputSurface(kDecodeWait);
        // No surface is free and no output is queued, so waiting could not release one.
        if (synced == MFX_ERR_MORE_DATA) {
            std::printf("fatal: failed to find output surface, that's a bug!\n");
            return MFX_ERR_NOT_FOUND;
        }
        if (synced < MFX_ERR_NONE) return synced;
        if (workSurface_ < 0) workSurface_ = TakeFreeSurface();
        if (workSurface_ < 0) return MFX_ERR_NOT_FOUND;
    }
    mfxFrameSurface1* finished = nullptr;
    mfxSyncPoint sync = nullptr;
    const mfxStatus status = Decode(&bitstream, &finished, &sync);
    if (status == MFX_ERR_NONE || (status > MFX_ERR_NONE && sync != nullptr)) {
        Finish(finished, sync);
        return MFX_ERR_NONE;
    }
    if (status > MFX_ERR_NONE) {
        // The decoder may keep the submitted surface without finishing a picture, so it goes to
        // the used list and the next call takes another.
        Finish(nullptr, nullptr);
        return MFX_ERR_MORE_SURFACE;
    }
    if (status == MFX_ERR_MORE_DATA) {
        if (completeFrames && bitstream.DataLength != 0) {
            std::printf(
                "error: Incorrect decoder behavior in low latency mode (bitstream length is not "
                "equal to 0 after decoding)\n");
            return MFX_ERR_UNDEFINED_BEHAVIOR;
        }
        Finish(nullptr, nullptr);
        return MFX_ERR_MORE_DATA;
    }
    if (status == MFX_ERR_INCOMPATIBLE_VIDEO_PARAM) return MFX_ERR_NONE;
    return status;
}

mfxStatus CDecodingPipeline::SyncOutputSurface(mfxU32 wait) {
    if (outputs_.empty()) return MFX_ERR_MORE_DATA;
    const Output output = outputs_.front();
    const mfxStatus status = MFXVideoCORE_SyncOperation(session_, output.sync, wait);
    // Still running: the entry stays at the front so that a later call can wait for it again.
    if (status == MFX_WRN_IN_EXECUTION) return status;
    outputs_.pop_front();
    // The lock goes before the callback runs, yet the surface cannot be reused meanwhile: only
    // TakeFreeSurface collects used surfaces, and it runs later. The callback must copy what it
    // wants to keep.
    --deliveryLocks_[output.surface];
    if (status != MFX_ERR_NONE) return MFX_ERR_UNKNOWN;
    ++pictures_;
    if (settings_.workMode == 2) DeliverOutput(surfaces_[output.surface]);
    return MFX_ERR_NONE;
}

void CDecodingPipeline::DeliverOutput(mfxFrameSurface1& surface) {
    if (callback_ == nullptr) return;
    callback_->OnFrameDecoded(parameters_.mfx.FrameInfo.Width, parameters_.mfx.FrameInfo.Height,
                              surface.Data.Y, surface.Data.UV);
}

void CDecodingPipeline::DeliverWaitingPictures() {
    // The decoder gives up what it still holds, then every finished picture is synchronised
    // and delivered; a picture still running gets one more wait.
    for (std::size_t i = 0; i < surfaces_.Size(); ++i) {
        if (workSurface_ < 0) workSurface_ = TakeFreeSurface();
        if (workSurface_ < 0) break;
        mfxFrameSurface1* finished = nullptr;
        mfxSyncPoint sync = nullptr;
        const mfxStatus status = Decode(nullptr, &finished, &sync);
        if (status != MFX_ERR_NONE && !(status > MFX_ERR_NONE && sync != nullptr)) break;
        Finish(finished, sync);
    }
    bool retried = false;
    while (!outputs_.empty()) {
        const mfxStatus status = SyncOutputSurface(kDecodeWait);
        if (status == MFX_WRN_IN_EXECUTION && !retried) {
            retried = true;
            continue;
        }
        if (status != MFX_ERR_NONE) break;
        // Each picture gets its own second wait.
        retried = false;
    }
}

void CDecodingPipeline::Close() {
    if (headerReady_) DeliverWaitingPictures();
    if (session_ != nullptr && headerReady_) MFXVideoDECODE_Close(session_);
    headerReady_ = false;
    decoderOpen_ = false;
    outputs_.clear();
    usedSurfaces_.clear();
    freeSurfaces_.clear();
    deliveryLocks_.clear();
    workSurface_ = -1;
    // Surfaces go after the decoder that uses them is closed and before the allocator they came
    // from. The allocator outlives the session, which was given its table.
    surfaces_.Release();
    plugin_.Unload();
    if (session_ != nullptr) MFXClose(session_);
    session_ = nullptr;
    allocator_.reset();
    input_.reset();
}

}  // namespace gpu::intel
