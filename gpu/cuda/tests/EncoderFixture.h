// A device loaded on the stand-in with a small maximum frame, encoders whose deliveries are
// collected as concatenated streams (a callback can be held at a gate), and test pictures.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "gpu/cuda/DeviceProcessor.h"
#include "gpu/cuda/Exports.h"
#include "gpu/cuda/FrameSize.h"
#include "gpu/cuda/tests/StandInRuntime.h"
#include "platform/testing/TestSupport.h"

namespace cuda_test {

using namespace std::chrono_literals;

// The stand-in's streams in their creation order.
inline constexpr std::int32_t kUploadStream = 0;
inline constexpr std::int32_t kDownloadStream = 1;
inline constexpr std::int32_t kComputeStream = 2;

// The deliveries of one encoder, each as the concatenated stream.
struct Deliveries {
    // Guards the streams, the gate and the entry count, which the callback and the test's waits
    // share.
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::vector<std::uint8_t>> streams;
    bool held = false;         // a callback waits at the gate while set
    std::int32_t entered = 0;  // callbacks begun

    // Counts deliveries since the start, not since the call: with two already stored, WaitFor(2)
    // returns at once. False means the timeout passed first.
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = 120s) {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, timeout, [&] { return streams.size() >= count; });
    }
    bool WaitForEntered(std::int32_t count, std::chrono::milliseconds timeout = 120s) {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, timeout, [&] { return entered >= count; });
    }
    // The notification is needed on release, since a callback waiting at the gate looks at `held`
    // again only when woken.
    void Hold(bool on) {
        std::lock_guard guard(lock);
        held = on;
        arrived.notify_all();
    }
    std::size_t Count() {
        std::lock_guard guard(lock);
        return streams.size();
    }
    // The entry is announced before the gate, so WaitForEntered can see a callback that is being
    // held. The wait gives up the lock, which leaves Hold, Count and other callbacks free to run
    // meanwhile; the parts are copied only after the gate opens, so a held callback's delivery is
    // not yet in `streams`.
    static std::int32_t Callback(gpu::UserValue user, const std::uint8_t* data, std::int32_t size,
                                 const std::uint8_t* header, std::int32_t headerLength,
                                 const std::uint8_t* trailer, std::int32_t trailerLength) {
        auto* self = reinterpret_cast<Deliveries*>(user);
        std::unique_lock guard(self->lock);
        ++self->entered;
        self->arrived.notify_all();
        self->arrived.wait(guard, [&] { return !self->held; });
        std::vector<std::uint8_t> stream(header, header + headerLength);
        stream.insert(stream.end(), data, data + size);
        stream.insert(stream.end(), trailer, trailer + trailerLength);
        self->streams.push_back(std::move(stream));
        self->arrived.notify_all();
        return 0;
    }
};

// A fixed pattern, the same on each run. The i / 97 term shifts it every 97 bytes, so it does not
// simply repeat after 256: byte 97 is (3589 + 11) & 0xFF = 16, where i * 37 alone would give 5.
inline std::vector<std::uint8_t> TestPicture(std::int32_t width, std::int32_t height,
                                             std::int32_t bytesPerPixel) {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height * bytesPerPixel);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<std::uint8_t>((i * 37 + (i / 97) * 11) & 0xFF);
    }
    return picture;
}

// Polls `done` for up to a minute: sanitizer builds on a loaded machine are slow.
inline bool Eventually(const std::function<bool()>& done) {
    // 30000 sleeps of 2 ms make the minute; the time spent in `done` itself comes on top.
    for (int i = 0; i < 30000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    // One more look, for a condition that came true during the last sleep.
    return done();
}

class CudaJpegTest : public ::testing::Test {
  protected:
    // The maximum frame is set before the load, so the device is loaded with the small one already
    // in place.
    void SetUp() override {
        cuda::ResetFrameSizeForTesting();
        cuda::SetBufferSize(2049, 2049);
        device_ = ::cuda_Device_Load(0);
        ASSERT_NE(device_, nullptr);
    }
    // Opens the callback gate and the three streams before unloading, because work that a test
    // left held could not finish. The leak checks come last, when the unload has had its chance to
    // free everything. The null check covers a failed load in SetUp, after which this still runs.
    void TearDown() override {
        deliveries_.Hold(false);
        for (const std::int32_t stream : {kUploadStream, kDownloadStream, kComputeStream}) {
            standIn_.Runtime().HoldStream(stream, false);
        }
        if (device_ != nullptr) {
            EXPECT_TRUE(::cuda_Device_Unload(device_));
        }
        cuda::ResetFrameSizeForTesting();
        EXPECT_EQ(standIn_.Runtime().LiveAllocations(), 0);
        EXPECT_EQ(standIn_.Runtime().LiveStreams(), 0);
    }
    cuda::CudaDeviceProcessor& Processor() {
        return *static_cast<cuda::CudaDeviceProcessor*>(device_);
    }
    void* Init(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t bits = 8,
               bool colour = false, bool restart = false) {
        // The address of deliveries_ travels as the user value, and Deliveries::Callback casts it
        // back.
        return ::cuda_JpegEncoder_Init(device_, width, height, format, 0, bits, colour, 2,
                                       reinterpret_cast<gpu::UserValue>(&deliveries_),
                                       &Deliveries::Callback, restart);
    }
    // Waits until the lists hold `expected`.
    bool ListsBecome(const cuda::CudaDeviceProcessor::ListCounts& expected) {
        return Eventually([&] { return Processor().BatchListCounts() == expected; });
    }

    testing_support::TempRegistry registry_;
    ScopedStandIn standIn_;
    void* device_ = nullptr;
    Deliveries deliveries_;
};

}  // namespace cuda_test
