// The NVIDIA driver libraries of the video codecs (the CUDA driver, the encoder and the parser
// and decoder), reached through the function tables their dynamic loaders fill. The loaders in
// use are the real ones (which open the libraries by soname) unless a test installed others
// that fill the same tables.
#pragma once

#include <ffnvcodec/dynlink_loader.h>

namespace cuda {

// Each load returns 0 and a filled table, or non-zero and a null table; each free releases a
// table of its own load.
struct VideoDriverLoaders {
    int (*loadCuda)(CudaFunctions** table, void* log) = nullptr;
    void (*freeCuda)(CudaFunctions** table) = nullptr;
    int (*loadNvenc)(NvencFunctions** table, void* log) = nullptr;
    void (*freeNvenc)(NvencFunctions** table) = nullptr;
    int (*loadCuvid)(CuvidFunctions** table, void* log) = nullptr;
    void (*freeCuvid)(CuvidFunctions** table) = nullptr;
};

const VideoDriverLoaders& CurrentVideoDriverLoaders();

// Installs `loaders` in place of the real ones while it lives (tests).
class ScopedVideoDriverLoaders {
  public:
    explicit ScopedVideoDriverLoaders(const VideoDriverLoaders& loaders);
    ~ScopedVideoDriverLoaders();
    ScopedVideoDriverLoaders(const ScopedVideoDriverLoaders&) = delete;
    ScopedVideoDriverLoaders& operator=(const ScopedVideoDriverLoaders&) = delete;

  private:
    const VideoDriverLoaders* previous_;
};

// One loaded table, freed with it; null until loaded or when its library or an entry point
// is missing.
template <typename Table>
class DriverTable {
  public:
    using LoadFunction = int (*)(Table**, void*);
    using FreeFunction = void (*)(Table**);
    DriverTable() = default;
    ~DriverTable() { Release(); }
    DriverTable(const DriverTable&) = delete;
    DriverTable& operator=(const DriverTable&) = delete;

    bool Load(LoadFunction load, FreeFunction free) {
        Release();
        free_ = free;
        if (load(&table_, nullptr) != 0) table_ = nullptr;
        return table_ != nullptr;
    }
    void Release() {
        if (table_ != nullptr) free_(&table_);
        table_ = nullptr;
    }
    Table* operator->() const { return table_; }
    explicit operator bool() const { return table_ != nullptr; }

  private:
    Table* table_ = nullptr;
    FreeFunction free_ = nullptr;
};

// Loads the table through the loaders in use.
inline bool LoadDriver(DriverTable<CudaFunctions>& table) {
    const auto& loaders = CurrentVideoDriverLoaders();
    return table.Load(loaders.loadCuda, loaders.freeCuda);
}
inline bool LoadDriver(DriverTable<NvencFunctions>& table) {
    const auto& loaders = CurrentVideoDriverLoaders();
    return table.Load(loaders.loadNvenc, loaders.freeNvenc);
}
inline bool LoadDriver(DriverTable<CuvidFunctions>& table) {
    const auto& loaders = CurrentVideoDriverLoaders();
    return table.Load(loaders.loadCuvid, loaders.freeCuvid);
}

}  // namespace cuda
