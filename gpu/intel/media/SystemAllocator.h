// System-memory frames for the media sessions, and the surface arrays built on them. A frame's
// rows have a pitch of its width rounded up to 32 (twice that for YUY2, four times for RGB4);
// the interleaved UV plane of NV12 starts after the luma rows rounded up to 32.
#pragma once

#include <mfx/mfxvideo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace gpu::intel {

class SystemAllocator {
  public:
    SystemAllocator();
    ~SystemAllocator();
    SystemAllocator(const SystemAllocator&) = delete;
    SystemAllocator& operator=(const SystemAllocator&) = delete;

    // The table a session is given through MFXVideoCORE_SetFrameAllocator.
    mfxFrameAllocator* Table() { return &table_; }

    mfxStatus Alloc(const mfxFrameAllocRequest& request, mfxFrameAllocResponse* response);
    mfxStatus Lock(mfxMemId mid, mfxFrameData* data);
    mfxStatus Free(mfxFrameAllocResponse* response);

  private:
    struct Frame {
        mfxFrameInfo info;
        std::vector<std::uint8_t> bytes;
    };
    mfxFrameAllocator table_{};
    std::map<mfxMemId, std::unique_ptr<Frame>> frames_;
    std::map<mfxMemId*, std::unique_ptr<std::vector<mfxMemId>>> responses_;
};

// The surfaces of one allocation: each with the frame information and locked once, so that
// its plane pointers stay valid while it lives.
class SurfaceArray {
  public:
    SurfaceArray() = default;
    ~SurfaceArray() { Release(); }
    SurfaceArray(const SurfaceArray&) = delete;
    SurfaceArray& operator=(const SurfaceArray&) = delete;

    // `count` frames (at least 1) of `info` from `allocator`; false when they cannot be had.
    bool Allocate(SystemAllocator& allocator, const mfxFrameInfo& info, mfxU16 type, mfxU16 count);
    void Release();

    std::size_t Size() const { return surfaces_.size(); }
    mfxFrameSurface1& operator[](std::size_t index) { return surfaces_[index]; }
    // The index of the first surface the session does not hold; -1 when all are held.
    int FirstUnlocked() const;

  private:
    SystemAllocator* allocator_ = nullptr;
    mfxFrameAllocResponse response_{};
    std::vector<mfxFrameSurface1> surfaces_;
};

}  // namespace gpu::intel
