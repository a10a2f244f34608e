/*
 * Supplies frames in ordinary memory through the callback table a media session uses, and groups
 * them into surface arrays for a decoder. Allocating makes zeroed frames whose addresses serve as
 * memory ids, locking turns an id into plane pointers and a pitch, and freeing a response destroys
 * its frames. A surface array allocates and locks its surfaces together, then reports which one is
 * free for use. The allocator owns the memory and must outlive the arrays built on it.
 */
#include "gpu/intel/media/SystemAllocator.h"

#include <new>

#include "gpu/intel/media/MediaSdk.h"

namespace gpu::intel {

namespace {

// Bytes a row takes per pixel, and the whole frame's size, by FourCC; 0 for a FourCC the
// library does not use.
std::uint32_t PixelBytes(mfxU32 fourCC) {
    switch (fourCC) {
        case MFX_FOURCC_NV12:
            return 1;
        case MFX_FOURCC_YUY2:
            return 2;
        case MFX_FOURCC_RGB4:
            return 4;
        default:
            return 0;
    }
}

std::uint64_t FrameBytes(const mfxFrameInfo& info) {
    // 64 bits are needed because the largest RGB4 frame passes 32. For 1920 x 1080 NV12 the pitch
    // is 1920 and the rows round up to 1088: 2088960 bytes of luma, 3133440 with chroma.
    const std::uint64_t pitch = std::uint64_t{AlignUp(info.Width, 32)} * PixelBytes(info.FourCC);
    const std::uint64_t rows = AlignUp(info.Height, 32);
    return info.FourCC == MFX_FOURCC_NV12 ? pitch * rows * 3 / 2 : pitch * rows;
}

}  // namespace

SystemAllocator::SystemAllocator() {
    // The callbacks find their object through this address, so a copied table would still point at
    // the first allocator.
    table_.pthis = this;
    table_.Alloc = [](mfxHDL self, mfxFrameAllocRequest* request, mfxFrameAllocResponse* response) {
        return static_cast<SystemAllocator*>(self)->Alloc(*request, response);
    };
    table_.Lock = [](mfxHDL self, mfxMemId mid, mfxFrameData* data) {
        return static_cast<SystemAllocator*>(self)->Lock(mid, data);
    };
    // A frame's bytes stay in place until Free, so unlocking has nothing to undo.
    table_.Unlock = [](mfxHDL, mfxMemId, mfxFrameData*) { return MFX_ERR_NONE; };
    table_.GetHDL = [](mfxHDL, mfxMemId, mfxHDL*) { return MFX_ERR_UNSUPPORTED; };
    table_.Free = [](mfxHDL self, mfxFrameAllocResponse* response) {
        return static_cast<SystemAllocator*>(self)->Free(response);
    };
}

SystemAllocator::~SystemAllocator() = default;

mfxStatus SystemAllocator::Alloc(const mfxFrameAllocRequest& request,
                                 mfxFrameAllocResponse* response) {
    if (response == nullptr) return MFX_ERR_NULL_PTR;
    if ((request.Type & MFX_MEMTYPE_SYSTEM_MEMORY) == 0) return MFX_ERR_UNSUPPORTED;
    const std::uint64_t bytes = FrameBytes(request.Info);
    // The size is 0 for a FourCC that PixelBytes does not know and for a zero width or height.
    if (bytes == 0 || request.NumFrameSuggested == 0) return MFX_ERR_UNSUPPORTED;
    try {
        auto mids = std::make_unique<std::vector<mfxMemId>>();
        for (mfxU16 i = 0; i < request.NumFrameSuggested; ++i) {
            auto frame = std::make_unique<Frame>();
            frame->info = request.Info;
            frame->bytes.assign(bytes, 0);
            // The id is the frame's heap address, which does not change when the unique_ptr moves
            // into the map.
            mids->push_back(frame.get());
            frames_.emplace(frame.get(), std::move(frame));
        }
        *response = mfxFrameAllocResponse{};
        // This points into the vector that responses_ owns and is also its key, so the caller must
        // hand the same pointer back to Free.
        response->mids = mids->data();
        response->NumFrameActual = request.NumFrameSuggested;
        responses_.emplace(response->mids, std::move(mids));
    } catch (const std::bad_alloc&) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    return MFX_ERR_NONE;
}

mfxStatus SystemAllocator::Lock(mfxMemId mid, mfxFrameData* data) {
    const auto found = frames_.find(mid);
    if (found == frames_.end() || data == nullptr) return MFX_ERR_INVALID_HANDLE;
    Frame& frame = *found->second;
    const std::uint32_t width = AlignUp(frame.info.Width, 32);
    std::uint8_t* base = frame.bytes.data();
    // In mfxFrameData Y shares storage with R, UV with U and G, and V with B, so these defaults
    // have to be written before the switch fills in the real planes.
    data->Y = base;
    data->UV = nullptr;
    data->V = nullptr;
    data->A = nullptr;
    switch (frame.info.FourCC) {
        case MFX_FOURCC_NV12:
            data->Pitch = static_cast<mfxU16>(width);
            // The rounding must match FrameBytes, or the chroma would run outside the buffer; 1920
            // x 1080 puts it at offset 2088960.
            data->UV = base + std::uint64_t{width} * AlignUp(frame.info.Height, 32);
            break;
        case MFX_FOURCC_YUY2:
            data->Pitch = static_cast<mfxU16>(2 * width);
            // Two pixels are stored as Y, U, Y, V, hence the offsets 1 and 3.
            data->U = base + 1;
            data->V = base + 3;
            break;
        default:  // RGB4: B, G, R, A bytes
            data->Pitch = static_cast<mfxU16>(4 * width);
            data->B = base;
            data->G = base + 1;
            data->R = base + 2;
            data->A = base + 3;
            break;
    }
    return MFX_ERR_NONE;
}

mfxStatus SystemAllocator::Free(mfxFrameAllocResponse* response) {
    if (response == nullptr) return MFX_ERR_NULL_PTR;
    const auto found = responses_.find(response->mids);
    if (found == responses_.end()) return MFX_ERR_INVALID_HANDLE;
    // The id list belongs to the response entry, so the frames are erased before the entry.
    for (const mfxMemId mid : *found->second)
        frames_.erase(mid);
    responses_.erase(found);
    response->mids = nullptr;
    response->NumFrameActual = 0;
    return MFX_ERR_NONE;
}

bool SurfaceArray::Allocate(SystemAllocator& allocator, const mfxFrameInfo& info, mfxU16 type,
                            mfxU16 count) {
    Release();
    mfxFrameAllocRequest request{};
    request.Info = info;
    request.Type = type;
    request.NumFrameMin = request.NumFrameSuggested = count > 0 ? count : 1;
    if (allocator.Alloc(request, &response_) != MFX_ERR_NONE) return false;
    // Set only once Alloc has succeeded, so Release has nothing to free after a failed one.
    allocator_ = &allocator;
    surfaces_.assign(response_.NumFrameActual, mfxFrameSurface1{});
    for (std::size_t i = 0; i < surfaces_.size(); ++i) {
        surfaces_[i].Info = info;
        surfaces_[i].Data.MemId = response_.mids[i];
        // Locking fills in the plane pointers and pitch, which stay valid until Release; one
        // failure gives the whole allocation back.
        if (allocator.Lock(response_.mids[i], &surfaces_[i].Data) != MFX_ERR_NONE) {
            Release();
            return false;
        }
    }
    return true;
}

void SurfaceArray::Release() {
    // Plane pointers taken from the surfaces dangle after this, so the decoder must have finished
    // with them.
    if (allocator_ != nullptr) allocator_->Free(&response_);
    allocator_ = nullptr;
    response_ = mfxFrameAllocResponse{};
    surfaces_.clear();
}

int SurfaceArray::FirstUnlocked() const {
    for (std::size_t i = 0; i < surfaces_.size(); ++i) {
        // The session raises Locked while it still needs a surface; decoding into one with a
        // nonzero count would overwrite data in use.
        if (surfaces_[i].Data.Locked == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace gpu::intel
