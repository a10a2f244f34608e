// 3D colour tables on CUDA device 0: uploaded once, shared by reference counting, replaced in
// place, applied synchronously to one interleaved 8- or 16-bit image at a time. Every failing
// runtime call ends the process with exit code 1 after a line on stderr. The registry is not
// locked: one calling thread at a time.
#pragma once

#include <cstdint>

#include "gpu/cuda/CudaRuntime.h"

namespace cuda {

inline constexpr std::int32_t kLut3DMinSize = 2;
inline constexpr std::int32_t kLut3DMaxSize = 256;
inline constexpr std::int32_t kLut3DKind = 2;

struct CudaLut3D {
    std::int32_t kind = kLut3DKind;
    void* deviceTable = nullptr;
    std::int32_t size = 0;
    std::int32_t refCount = 1;
    std::int32_t sizeLog2 = 0;
};

// The halvings that bring N down to 1.
constexpr std::int32_t Lut3DSizeLog2(std::int32_t size) {
    std::int32_t log2 = 0;
    while (size > 1) {
        size >>= 1;
        ++log2;
    }
    return log2;
}

// The constant block of an apply: 2^bits - 1, 2^bits / N, its cube (saturated at the 32-bit
// maximum), log2 N, bits - log2 N, step - 1.
Lut3DParameterBlock Lut3DParameters(std::int32_t bits, std::int32_t size);

// The four layouts of an apply.
enum class Lut3DLayout { Bgr, RgbToBgr, Bgrx, RgbxToBgrx };

// Null for a size outside 2..256, a null table, or no usable device 0.
CudaLut3D* CreateLut3D(const float* table, std::int32_t size);
bool AddRefLut3D(CudaLut3D* handle);
bool ReleaseLut3D(CudaLut3D* handle);
bool UpdateLut3D(CudaLut3D* handle, const float* table, std::int32_t size);
bool ReleaseAllLut3D();
// False for an unknown handle, a side of 0 or below, null buffers, or bits outside 8..16.
bool ApplyLut3D(CudaLut3D* handle, Lut3DLayout layout, std::int32_t width, std::int32_t height,
                std::int32_t bits, const void* source, void* destination);

}  // namespace cuda
