// The simulated GPU JPEG device behind encoder kind 2: it takes copies of the images handed to
// it, encodes them one after another on its own worker thread and delivers each stream to the
// encoder's callback as head, body and tail, in submission order, exactly once per image.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "pixmorph/detail/TurboJpeg.h"

class CJPegEncoderCallback;

namespace pixmorph::detail {

class JpegGpuDevice {
  public:
    // At most this many images wait inside the device; Submit blocks while it is full, as an
    // upload to a busy device does.
    static constexpr std::size_t kQueueDepth = 16;

    JpegGpuDevice(CJPegEncoderCallback* callback, int quality);
    // Encodes and delivers every image still held, then ends the worker.
    ~JpegGpuDevice();
    JpegGpuDevice(const JpegGpuDevice&) = delete;
    JpegGpuDevice& operator=(const JpegGpuDevice&) = delete;

    // The source layouts the device takes: 100 and 101 at 8 bits, 200, 400 and 900 at 24 bits,
    // 600 and 700 at 16 bits.
    static bool Accepts(std::uint32_t format, std::uint32_t bitDepth);

    // Copies the image and its EXIF bytes for encoding; false for a layout the device does not
    // take or when memory runs out.
    bool Submit(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                std::uint32_t format, const std::uint8_t* pixels, const std::uint8_t* exif,
                std::uint32_t exifLength);

  private:
    struct Job {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t format = 0;
        std::uint32_t bitDepth = 0;
        std::vector<std::uint8_t> pixels;
        std::vector<std::uint8_t> exif;
    };

    void Run();
    // Encodes one job into stream_ and splits it; false when the image could not be encoded.
    bool EncodeJob(Job& job);
    void Deliver();

    CJPegEncoderCallback* callback_;
    int quality_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    // Worker-only state.
    TurboCompressor compressor_;
    std::vector<std::uint8_t> converted_;
    std::vector<std::uint8_t> stream_;
    std::vector<std::uint8_t> head_;
    std::size_t bodyBegin_ = 0;
    std::size_t bodyEnd_ = 0;
    std::thread worker_;  // last: started once everything above exists
};

}  // namespace pixmorph::detail
