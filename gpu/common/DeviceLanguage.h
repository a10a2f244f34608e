// The few words in which the compute languages differ, so that one source of device functions
// builds as OpenCL C (the program text of the OpenCL encoders), as CUDA (nvcc) and as plain C++
// (the host checks of the shared functions).
//   GLOBAL, LOCAL     address spaces of pointers to device and group memory
//   CONSTANT_TABLE    a table of constants at file scope
//   DEVICE_FN         a function callable from kernels
//   LUT_TABLE, LUT_READ(table, i)  a channel table and one entry of it (a texture object in CUDA)
//   GROUP_BARRIER()   all work-items of a group meet; group memory is visible to all
//   LeadingZeros, MinInt, ClampInt, ClampFloat, AbsInt  the built-ins of OpenCL C
// In C++ and CUDA the device functions live in namespace jpeg_device.
#ifndef TARNEL_GPU_COMMON_DEVICE_LANGUAGE_H
#define TARNEL_GPU_COMMON_DEVICE_LANGUAGE_H

#if defined(__OPENCL_VERSION__)

#define GLOBAL __global
#define LOCAL __local
#define CONSTANT_TABLE __constant
#define DEVICE_FN
#define LUT_TABLE __global const int*
#define LUT_READ(table, i) ((table)[i])
#define GROUP_BARRIER() barrier(CLK_LOCAL_MEM_FENCE)
#define NO_LUT 0

int LeadingZeros(uint value) {
    return (int)clz(value);
}

#else

#include <cstddef>

namespace jpeg_device {

typedef unsigned int uint;
typedef unsigned char uchar;
using std::size_t;

#if defined(__CUDACC__)

#define GLOBAL
#define LOCAL
#define CONSTANT_TABLE static __constant__
#define DEVICE_FN static __device__ inline
#define LUT_TABLE cudaTextureObject_t
#define LUT_READ(table, i) tex1Dfetch<int>((table), (i))
#define GROUP_BARRIER() __syncthreads()
#define NO_LUT 0

DEVICE_FN int LeadingZeros(uint value) {
    return __clz(static_cast<int>(value));
}

#else

#define GLOBAL
#define LOCAL
#define CONSTANT_TABLE static const
#define DEVICE_FN inline
#define LUT_TABLE const int*
#define LUT_READ(table, i) ((table)[i])
#define NO_LUT nullptr

DEVICE_FN int LeadingZeros(uint value) {
    return value == 0 ? 32 : __builtin_clz(value);
}

#endif

DEVICE_FN int MinInt(int a, int b) {
    return a < b ? a : b;
}
DEVICE_FN int ClampInt(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}
DEVICE_FN float ClampFloat(float value, float low, float high) {
    return value < low ? low : value > high ? high : value;
}
DEVICE_FN int AbsInt(int value) {
    return value < 0 ? -value : value;
}

}  // namespace jpeg_device

#endif

#if defined(__OPENCL_VERSION__)
#define MinInt(a, b) min((int)(a), (int)(b))
#define ClampInt(value, low, high) clamp((int)(value), (int)(low), (int)(high))
#define ClampFloat(value, low, high) clamp((float)(value), (float)(low), (float)(high))
#define AbsInt(value) abs((int)(value))
#endif

#endif
