// Stand-ins of the NVIDIA video driver libraries: loaders that fill the CUDA driver, encoder and
// decoder tables with functions over a scripted in-memory device. The encoder's bitstream of a
// picture is the NV12 input buffer itself (pitch included), so tests can check the copy byte for
// byte; the parser runs a scripted stream of sequence and picture records.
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

// One record of a scripted stream for the stand-in parser: the payload of a chunk is an array
// of these. A sequence record starts a sequence, a picture record decodes and displays one
// picture of the last accepted sequence.
struct FakeStreamRecord {
    enum class Kind : std::uint32_t { Sequence, Picture } kind = Kind::Picture;
    cudaVideoCodec codec = cudaVideoCodec_H264;
    std::uint32_t codedWidth = 0;
    std::uint32_t codedHeight = 0;
    std::int32_t displayWidth = 0;
    std::int32_t displayHeight = 0;
    cudaVideoChromaFormat chroma = cudaVideoChromaFormat_420;
    std::int32_t pictureIndex = 0;
};

// The byte at `offset` of the NV12 picture the stand-in decoder maps for a surface.
inline std::uint8_t FakeMappedByte(std::int32_t pictureIndex, std::size_t offset) {
    return static_cast<std::uint8_t>(pictureIndex * 37 + offset * 3 + offset / 2048);
}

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

    // The decoder.
    bool cuvidMissing = false;
    int computeOnlyDriver = 0;
    std::uint32_t decodePitch = 2048;
    CUVIDDECODECREATEINFO decoderCreated{};
    int decodersCreated = 0;
    int decodersDestroyed = 0;
    int parsersDestroyed = 0;
    int locksDestroyed = 0;
    int streamsCreated = 0;
    int streamsDestroyed = 0;
    int contextLocks = 0;
    int contextUnlocks = 0;
    int maps = 0;
    int unmaps = 0;
    std::vector<std::int32_t> decoded;  // picture indices, in decode order
    std::vector<std::uint8_t> mapped;   // the picture mapped last
    CUVIDPARSERPARAMS parser{};
    bool sequenceAccepted = false;  // the parser's state from one chunk to the next

    std::uint32_t PitchFor(std::uint32_t width) const {
        return inputPitch != 0 ? inputPitch : (width + 255) / 256 * 256 + 256;
    }
};

// The driver library of that soname can be loaded on this machine (then the paths of a missing
// driver cannot be tried for real).
bool DriverLibraryPresent(const char* soname);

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
