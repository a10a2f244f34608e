#include "gpu/intel/media/H264Encoder.h"

#include <atomic>
#include <new>

#include "gpu/common/SliceRows.h"
#include "gpu/intel/media/HevcEncoder.h"

namespace gpu::intel {

namespace {

constexpr mfxVersion kH264ApiVersion = ApiVersion(1, 1);

bool IsHardware(mfxIMPL implementation) {
    switch (implementation) {
        case 2:
        case 4:
        case 5:
        case 6:
        case 7:
            return true;
        default:
            return false;
    }
}

std::atomic<std::int32_t> h264Support{-1};

}  // namespace

CIntelMediaH264Core::CIntelMediaH264Core() {
    InitSession(kImplAutomatic);
}

CIntelMediaH264Core::~CIntelMediaH264Core() {
    Close();
    if (session_ != nullptr) MFXClose(session_);
}

mfxStatus CIntelMediaH264Core::InitSession(mfxIMPL implementation) {
    std::lock_guard hold(lock_);
    Close();
    if (session_ != nullptr) MFXClose(session_);
    session_ = nullptr;
    mfxVersion version = kH264ApiVersion;
    const mfxStatus opened = MFXInit(implementation, &version, &session_);
    DebugLine(kDebugLineCapacity, "********m_mfxVideoSession.Init***** sts: %d",
              static_cast<int>(opened));
    mfxIMPL running = 0;
    const mfxStatus queried = MFXQueryIMPL(session_, &running);
    DebugLine(kDebugLineCapacity, "********Encoder run as %s Encoding*****sts: %d",
              IsHardware(running) ? "Hardware" : "Software", static_cast<int>(queried));
    return queried;
}

mfxStatus CIntelMediaH264Core::Init(mfxVideoParam* parameters, INotifier* notifier) {
    if (parameters == nullptr) return MFX_ERR_NULL_PTR;
    std::lock_guard hold(lock_);
    if (session_ == nullptr) return MFX_ERR_NOT_INITIALIZED;
    Close();
    mfxIMPL implementation = 0;
    MFXQueryIMPL(session_, &implementation);
    parameters->IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    mfxVideoParam supported{};
    supported.mfx.CodecId = parameters->mfx.CodecId;
    MFXVideoENCODE_Query(session_, nullptr, &supported);
    mfxStatus status = MFXVideoENCODE_Init(session_, parameters);
    if (status == MFX_WRN_PARTIAL_ACCELERATION) partialAcceleration_ = true;
    if (status == MFX_WRN_PARTIAL_ACCELERATION || status == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) {
        status = MFX_ERR_NONE;
    }
    if (status != MFX_ERR_NONE) return status;
    encoderOpen_ = true;
    status = MFXVideoENCODE_GetVideoParam(session_, parameters);
    if (status != MFX_ERR_NONE) {
        Close();
        return status;
    }
    notifier_ = notifier;
    parameters_ = *parameters;
    return MFX_ERR_NONE;
}

mfxStatus CIntelMediaH264Core::PointAt(mfxBitstream& bitstream, std::vector<mfxU8>& output,
                                       std::size_t size) {
    try {
        output.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    bitstream.Data = output.data();
    bitstream.DataOffset = 0;
    bitstream.MaxLength = static_cast<mfxU32>(size);
    return MFX_ERR_NONE;
}

mfxStatus CIntelMediaH264Core::EncodeFrame(mfxFrameSurface1* surface, mfxBitstream& bitstream,
                                           std::vector<mfxU8>& output) {
    std::lock_guard hold(lock_);
    if (!encoderOpen_) return MFX_ERR_NOT_INITIALIZED;
    mfxStatus status = MFX_ERR_NONE;
    if (output.empty()) {
        const std::size_t size =
            std::size_t{parameters_.mfx.FrameInfo.Width} * parameters_.mfx.FrameInfo.Height * 3;
        status = PointAt(bitstream, output, size);
        if (status != MFX_ERR_NONE) return status;
    }
    bitstream.Data = output.data();
    bitstream.DataOffset = 0;
    bitstream.MaxLength = static_cast<mfxU32>(output.size());
    mfxSyncPoint sync = nullptr;
    while ((status = MFXVideoENCODE_EncodeFrameAsync(session_, nullptr, surface, &bitstream,
                                                     &sync)) == MFX_WRN_DEVICE_BUSY) {
        SleepOneMillisecond();
    }
    if (status == MFX_ERR_NONE) {
        status = MFXVideoCORE_SyncOperation(session_, sync, MFX_INFINITE);
        if (status < MFX_ERR_NONE) return status;
        mfxEncodeStat statistics{};
        status = MFXVideoENCODE_GetEncodeStat(session_, &statistics);
    } else if (status == MFX_ERR_NOT_ENOUGH_BUFFER) {
        DebugLine(kDebugLineCapacity,
                  "==================MFX_ERR_NOT_ENOUGH_BUFFER============================");
        mfxVideoParam current{};
        status = MFXVideoENCODE_GetVideoParam(session_, &current);
        if (status != MFX_ERR_NONE) return status;
        const std::size_t size = std::size_t{current.mfx.BufferSizeInKB} * 1000;
        if (size <= output.size()) return MFX_ERR_NOT_ENOUGH_BUFFER;
        status = PointAt(bitstream, output, size);
        if (status != MFX_ERR_NONE) return status;
        status = MFXVideoENCODE_EncodeFrameAsync(session_, nullptr, surface, &bitstream, &sync);
        if (status < MFX_ERR_NONE) return status;
        status = MFXVideoCORE_SyncOperation(session_, sync, MFX_INFINITE);
    }
    if (status == MFX_ERR_NONE && notifier_ != nullptr) notifier_->OnBitstreamReady(bitstream);
    return status;
}

void CIntelMediaH264Core::Close() {
    std::lock_guard hold(lock_);
    if (encoderOpen_) MFXVideoENCODE_Close(session_);
    encoderOpen_ = false;
}

CIntelMediaH264Encoder::CIntelMediaH264Encoder()
    : MediaHandle(HandleKind::H264Encoder), sliceRows_(ReadSliceRows()) {
    parameters_.mfx.CodecId = MFX_CODEC_AVC;
    parameters_.mfx.CodecProfile = MFX_PROFILE_AVC_HIGH;
    parameters_.mfx.NumThread = 1;
    parameters_.mfx.TargetUsage = MFX_TARGETUSAGE_BALANCED;
    parameters_.mfx.GopPicSize = 30;
    parameters_.mfx.GopRefDist = 1;
    parameters_.mfx.GopOptFlag = MFX_GOP_STRICT;
    parameters_.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
    parameters_.mfx.TargetKbps = 6000;
    parameters_.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
}

CIntelMediaH264Encoder::~CIntelMediaH264Encoder() {
    UnInit();
}

bool CIntelMediaH264Encoder::Init(std::int32_t width, std::int32_t height, std::int32_t bitRate,
                                  std::int32_t gopLength, bool software, std::int32_t sliceFlag,
                                  IntelBitstreamCallback callback, UserValue context) {
    if (initialised_) return true;
    if (!AcceptedSize(width, height)) return false;
    const auto roundedWidth = static_cast<mfxU16>(AlignUp(width, 16));
    const auto roundedHeight = static_cast<mfxU16>(AlignUp(height, 16));
    mfxInfoMFX& mfx = parameters_.mfx;
    mfx.GopPicSize = static_cast<mfxU16>(gopLength < 0        ? 0
                                         : gopLength > 0xFFFF ? 0xFFFF
                                                              : gopLength);
    mfx.FrameInfo.FourCC = MFX_FOURCC_NV12;
    mfx.FrameInfo.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    mfx.FrameInfo.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    mfx.TargetKbps = TargetKbps(bitRate);
    mfx.FrameInfo.Width = roundedWidth;
    mfx.FrameInfo.Height = roundedHeight;
    mfx.FrameInfo.CropX = mfx.FrameInfo.CropY = 0;
    mfx.FrameInfo.CropW = static_cast<mfxU16>(width);
    mfx.FrameInfo.CropH = static_cast<mfxU16>(height);
    mfx.NumSlice = sliceFlag > 0 ? static_cast<mfxU16>((height + sliceRows_ - 1) / sliceRows_) : 0;
    software_ = software;
    mfxFrameInfo& input = surface_.Info;
    input.FourCC = MFX_FOURCC_NV12;
    input.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    input.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    input.Width = input.CropW = roundedWidth;
    input.Height = input.CropH = roundedHeight;
    input.CropX = input.CropY = 0;
    surface_.Data.Pitch = roundedWidth;
    DebugLine(kDebugLineCapacity, "*****Target Image size is : %d %d*****", roundedWidth,
              roundedHeight);
    if (software) {
        core_.InitSession(kImplSoftware);
    } else if (core_.InitSession(kImplHardwareAny) != MFX_ERR_NONE) {
        DebugLine(kDebugLineCapacity, "****Use Software QuickSync H.264 encoding***");
        core_.InitSession(kImplAutomatic);
    } else {
        DebugLine(kDebugLineCapacity, "****Use Hardware QuickSync H.264 encoding***");
    }
    surface_.Data.TimeStamp = static_cast<mfxU64>(MFX_TIMESTAMP_UNKNOWN);
    mfx.NumThread = 0;
    const auto rate = static_cast<mfxU32>(static_cast<std::int32_t>(frameRate_) * 100);
    mfx.FrameInfo.FrameRateExtN = input.FrameRateExtN = rate;
    mfx.FrameInfo.FrameRateExtD = input.FrameRateExtD = 100;
    const mfxStatus status = core_.Init(&parameters_, this);
    if (status != MFX_ERR_NONE) {
        DebugLine(kDebugLineCapacity, "Fail to init H264 encoder %d", static_cast<int>(status));
        return false;
    }
    frames_ = 0;
    width_ = width;
    height_ = height;
    callback_ = callback;
    context_ = context;
    initialised_ = true;
    return true;
}

std::int32_t CIntelMediaH264Encoder::EncodeYUV420(UserValue value1, UserValue value2,
                                                  UserValue value3, IntelFrameFillCallback fill) {
    if (!initialised_) return -1;
    const std::size_t width = surface_.Info.Width;
    const std::size_t height = surface_.Info.Height;
    const std::size_t chromaBytes = width * (height / 2);
    try {
        if (chroma_.size() < chromaBytes) chroma_.assign(chromaBytes, 0);
        if (luma_.size() < 2 * chromaBytes) luma_.assign(2 * chromaBytes, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (fill != nullptr) {
        fill(context_, width_, height_, static_cast<std::int32_t>(width),
             static_cast<std::int32_t>(height), value1, value2, value2 != 0 ? value3 : 0,
             luma_.data(), chroma_.data());
    }
    surface_.Data.Y = luma_.data();
    surface_.Data.UV = chroma_.data();
    bitstream_.DataOffset = 0;
    bitstream_.DataLength = 0;
    bitstream_.DataFlag = 0;
    const mfxStatus status = core_.EncodeFrame(&surface_, bitstream_, output_);
    ++frames_;
    if (status == MFX_ERR_NONE) return 1;
    return status == MFX_ERR_MORE_DATA ? 0 : -1;
}

void CIntelMediaH264Encoder::UnInit() {
    luma_ = {};
    chroma_ = {};
    output_ = {};
    core_.Close();
    initialised_ = false;
}

mfxStatus CIntelMediaH264Encoder::OnBitstreamReady(const mfxBitstream& bitstream) {
    DeliverBitstream(callback_, context_, bitstream);
    return MFX_ERR_NONE;
}

bool IsH264EncodeSupported() {
    const std::int32_t cached = h264Support.load();
    if (cached >= 0) return cached == 1;
    const bool supported = CIntelMediaH264Core().InitSession(kImplHardwareAny) == MFX_ERR_NONE;
    h264Support.store(supported ? 1 : 0);
    return supported;
}

}  // namespace gpu::intel
