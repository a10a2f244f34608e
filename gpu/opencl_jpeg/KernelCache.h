// The kernel objects of a built program, each created by name on first use and kept until the
// cache goes; one thread at a time uses a cache (a unit's worker), since a kernel's arguments
// are set on the object itself.
#pragma once

#include <map>
#include <string>

#include "gpu/opencl_jpeg/OpenCL.h"

namespace gpu {

class KernelCache {
  public:
    KernelCache() = default;
    ~KernelCache() { Reset(nullptr); }
    KernelCache(const KernelCache&) = delete;
    KernelCache& operator=(const KernelCache&) = delete;

    // Forgets the kernels of the previous program.
    void Reset(cl_program program);
    // The kernel, or null with the creation error in `status` when the program has none of
    // that name (or there is no program).
    cl_kernel Get(const char* name, cl_int& status);

  private:
    cl_program program_ = nullptr;
    std::map<std::string, cl_kernel, std::less<>> kernels_;
};

}  // namespace gpu
