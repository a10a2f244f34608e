#include "gpu/intel/media/HevcEncoder.h"

#include <algorithm>
#include <atomic>

namespace gpu::intel {

namespace {

PluginParams PluginById(std::string_view digits) {
    PluginParams plugin;
    plugin.uid = ParsePluginUid(digits).value_or(mfxPluginUID{});
    return plugin;
}

mfxU16 Side(std::int32_t value) {
    return static_cast<mfxU16>(std::clamp<std::int32_t>(value, 0, 0xFFFF));
}

// The support cache: -1 until the first call has probed.
std::atomic<std::int32_t> hevcSupport{-1};

}  // namespace

CIntelMediaEncoder::CIntelMediaEncoder()
    : MediaHandle(HandleKind::HevcEncoder), pipeline_(std::make_unique<CEncodingPipeline>()) {
    parameters_.notifiers.assign(1, this);
}

CIntelMediaEncoder::~CIntelMediaEncoder() {
    UnInit();
}

bool CIntelMediaEncoder::Init(std::int32_t width, std::int32_t height, std::int32_t bitRate,
                              std::int32_t gopLength, bool softwarePlugin,
                              IntelBitstreamCallback callback, UserValue context) {
    if (!AcceptedSize(width, height)) return false;
    parameters_.sourceWidth = static_cast<mfxU16>(AlignUp(width, 32));
    parameters_.sourceHeight = static_cast<mfxU16>(AlignUp(height, 32));
    parameters_.destinationWidth = Side(width);
    parameters_.destinationHeight = Side(height);
    parameters_.gopLength = Side(gopLength);
    parameters_.targetKbps = TargetKbps(bitRate);
    parameters_.plugin =
        PluginById(softwarePlugin ? kHevcEncodeSoftwarePlugin : kHevcEncodeGpuPlugin);
    callback_ = callback;
    context_ = context;
    width_ = width;
    height_ = height;
    mfxStatus status = pipeline_->Init(parameters_, false);
    if (status != MFX_ERR_NONE && !softwarePlugin) {
        pipeline_->Close();
        parameters_.plugin = PluginById(kHevcEncodeSoftwarePlugin);
        status = pipeline_->Init(parameters_, false);
    }
    initialised_ = true;
    return status == MFX_ERR_NONE;
}

bool CIntelMediaEncoder::EncodeYUV420(UserValue value1, UserValue value2, UserValue value3,
                                      IntelFrameFillCallback fill) {
    if (!initialised_) return false;
    const CYUV4220Reader reader(width_, height_, value1, value2, value3, context_, fill);
    const mfxStatus status = pipeline_->Run(reader);
    if (status == MFX_ERR_NONE) return true;
    constexpr std::size_t kCapacity = 111;
    if (status == MFX_ERR_MORE_DATA) {
        DebugLine(kCapacity, "HEVC Encoder encoding Warning :%s(%d)", "expect more data at input",
                  static_cast<int>(status));
        return true;
    }
    DebugLine(kCapacity, "HEVC Encoder encoding Error ===%d", static_cast<int>(status));
    return false;
}

void CIntelMediaEncoder::UnInit() {
    if (pipeline_) pipeline_->Close();
    initialised_ = false;
}

mfxStatus CIntelMediaEncoder::OnBitstreamReady(const mfxBitstream& bitstream) {
    std::lock_guard hold(callbackLock_);
    DeliverBitstream(callback_, context_, bitstream);
    return MFX_ERR_NONE;
}

bool IsHevcEncodeSupported() {
    const std::int32_t cached = hevcSupport.load();
    if (cached >= 0) return cached == 1;
    HevcEncodeParams probe;
    probe.sourceWidth = probe.destinationWidth = 1920;
    probe.sourceHeight = probe.destinationHeight = 1080;
    probe.plugin = PluginById(kHevcEncodeGpuPlugin);
    auto pipeline = std::make_unique<CEncodingPipeline>();
    const mfxStatus status = pipeline->Init(probe, true);
    DebugLine(kDebugLineCapacity, "****CIntelMediaEncoder::IsSupport return code  %d ***",
              static_cast<int>(status));
    pipeline->Close();
    const bool supported = status == MFX_ERR_NONE;
    hevcSupport.store(supported ? 1 : 0);
    return supported;
}

}  // namespace gpu::intel
