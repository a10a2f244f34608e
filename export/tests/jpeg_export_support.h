// Frames and file checks for the JPEG writer's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "export/tests/export_test_support.h"
#include "platform/Endian.h"
#include "seqlib/Codes.h"
#include "tests/support/JpegDecode.h"
#include "tests/support/JpegTestFrames.h"
#include "tests/support/SimulatedGpu.h"
#include "video/GPUManager.h"

namespace jpeg_export_test {

// A smooth frame (8-bit grey or 24-bit BGR) whose pattern depends on `seed`.
inline export_test::ImagePtr GradientImage(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t format, std::uint32_t seed = 0) {
    const std::uint32_t channels = format == kFormatMono ? 1 : 3;
    export_test::ImagePtr image(new CQuorinImage);
    image->Allocate(width, height, 8 * channels, 8, format);
    const std::vector<std::uint8_t> pixels = jpeg_test::Gradient(width, height, channels, seed);
    std::copy(pixels.begin(), pixels.end(), image->GetImageData()->plane0);
    image->SetTimestamp(1700000000, 250, 0);
    return image;
}

inline std::vector<std::uint8_t> FileBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The JPEG file decoded, or empty when it is missing or not a JPEG.
inline std::optional<jpeg_test::Decoded> DecodeFile(const std::wstring& path) {
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    if (bytes.empty()) return std::nullopt;
    return jpeg_test::DecodeStream(bytes.data(), bytes.size());
}

// The pixels of an 8-bit image as a vector.
inline std::vector<std::uint8_t> PixelsOf(const CQuorinImage& image) {
    const std::uint8_t* p = image.GetImageData()->plane0;
    return {p, p + image.GetImageInfo()->imageSize};
}

// Gives the image an encoded JPEG record (user-data kind 1) holding `stream`, with its length
// word set to `lengthWord` (the real length when 0).
inline void AttachRecord(CQuorinImage& image, const std::vector<std::uint8_t>& stream,
                         std::int32_t lengthWord = 0) {
    std::uint8_t* block = image.AllocateUserData(1, static_cast<std::int32_t>(stream.size()), 0);
    std::copy(stream.begin(), stream.end(), block + 4);
    if (lengthWord != 0) platform::StoreLE<std::int32_t>(block, lengthWord);
}

// Makes the program's GPU device manager list the simulated devices while the object lives.
class SimulatedGpuDevices {
  public:
    SimulatedGpuDevices() {
        theGPUManager.UnInitialize();
        theGPUManager.EnumerateDevices();
    }
    ~SimulatedGpuDevices() { theGPUManager.UnInitialize(); }
    SimulatedGpuDevices(const SimulatedGpuDevices&) = delete;
    SimulatedGpuDevices& operator=(const SimulatedGpuDevices&) = delete;

  private:
    jpeg_test::SimulatedGpuBackend backend_;
};

}  // namespace jpeg_export_test
