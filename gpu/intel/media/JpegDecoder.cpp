/*
 * Decodes one JPEG picture per call through a media session and passes the planes of the result to
 * a callback. Initialisation opens the session, installs the allocator and selects system memory
 * for output; the codec itself starts only with the first picture, whose header gives the size of
 * the surfaces. Later calls reuse that setup: they submit the caller's bytes, wait for the sync
 * point and, on success, run the callback before returning. The session, the surfaces and the
 * flags that record how far setup has got are shared by these steps, and closing resets them.
 */
#include "gpu/intel/media/JpegDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/ByteReader.h"

namespace gpu::intel {

namespace {

constexpr mfxVersion kJpegApiVersion = ApiVersion(1, 3);

// Layout codes of the frame callback.
constexpr std::int32_t kLayoutNv12 = 0;
constexpr std::int32_t kLayoutYuy2 = 1;
// Luma only: an NV12 surface with a monochrome chroma format, delivered with null second and third
// planes.
constexpr std::int32_t kLayoutMono = 2;
constexpr std::int32_t kLayoutRgb4 = 3;

// A synced picture is one that the decoder returned with a sync point.
bool HasPicture(mfxStatus status, mfxSyncPoint sync) {
    // A warning can come with or without a picture, and only the sync point tells the two apart.
    return status == MFX_ERR_NONE || (status > MFX_ERR_NONE && sync != nullptr);
}

}  // namespace

std::optional<mfxU16> ParseAviPicStruct(std::span<const std::uint8_t> picture) {
    const auto start = std::adjacent_find(picture.begin(), picture.end(),
                                          [](auto a, auto b) { return a == 0xFF && b == 0xD8; });
    if (start == picture.end()) return std::nullopt;
    platform::ByteReader reader(picture.subspan(start - picture.begin() + 2));
    // APP0 has to follow the start-of-image marker directly; another segment first, or too few
    // bytes, gives unknown rather than progressive.
    if (reader.U8() != 0xFF || reader.U8() != 0xE0 || !reader.Ok()) {
        return mfxU16{MFX_PICSTRUCT_UNKNOWN};
    }
    const std::uint16_t length = reader.U16BE();
    // The length counts its own two bytes: 00 10 is 16, so 14 bytes of payload follow. A length of
    // 0 or 1 would wrap below zero and is taken as an empty payload.
    platform::ByteReader segment = reader.Sub(length >= 2 ? length - 2u : 0u);
    const auto identifier = segment.Bytes(4);
    // Ok is tested first so that memcmp does not run on a short read. A segment without the tag,
    // such as a JFIF one, counts as progressive.
    if (!segment.Ok() || std::memcmp(identifier.data(), "AVI1", 4) != 0) {
        return mfxU16{MFX_PICSTRUCT_PROGRESSIVE};
    }
    switch (segment.U8()) {
        case 0:
            return segment.Ok() ? mfxU16{MFX_PICSTRUCT_PROGRESSIVE} : mfxU16{MFX_PICSTRUCT_UNKNOWN};
        case 1:
            return mfxU16{MFX_PICSTRUCT_FIELD_TFF};
        case 2:
            return mfxU16{MFX_PICSTRUCT_FIELD_BFF};
        default:
            return mfxU16{MFX_PICSTRUCT_UNKNOWN};
    }
}

bool CIntelMediaJpegDecoder::InitWithCallback(bool forceSoftware, IntelJpegFrameCallback callback,
                                              UserValue context) {
    // A repeated call succeeds but keeps the first callback, context and library choice.
    if (initialised_) return true;
    callback_ = callback;
    context_ = context;
    forceSoftware_ = forceSoftware;
    JpegDecodeParams parameters;
    parameters.useHardwareLibrary = !forceSoftware;
    if (Init(parameters) == MFX_ERR_NONE) {
        initialised_ = true;
        headerParsed_ = false;
    }
    return initialised_;
}

mfxStatus CIntelMediaJpegDecoder::Init(const JpegDecodeParams& parameters) {
    // Software comes last in the list, so a machine without a usable hardware implementation can
    // still get a session.
    const mfxStatus opened = parameters.useHardwareLibrary
                                 ? OpenSession({kImplHardwareAny, kImplHardware, kImplSoftware},
                                               kJpegApiVersion, false, &session_)
                                 : OpenSession({kImplSoftware}, kJpegApiVersion, false, &session_);
    if (CheckStatus(opened, kJpegDecoderSource, __LINE__) != MFX_ERR_NONE) return opened;
    decoderOpen_ = true;
    parameters_.mfx.CodecId = parameters.codec;
    if (parameters.memoryType != 0) return MFX_ERR_UNSUPPORTED;
    mfxStatus status = CheckStatus(CreateAllocator(), kJpegDecoderSource, __LINE__);
    if (status != MFX_ERR_NONE) return status;
    status = CheckStatus(InitMfxParams(parameters), kJpegDecoderSource, __LINE__);
    return status;
}

mfxStatus CIntelMediaJpegDecoder::CreateAllocator() {
    return MFXVideoCORE_SetFrameAllocator(session_, allocator_.Table());
}

mfxStatus CIntelMediaJpegDecoder::InitMfxParams(const JpegDecodeParams& parameters) {
    const auto rotation = RotationCode(parameters.rotation);
    if (!rotation) return MFX_ERR_UNSUPPORTED;
    rotation_ = parameters.rotation;
    parameters_.mfx.Rotation = *rotation;
    // One operation in flight is enough, because DecodeAndDeliver syncs each picture before
    // another is submitted.
    parameters_.AsyncDepth = 1;
    parameters_.IOPattern = MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    return MFX_ERR_NONE;
}

bool CIntelMediaJpegDecoder::AllocFrames() {
    mfxStatus status = MFXVideoDECODE_Query(session_, &parameters_, &parameters_);
    // Query reads and writes the same structure, so this warning means that parameters_ now holds
    // corrected values, which the steps below use.
    if (status == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) status = MFX_ERR_NONE;
    if (CheckStatus(status, kJpegDecoderSource, __LINE__) != MFX_ERR_NONE) return false;
    mfxFrameAllocRequest request{};
    status =
        AcceptPartialAcceleration(MFXVideoDECODE_QueryIOSurf(session_, &parameters_, &request));
    if (CheckStatus(status, kJpegDecoderSource, __LINE__) != MFX_ERR_NONE) return false;
    const mfxU16 type = MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_DECODE;
    return surfaces_.Allocate(allocator_, parameters_.mfx.FrameInfo, type,
                              request.NumFrameSuggested);
}

bool CIntelMediaJpegDecoder::ParseHeader(std::span<const std::uint8_t> picture) {
    if (const auto picStruct = ParseAviPicStruct(picture)) {
        parameters_.mfx.FrameInfo.PicStruct = *picStruct;
    }
    MFXVideoDECODE_DecodeHeader(session_, &bitstream_, &parameters_);
    if (!AllocFrames()) return false;
    if (rotation_ == 90 || rotation_ == 270) {
        mfxFrameInfo& info = parameters_.mfx.FrameInfo;
        std::swap(info.Width, info.Height);
        std::swap(info.CropX, info.CropY);
        std::swap(info.CropW, info.CropH);
        std::swap(info.AspectRatioW, info.AspectRatioH);
    }
    const mfxStatus status = AcceptPartialAcceleration(MFXVideoDECODE_Init(session_, &parameters_));
    if (CheckStatus(status, kJpegDecoderSource, __LINE__) != MFX_ERR_NONE) {
        // headerParsed_ stays false, so the next picture goes through the header and the
        // allocation again.
        surfaces_.Release();
        return false;
    }
    headerParsed_ = true;
    return true;
}

bool CIntelMediaJpegDecoder::DecodePicture(std::int32_t byteCount, const std::uint8_t* data) {
    if (!initialised_) return false;
    if (byteCount < 0 || (data == nullptr && byteCount > 0)) {
        DebugLine(kDebugLineCapacity, "JPEG Decoder refused a picture of %d bytes", byteCount);
        return false;
    }
    bitstream_ = mfxBitstream{};
    // Only a pointer is stored, so the caller's bytes must stay valid until this call returns.
    bitstream_.Data = const_cast<std::uint8_t*>(data);
    bitstream_.DataLength = bitstream_.MaxLength = static_cast<mfxU32>(byteCount);
    const std::span<const std::uint8_t> picture(data, static_cast<std::size_t>(byteCount));
    if (!headerParsed_ && !ParseHeader(picture)) return false;
    // First pass: the picture itself. A decoder that keeps it asks for more data, and the
    // second pass drains it.
    const int first = DecodeAndDeliver(&bitstream_);
    if (first == 1) return true;
    // A 0 covers no free surface, a warning without a picture and an unfinished sync; none is
    // retried. Other negative codes, MFX_ERR_MORE_DATA among them, go on to the draining pass.
    if (first == 0 || first == MFX_ERR_MORE_SURFACE) return false;
    return DecodeAndDeliver(nullptr) == 1;
}

int CIntelMediaJpegDecoder::DecodeAndDeliver(mfxBitstream* bitstream) {
    const int index = surfaces_.FirstUnlocked();
    if (index < 0) return 0;
    mfxFrameSurface1* output = nullptr;
    mfxSyncPoint sync = nullptr;
    const mfxStatus status =
        MFXVideoDECODE_DecodeFrameAsync(session_, bitstream, &surfaces_[index], &output, &sync);
    // Warnings are positive and are folded into 0; MFX_WRN_IN_EXECUTION is 1 and would otherwise
    // read as a delivered picture.
    if (!HasPicture(status, sync)) return status > MFX_ERR_NONE ? 0 : status;
    const mfxStatus synced = MFXVideoCORE_SyncOperation(session_, sync, kDecodeWait);
    if (synced != MFX_ERR_NONE || output == nullptr) return synced > MFX_ERR_NONE ? 0 : synced;
    ++pictures_;
    DeliverPicture(*output);
    return 1;
}

// The planes point into a surface that a later picture may overwrite, so the callback has to copy
// what it wants to keep. It gets the crop size and no pitch: rows of an NV12 surface 1008 wide lie
// 1024 bytes apart.
void CIntelMediaJpegDecoder::DeliverPicture(const mfxFrameSurface1& surface) {
    if (callback_ == nullptr) return;
    const mfxFrameInfo& info = surface.Info;
    const mfxFrameData& data = surface.Data;
    switch (info.FourCC) {
        case MFX_FOURCC_NV12:
            if (info.ChromaFormat == MFX_CHROMAFORMAT_MONOCHROME) {
                callback_(context_, info.CropW, info.CropH, kLayoutMono, data.Y, nullptr, nullptr);
            } else {
                callback_(context_, info.CropW, info.CropH, kLayoutNv12, data.Y, data.UV, nullptr);
            }
            break;
        case MFX_FOURCC_YUY2:
            callback_(context_, info.CropW, info.CropH, kLayoutYuy2, data.Y, data.U, data.V);
            break;
        case MFX_FOURCC_RGB4:
            // Pixels are stored as B, G, R, A, so the first plane starts two bytes into the first
            // pixel and the third at its first byte.
            callback_(context_, info.CropW, info.CropH, kLayoutRgb4, data.R, data.G, data.B);
            break;
        default:
            break;
    }
}

// The decoder is closed before the surfaces it works on are freed, and the session goes last
// because closing the decoder needs it. The reset members make a second call, such as the
// destructor's, pass over the session.
void CIntelMediaJpegDecoder::Close() {
    if (session_ != nullptr) {
        if (decoderOpen_) MFXVideoDECODE_Close(session_);
        surfaces_.Release();
        MFXClose(session_);
    }
    session_ = nullptr;
    decoderOpen_ = false;
    initialised_ = false;
    headerParsed_ = false;
}

}  // namespace gpu::intel
