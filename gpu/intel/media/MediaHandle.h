// The common base of the four codec objects behind the Intel_ handles: each carries its kind,
// so that an un-initialise export given another kind of handle refuses it instead of running
// the wrong destructor.
#pragma once

#include <cstdint>

#include "gpu/common/Export.h"

namespace gpu::intel {

enum class HandleKind : std::uint32_t {
    HevcEncoder = 0x45564548,  // "HEVE"
    HevcDecoder = 0x44564548,  // "HEVD"
    H264Encoder = 0x45343648,  // "H64E"
    JpegDecoder = 0x4447504A,  // "JPGD"
};

class MediaHandle {
  public:
    explicit MediaHandle(HandleKind kind) : kind_(kind) {}
    virtual ~MediaHandle() = default;
    MediaHandle(const MediaHandle&) = delete;
    MediaHandle& operator=(const MediaHandle&) = delete;
    HandleKind Kind() const { return kind_; }

  private:
    HandleKind kind_;
};

// The callbacks of the exports; every one gets the caller's context value first.
using IntelBitstreamCallback = void (*)(UserValue context, const std::uint8_t* data,
                                        std::int32_t length);
using IntelFrameFillCallback = void (*)(UserValue context, std::int32_t width, std::int32_t height,
                                        std::int32_t planeWidth, std::int32_t planeHeight,
                                        UserValue value1, UserValue value2, UserValue value3,
                                        std::uint8_t* luma, std::uint8_t* chroma);
using IntelDecodedFrameCallback = void (*)(UserValue context, std::int32_t width,
                                           std::int32_t height, std::uint8_t* luma,
                                           std::uint8_t* chroma);
using IntelJpegFrameCallback = void (*)(UserValue context, std::int32_t width, std::int32_t height,
                                        std::int32_t layout, std::uint8_t* plane1,
                                        std::uint8_t* plane2, std::uint8_t* plane3);

}  // namespace gpu::intel
