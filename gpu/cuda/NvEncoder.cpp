/*
 * Encodes planar pictures through a ring of buffer slots and hands the coded bytes to the virtual
 * Deliver. Initialise must succeed first, as it builds the context, session, encoder and slots in
 * that order. EncodeFrame fills the slot at next_ and DeliverOldest drains the one at oldest_,
 * with pending_ counting the slots between them. Coded data comes back from the session through
 * Compressed, on the thread that called EncodeFrame or Flush.
 */
#include "gpu/cuda/NvEncoder.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "gpu/cuda/Nv12Copy.h"
#include "platform/DebugOutput.h"

namespace cuda {
namespace {

constexpr const char kSource[] = "mvH264\\Encoder\\NvEncoder";
constexpr std::uint32_t kNvencCapability = 0x30;

// Prints the failed driver call's line; true on success.
bool CudaOk(CUresult result, const char* call, int line) {
    if (result == CUDA_SUCCESS) return true;
    std::fprintf(stderr, "%s line %d: %s error:0x%x\n", kSource, line, call,
                 static_cast<unsigned>(result));
    return false;
}

}  // namespace

CNvEncoder::CNvEncoder() : session_(std::make_unique<CNvHWEncoder>(*this)) {}

// Buffers belong to the session and the session to the context, so they go in that order; the
// explicit reset is needed because members would otherwise outlive the cuCtxDestroy below. Pending
// pictures are not delivered here, so Flush has to come first.
CNvEncoder::~CNvEncoder() {
    for (const NvencSlot& slot : slots_)
        session_->DestroyBuffers(slot.input, slot.bitstream);
    session_.reset();
    if (context_ != nullptr) CudaOk(cuda_->cuCtxDestroy(context_), "cuCtxDestroy", __LINE__);
}

void CNvEncoder::Compressed(std::uint32_t size, const std::uint8_t* data) {
    Deliver(size, data);
}

void CNvEncoder::Deliver(std::uint32_t, const std::uint8_t*) {}

void CNvEncoderH264::Deliver(std::uint32_t size, const std::uint8_t* data) {
    if (callback_ != nullptr) callback_(context_, data, static_cast<std::int32_t>(size));
}

bool CNvEncoder::Initialise(std::int32_t device, std::int32_t width, std::int32_t height,
                            std::int32_t bitRate, std::int32_t gopLength) {
    // The selector is read once here, so a later change to it affects only encoders initialised
    // afterwards.
    settings_.rateControl = RateControlMode(RateControlSelector());
    settings_.bitRate = bitRate;
    settings_.gopLength = gopLength;
    settings_.width = width;
    settings_.height = height;
    settings_.deviceIndex = device;
    CreateContext();  // without a context the session does not open
    platform::DebugOutput(std::string_view("***NvEncoderH264 init ... device index " +
                                           std::to_string(device) + ". "));
    if (session_->Open(context_) != NV_ENC_SUCCESS) return false;
    const GUID preset = session_->Preset("hq");
    platform::DebugOutput(std::string_view("***NvEncoderH264 init OK:bireate(" +
                                           std::to_string(bitRate) + ") GOP(" +
                                           std::to_string(gopLength) + "). "));
    if (session_->CreateEncoder(settings_, preset) != NV_ENC_SUCCESS) return false;
    return AllocateSlots();
}

bool CNvEncoder::CreateContext() {
    if (!LoadDriver(cuda_)) return false;
    if (!CudaOk(cuda_->cuInit(0), "cuInit", __LINE__)) return false;
    int count = 0;
    if (!CudaOk(cuda_->cuDeviceGetCount(&count), "cuDeviceGetCount", __LINE__)) return false;
    const int index = settings_.deviceIndex < 0 ? 0 : settings_.deviceIndex;
    // With no devices count - 1 is -1, so even index 0 is rejected.
    if (index > count - 1) {
        std::fprintf(stderr, "%s line %d: Invalid Device Id = %d\n", kSource, __LINE__, index);
        return false;
    }
    CUdevice device = 0;
    if (!CudaOk(cuda_->cuDeviceGet(&device, index), "cuDeviceGet", __LINE__)) return false;
    int major = 0;
    int minor = 0;
    if (!CudaOk(cuda_->cuDeviceComputeCapability(&major, &minor, device),
                "cuDeviceComputeCapability", __LINE__)) {
        return false;
    }
    // Major and minor are packed into one number for the comparison: capability 3.0 gives 48,
    // equal to 0x30, and passes, while 2.1 gives 33 and is refused.
    if (static_cast<std::uint32_t>(major * 16 + minor) < kNvencCapability) {
        std::fprintf(stderr, "%s line %d: GPU %d does not have NVENC capabilities exiting\n",
                     kSource, __LINE__, index);
        return false;
    }
    if (!CudaOk(cuda_->cuCtxCreate(&context_, 0, device), "cuCtxCreate", __LINE__)) {
        context_ = nullptr;
        return false;
    }
    CUcontext popped = nullptr;
    return CudaOk(cuda_->cuCtxPopCurrent(&popped), "cuCtxPopCurrent", __LINE__);
}

// On failure the buffers already made stay in slots_ for the destructor to free; slots not reached
// keep null handles, which DestroyBuffers skips.
bool CNvEncoder::AllocateSlots() {
    slots_.resize(static_cast<std::size_t>(settings_.bFrames) + 4);
    for (NvencSlot& slot : slots_) {
        slot.width = static_cast<std::uint32_t>(settings_.width);
        slot.height = static_cast<std::uint32_t>(settings_.height);
        if (session_->CreateInputBuffer(slot.width, slot.height, slot.input) != NV_ENC_SUCCESS ||
            session_->CreateBitstreamBuffer(slot.bitstreamSize, slot.bitstream) != NV_ENC_SUCCESS) {
            return false;
        }
    }
    return true;
}

void CNvEncoder::EncodeFrame(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v) {
    if (slots_.empty()) return;
    // A full ring has next_ equal to oldest_, so that slot must be drained before reuse. With four
    // slots, the fifth picture first delivers slot 0, leaving pending_ at 3 and oldest_ at 1, and
    // then fills slot 0.
    if (pending_ == slots_.size()) DeliverOldest();
    NvencSlot& slot = slots_[next_];
    std::uint8_t* data = nullptr;
    std::uint32_t pitch = 0;
    if (session_->LockInput(slot.input, data, pitch) != NV_ENC_SUCCESS) return;
    CopyPlanarToNv12(y, u, v, settings_.width, settings_.height, data, pitch);
    // The input must be unlocked before the encoder may read it.
    if (session_->UnlockInput(slot.input) != NV_ENC_SUCCESS) return;
    const NVENCSTATUS status =
        session_->EncodeFrame(slot.input, slot.bitstream, slot.width, slot.height);
    // A picture the encoder refused has no output to wait for: its slot stays free.
    if (status != NV_ENC_SUCCESS && status != NV_ENC_ERR_NEED_MORE_INPUT) return;
    ++pending_;
    next_ = (next_ + 1) % slots_.size();
}

void CNvEncoder::DeliverOldest() {
    const NvencSlot& slot = slots_[oldest_];
    if (slot.bitstream != nullptr) session_->ProcessOutput(slot.bitstream);
    // The ring moves on whether or not ProcessOutput succeeded, so a failed picture is skipped and
    // the Flush loop still ends.
    --pending_;
    oldest_ = (oldest_ + 1) % slots_.size();
}

void CNvEncoder::Flush() {
    // The end-of-stream call makes the encoder finish pictures it is still holding, so their
    // bitstreams can be waited for. If it fails, nothing is delivered and pending_ is unchanged.
    if (slots_.empty() || session_->EncodeEndOfStream() != NV_ENC_SUCCESS) return;
    while (pending_ > 0)
        DeliverOldest();
}

}  // namespace cuda
