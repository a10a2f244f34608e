/*
 * Hands out kernels by name from a map that owns them, so callers must not release what Get
 * returns.
 */
#include "gpu/opencl_jpeg/KernelCache.h"

namespace gpu {

void KernelCache::Reset(cl_program program) {
    for (const auto& [name, kernel] : kernels_)
        clReleaseKernel(kernel);
    kernels_.clear();
    program_ = program;
}

cl_kernel KernelCache::Get(const char* name, cl_int& status) {
    if (const auto found = kernels_.find(std::string_view(name)); found != kernels_.end()) {
        status = CL_SUCCESS;
        return found->second;
    }
    if (program_ == nullptr) {
        status = CL_INVALID_PROGRAM;
        return nullptr;
    }
    cl_kernel kernel = clCreateKernel(program_, name, &status);
    // A failed creation is not stored, so the next Get tries again.
    if (status != CL_SUCCESS) return nullptr;
    kernels_.emplace(name, kernel);
    return kernel;
}

}  // namespace gpu
