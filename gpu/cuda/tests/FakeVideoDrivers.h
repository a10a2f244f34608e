// Stand-ins of the NVIDIA video driver libraries: loaders that fill the CUDA driver and encoder
// tables with functions over a scripted in-memory device. The encoder's bitstream of a picture
// is the NV12 input buffer itself (pitch included), so tests can check the copy byte for byte.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "gpu/cuda/VideoDrivers.h"

namespace cuda_test {

struct FakeInputBuffer {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bytes;  // pitch x height x 3 / 2
};

struct FakeBitstream {
    std::vector<std::uint8_t> payload;
    bool encoded = false;
};

struct FakeVideoDrivers {
    // Loading.
    bool cudaMissing = false;
    bool nvencMissing = false;
    bool nvencEntryMissing = false;
    NVENCSTATUS createInstanceStatus = NV_ENC_SUCCESS;

    // The CUDA driver.
    int deviceCount = 1;
    int major = 7;
    int minor = 5;
    int contextsCreated = 0;
    int contextsDestroyed = 0;

    // The encoder session.
    NVENCSTATUS openStatus = NV_ENC_SUCCESS;
    bool h264Listed = true;
    bool hqListed = true;
    std::uint32_t inputPitch = 0;  // 0: the width rounded up to 256, plus 256
    NVENCSTATUS createInputStatus = NV_ENC_SUCCESS;
    // Statuses of the next picture submissions (then success).
    std::deque<NVENCSTATUS> encodeStatuses;
    NV_ENC_INITIALIZE_PARAMS initialised{};
    NV_ENC_CONFIG config{};
    bool encoderInitialised = false;
    int encodersDestroyed = 0;
    int endOfStreams = 0;
    int locksOfUnencoded = 0;
    std::vector<std::unique_ptr<FakeInputBuffer>> inputs;
    std::vector<std::unique_ptr<FakeBitstream>> bitstreams;
    int inputsDestroyed = 0;
    int bitstreamsDestroyed = 0;

    std::uint32_t PitchFor(std::uint32_t width) const {
        return inputPitch != 0 ? inputPitch : (width + 255) / 256 * 256 + 256;
    }
};

// Installs the loaders over `fake` while it lives.
class ScopedFakeVideoDrivers {
  public:
    explicit ScopedFakeVideoDrivers(FakeVideoDrivers& fake);
    ~ScopedFakeVideoDrivers();
    ScopedFakeVideoDrivers(const ScopedFakeVideoDrivers&) = delete;
    ScopedFakeVideoDrivers& operator=(const ScopedFakeVideoDrivers&) = delete;

  private:
    cuda::ScopedVideoDriverLoaders loaders_;
};

}  // namespace cuda_test
