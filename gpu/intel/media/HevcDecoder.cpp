#include "gpu/intel/media/HevcDecoder.h"

namespace gpu::intel {

CIntelMediaDecoder::CIntelMediaDecoder()
    : MediaHandle(HandleKind::HevcDecoder), pipeline_(std::make_unique<CDecodingPipeline>()) {}

bool CIntelMediaDecoder::Init(std::int32_t width, std::int32_t height,
                              IntelDecodedFrameCallback callback, UserValue context) {
    callback_ = callback;
    context_ = context;
    width_ = width;
    height_ = height;
    parameters_.width = static_cast<mfxU16>(width);
    parameters_.height = static_cast<mfxU16>(height);
    parameters_.plugin.uid = ParsePluginUid(kHevcDecodeSoftwarePlugin).value_or(mfxPluginUID{});
    parameters_.useHardwareLibrary = true;
    const mfxStatus status = pipeline_->Init(parameters_, this);
    initialised_ = true;
    return status == MFX_ERR_NONE;
}

std::int32_t CIntelMediaDecoder::Decode(const std::uint8_t* data, std::int32_t byteCount) {
    if (!initialised_) return 1;
    if (byteCount < 0 || (data == nullptr && byteCount > 0)) {
        DebugLine(kDebugLineCapacity, "HEVC Decoder refused a chunk of %d bytes", byteCount);
        return 1;
    }
    const mfxStatus status = pipeline_->RunDecoding({data, static_cast<std::size_t>(byteCount)});
    if (status == MFX_ERR_NONE) return 0;
    DebugLine(kDebugLineCapacity, "HEVC Decoder encoding Error ===%d", static_cast<int>(status));
    return 1;
}

void CIntelMediaDecoder::UnInit() {
    pipeline_->Close();
    initialised_ = false;
}

mfxStatus CIntelMediaDecoder::OnFrameDecoded(std::int32_t width, std::int32_t height,
                                             std::uint8_t* luma, std::uint8_t* chroma) {
    if (callback_ != nullptr) callback_(context_, width, height, luma, chroma);
    return MFX_ERR_NONE;
}

}  // namespace gpu::intel
