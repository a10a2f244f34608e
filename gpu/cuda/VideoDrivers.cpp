/*
 * One process-wide atomic pointer holds the loader set in use, null meaning the real one; the
 * scoped override swaps its set in and puts the previous one back.
 */
#include "gpu/cuda/VideoDrivers.h"

#include <atomic>

namespace cuda {
namespace {

const VideoDriverLoaders realLoaders{cuda_load_functions,  cuda_free_functions,
                                     nvenc_load_functions, nvenc_free_functions,
                                     cuvid_load_functions, cuvid_free_functions};
std::atomic<const VideoDriverLoaders*> installedLoaders{nullptr};

}  // namespace

const VideoDriverLoaders& CurrentVideoDriverLoaders() {
    const VideoDriverLoaders* installed = installedLoaders.load();
    return installed != nullptr ? *installed : realLoaders;
}

// Keeps the address, so `loaders` must outlive this object; nested overrides must end in reverse
// order.
ScopedVideoDriverLoaders::ScopedVideoDriverLoaders(const VideoDriverLoaders& loaders)
    : previous_(installedLoaders.exchange(&loaders)) {}

ScopedVideoDriverLoaders::~ScopedVideoDriverLoaders() {
    installedLoaders.store(previous_);
}

}  // namespace cuda
