// The test side of the encoder: a PoCL manager with its first unit loaded, and a callback
// that collects each stream with the thread it arrived on.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "PoclDevice.h"
#include "gpu/opencl_jpeg/OpenCLExports.h"
#include "platform/testing/TestSupport.h"

namespace gpu {

struct Streams {
    struct Result {
        std::vector<std::uint8_t> bytes;
        std::int32_t length = 0;
        std::thread::id thread;
    };
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Result> results;

    static void Collect(UserValue user, const std::uint8_t* data, std::int32_t length, std::int32_t,
                        std::int32_t, std::int32_t, std::int32_t) {
        auto* self = reinterpret_cast<Streams*>(user);
        std::lock_guard hold(self->mutex);
        self->results.push_back({std::vector<std::uint8_t>(data, data + (length > 0 ? length : 0)),
                                 length, std::this_thread::get_id()});
        self->arrived.notify_all();
    }
    UserValue User() { return reinterpret_cast<UserValue>(this); }
    // The results once `count` have arrived (a minute at most).
    std::vector<Result> WaitFor(std::size_t count) {
        std::unique_lock hold(mutex);
        arrived.wait_for(hold, std::chrono::minutes(1), [&] { return results.size() >= count; });
        return results;
    }
};

// A manager on the test platform with device 0 loaded, for the tests of one process.
class PoclUnitTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(OpenCL_Intialize(&manager_));
        ASSERT_GE(OpenCL_GetDeviceCount(&manager_), 1);
        unit_ = Opencl_DeviceLoad(&manager_, 0);
        ASSERT_NE(unit_, nullptr);
    }
    void TearDown() override {
        EXPECT_TRUE(Opencl_DeviceUnload(unit_));
        EXPECT_TRUE(OpenCL_UnIntialize(&manager_));
    }
    void* Init(std::int32_t width, std::int32_t height, std::int32_t format,
               std::int32_t colour = 0, std::int32_t bits = 8, std::int32_t bayer = 2,
               std::int32_t restart = 0) {
        return Opencl_JpegEncoder_Init(unit_, width, height, format, 0, bits, colour, bayer,
                                       streams_.User(), &Streams::Collect, restart);
    }

    testing_support::TempRegistry store_;  // the unit reads and writes its settings
    CPoclDevice manager_;
    void* unit_ = nullptr;
    Streams streams_;
};

}  // namespace gpu
