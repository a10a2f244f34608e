// The fake encoder and video pre-processor.
#include <algorithm>
#include <cstring>

#include "FakeRuntime.h"

namespace fake_mfx {

// A 32-bit FNV-1a hash over the luma rows and then the interleaved chroma rows. Just the first
// `width` bytes of each row count, so the same picture gives the same value at any pitch; this
// lets a test hash its own buffers and compare with what the encoder saw.
std::uint32_t PlaneChecksum(const std::uint8_t* luma, const std::uint8_t* chroma,
                            std::uint32_t pitch, std::uint32_t width, std::uint32_t height) {
    std::uint32_t hash = 2166136261u;
    // `hash` is captured by reference, so the chroma rows continue from the luma result and
    // swapping the planes changes the value.
    const auto rows = [&](const std::uint8_t* plane, std::uint32_t count) {
        for (std::uint32_t y = 0; y < count; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                hash = (hash ^ plane[std::size_t{y} * pitch + x]) * 16777619u;
            }
        }
    };
    rows(luma, height);
    rows(chroma, height / 2);
    return hash;
}

// A fixed prefix for the codec followed by the four checksum bytes, 15 bytes for AVC and 16
// otherwise. The first six bytes of the AVC form are the delimiter that Delivered takes off.
std::vector<std::uint8_t> CodedPicture(mfxU32 codec, std::uint32_t checksum) {
    std::vector<std::uint8_t> coded =
        codec == MFX_CODEC_AVC
            ? std::vector<std::uint8_t>{0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65}
            : std::vector<std::uint8_t>{0, 0, 0, 1, 0x46, 0x01, 0, 0, 0, 1, 0x26, 0x01};
    // Lowest byte first: 0x11223344 is appended as 44, 33, 22, 11.
    for (int shift = 0; shift < 32; shift += 8)
        coded.push_back((checksum >> shift) & 0xFF);
    return coded;
}

}  // namespace fake_mfx

using fake_mfx::detail::Find;
using fake_mfx::detail::TheRuntime;

namespace {

// The encoder of an open session, else null (with the status to return).
_mfxSession* Encoder(fake_mfx::detail::Runtime& runtime, mfxSession session, mfxStatus* status) {
    // The lookup reads shared state, so the caller has to hold the runtime's mutex. The status is
    // an error even on success and may be returned just when the result is null.
    _mfxSession* found = Find(runtime, session);
    *status = found == nullptr ? MFX_ERR_INVALID_HANDLE : MFX_ERR_NOT_INITIALIZED;
    return found != nullptr && found->encodeOpen ? found : nullptr;
}

// The frame sides have to be multiples of 16, with the crop inside them: a picture of 1280x720
// needs a frame height of 736 and a CropH of 720. The sums are computed as int, so they cannot
// wrap at 16 bits.
bool ValidFrame(const mfxFrameInfo& info) {
    return info.Width > 0 && info.Height > 0 && info.Width % 16 == 0 && info.Height % 16 == 0 &&
           info.CropX + info.CropW <= info.Width && info.CropY + info.CropH <= info.Height;
}

}  // namespace

mfxStatus MFXVideoENCODE_Query(mfxSession session, mfxVideoParam* in, mfxVideoParam* out) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    if (Find(runtime, session) == nullptr) return MFX_ERR_INVALID_HANDLE;
    if (out == nullptr) return MFX_ERR_NULL_PTR;
    // Parameters are copied through without being judged; ValidFrame is applied in
    // MFXVideoENCODE_Init. With a null `in` nothing is written.
    if (in != nullptr && in != out) *out = *in;
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoENCODE_QueryIOSurf(mfxSession session, mfxVideoParam* parameters,
                                     mfxFrameAllocRequest* request) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    if (Find(runtime, session) == nullptr) return MFX_ERR_INVALID_HANDLE;
    *request = fake_mfx::detail::Request(parameters->mfx.FrameInfo, MFX_MEMTYPE_FROM_ENCODE,
                                         runtime.settings.encodeSurfaces);
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoENCODE_Init(mfxSession session, mfxVideoParam* parameters) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    _mfxSession* found = Find(runtime, session);
    if (found == nullptr) return MFX_ERR_INVALID_HANDLE;
    runtime.log.encodeInits.push_back(*parameters);
    // Errors are negative and warnings positive. A configured error ends here with the encoder
    // still closed, while a configured warning goes through the checks, opens the encoder and is
    // returned at the end.
    if (runtime.settings.encodeInitResult < MFX_ERR_NONE) return runtime.settings.encodeInitResult;
    if (parameters->mfx.CodecId == MFX_CODEC_HEVC &&
        !fake_mfx::detail::HevcPluginLoaded(runtime, *found, true)) {
        return MFX_ERR_UNSUPPORTED;
    }
    if (!ValidFrame(parameters->mfx.FrameInfo)) return MFX_ERR_INVALID_VIDEO_PARAM;
    found->encodeParameters = *parameters;
    found->encodeOpen = true;
    return runtime.settings.encodeInitResult;
}

mfxStatus MFXVideoENCODE_Close(mfxSession session) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    mfxStatus status;
    _mfxSession* found = Encoder(runtime, session, &status);
    if (found == nullptr) return status;
    found->encodeOpen = false;
    // Pictures not drained before closing are lost. The count of encoded pictures is left as it
    // is.
    found->heldPictures.clear();
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoENCODE_GetVideoParam(mfxSession session, mfxVideoParam* parameters) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    mfxStatus status;
    _mfxSession* found = Encoder(runtime, session, &status);
    if (found == nullptr) return status;
    *parameters = found->encodeParameters;
    // The buffer size comes from the settings and replaces whatever was given to Init, so a test
    // can choose what the caller allocates.
    parameters->mfx.BufferSizeInKB = runtime.settings.bufferSizeInKB;
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoENCODE_GetEncodeStat(mfxSession session, mfxEncodeStat* statistics) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    mfxStatus status;
    _mfxSession* found = Encoder(runtime, session, &status);
    if (found == nullptr) return status;
    *statistics = mfxEncodeStat{};
    // Counts the pictures written to a bitstream; those still held back are not included.
    statistics->NumFrame = found->encodedPictures;
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoENCODE_EncodeFrameAsync(mfxSession session, mfxEncodeCtrl*,
                                          mfxFrameSurface1* surface, mfxBitstream* bitstream,
                                          mfxSyncPoint* sync) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    mfxStatus status;
    _mfxSession* found = Encoder(runtime, session, &status);
    if (found == nullptr) return status;
    if (bitstream == nullptr || sync == nullptr) return MFX_ERR_NULL_PTR;
    auto& settings = runtime.settings;
    // Comes before any change to the held pictures, so the same surface can be submitted again
    // without being coded twice.
    if (settings.encodeBusy > 0) {
        --settings.encodeBusy;
        return MFX_WRN_DEVICE_BUSY;
    }
    runtime.log.encodeBufferSizes.push_back(bitstream->MaxLength);
    const mfxFrameInfo& info = found->encodeParameters.mfx.FrameInfo;
    std::uint32_t checksum = 0;
    // A null surface means draining. The checksum covers the crop given to Init, not the one in
    // the surface's own information, and is taken at once, so the caller's surface is not needed
    // after this call.
    if (surface != nullptr) {
        checksum = fake_mfx::PlaneChecksum(surface->Data.Y, surface->Data.UV, surface->Data.Pitch,
                                           info.CropW, info.CropH);
    }
    // A queue of checksums, oldest first, standing for pictures accepted but not yet output.
    auto& held = found->heldPictures;
    // Counts the queue as if this picture had joined it. With a delay of 2, the first and second
    // picture give 1 and 2 and are held, and the third gives 3 and outputs the first. While
    // draining, anything left is enough.
    const std::size_t after = held.size() + (surface != nullptr ? 1 : 0);
    const bool outputs =
        surface != nullptr ? after > static_cast<std::size_t>(settings.encodeDelay) : after > 0;
    if (!outputs) {
        if (surface != nullptr) held.push_back(checksum);
        return MFX_ERR_MORE_DATA;
    }
    // The queue is empty here when there is no delay, and then the current picture itself is
    // coded.
    const auto coded = fake_mfx::CodedPicture(found->encodeParameters.mfx.CodecId,
                                              held.empty() ? checksum : held.front());
    const std::uint64_t room =
        std::uint64_t{bitstream->MaxLength} - bitstream->DataOffset - bitstream->DataLength;
    // Returns before the queue is touched, so the caller can repeat the call with the same surface
    // and a larger buffer. The setting forces this answer one time and then clears itself.
    if (settings.notEnoughBufferOnce || bitstream->Data == nullptr || room < coded.size()) {
        settings.notEnoughBufferOnce = false;
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    }
    // Pushing before popping keeps the order right and also covers a delay of 0, where the picture
    // just added is the one removed.
    if (surface != nullptr) held.push_back(checksum);
    held.pop_front();
    // Appended behind data already in the bitstream, so earlier pictures that have not been taken
    // out stay intact.
    std::memcpy(bitstream->Data + bitstream->DataOffset + bitstream->DataLength, coded.data(),
                coded.size());
    bitstream->DataLength += static_cast<mfxU32>(coded.size());
    ++found->encodedPictures;
    *sync = fake_mfx::detail::NewSync(runtime);
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoVPP_QueryIOSurf(mfxSession session, mfxVideoParam* parameters,
                                  mfxFrameAllocRequest request[2]) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    if (Find(runtime, session) == nullptr) return MFX_ERR_INVALID_HANDLE;
    // Entry 0 describes the input side and entry 1 the output side; both ask for the same
    // configured number of surfaces.
    const mfxFrameInfo* sides[2] = {&parameters->vpp.In, &parameters->vpp.Out};
    for (int i = 0; i < 2; ++i) {
        request[i] = fake_mfx::detail::Request(*sides[i], MFX_MEMTYPE_FROM_VPPIN,
                                               runtime.settings.vppSurfaces);
    }
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoVPP_Init(mfxSession session, mfxVideoParam* parameters) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    _mfxSession* found = Find(runtime, session);
    if (found == nullptr) return MFX_ERR_INVALID_HANDLE;
    // Any parameters are accepted, so a test learns what was asked for from this log.
    runtime.log.vppInits.push_back(*parameters);
    found->vppParameters = *parameters;
    found->vppOpen = true;
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoVPP_Close(mfxSession session) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    _mfxSession* found = Find(runtime, session);
    if (found == nullptr) return MFX_ERR_INVALID_HANDLE;
    if (!found->vppOpen) return MFX_ERR_NOT_INITIALIZED;
    found->vppOpen = false;
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoVPP_RunFrameVPPAsync(mfxSession session, mfxFrameSurface1* in,
                                       mfxFrameSurface1* out, mfxExtVppAuxData*,
                                       mfxSyncPoint* sync) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    _mfxSession* found = Find(runtime, session);
    if (found == nullptr) return MFX_ERR_INVALID_HANDLE;
    if (!found->vppOpen) return MFX_ERR_NOT_INITIALIZED;
    // Answered before a pixel is copied, so `out` is unchanged and the caller can try again.
    if (runtime.settings.vppBusy > 0) {
        --runtime.settings.vppBusy;
        return MFX_WRN_DEVICE_BUSY;
    }
    // The crop both sides share is copied row by row, each side at its own pitch.
    const std::uint32_t width = std::min(in->Info.CropW, out->Info.CropW);
    // The smaller crop of the two sides limits the copy, so neither surface is overrun; nothing is
    // scaled or converted.
    const std::uint32_t height = std::min(in->Info.CropH, out->Info.CropH);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(out->Data.Y + std::size_t{y} * out->Data.Pitch,
                    in->Data.Y + std::size_t{y} * in->Data.Pitch, width);
    }
    // Interleaved chroma has half the rows but the same number of bytes in each, hence `width`
    // again.
    for (std::uint32_t y = 0; y < height / 2; ++y) {
        std::memcpy(out->Data.UV + std::size_t{y} * out->Data.Pitch,
                    in->Data.UV + std::size_t{y} * in->Data.Pitch, width);
    }
    *sync = fake_mfx::detail::NewSync(runtime);
    return MFX_ERR_NONE;
}
