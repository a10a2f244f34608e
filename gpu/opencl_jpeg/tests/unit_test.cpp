/*
 * Runs the device manager, the device unit and the encoder entry points end to end on a real
 * OpenCL platform. The fixture tests share one loaded unit and one stream collector. The two build
 * tests create their own manager with a kernel set that is broken or missing. An encode call only
 * accepts a job, and its outcome arrives later through the callback, so tests call WaitFor before
 * they look at results. Encoders are released before their unit, which refuses to unload while one
 * is alive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "EncoderHarness.h"
#include "gpu/opencl_jpeg/OpenCLDeviceUnit.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/JpegDecode.h"

namespace gpu {
namespace {

// All bytes of one pixel get the same value, so a three-byte picture is a grey ramp too. With bpp
// 3, bytes 0 to 2 hold 0 and bytes 3 to 5 hold 1. The values wrap at 251 rather than 256, so with
// width 256 the second row starts at 5 and the rows differ.
std::vector<std::uint8_t> Gradient(std::int32_t width, std::int32_t height, std::int32_t bpp) {
    std::vector<std::uint8_t> picture(std::size_t(width) * height * bpp);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = std::uint8_t((i / bpp) % 251);
    return picture;
}

TEST(PoclDiscoveryTest, FindsTheTestPlatformAndSearchesOnlyOnce) {
    testing_support::TempRegistry store;
    testing_support::DebugCapture debug;
    CPoclDevice manager;
    ASSERT_TRUE(manager.Initialize());
    EXPECT_EQ(manager.DeviceCount(), 1);
    EXPECT_NE(debug.Joined().find(L"OpenCL: installed platform The pocl project"),
              std::wstring::npos);
    EXPECT_NE(debug.Joined().find(L"****OpenCL:device 0,version 3.0 [Support]***"),
              std::wstring::npos);
    // The log has to be emptied here, or the message of the first search would still be found
    // below and the second call could not be told apart from it.
    debug.Clear();
    EXPECT_TRUE(manager.Initialize());
    EXPECT_EQ(debug.Joined().find(L"installed platform"), std::wstring::npos);

    std::array<char, kDeviceNameCapacity> name{};
    std::int32_t major = 0;
    std::int32_t minor = 0;
    EXPECT_TRUE(manager.DeviceInfo(0, name.data(), &major, &minor));
    EXPECT_TRUE(std::string(name.data()).ends_with("(#0)")) << name.data();
    EXPECT_EQ(major, 3);
    EXPECT_GT(manager.ComputeUnits(0), 0);
    // With one device, index 0 is the last valid one. An index equal to the count and a negative
    // index are turned down by a false or zero result.
    EXPECT_FALSE(manager.DeviceInfo(1, name.data(), &major, &minor));
    EXPECT_EQ(manager.ComputeUnits(1), 0);
    EXPECT_EQ(manager.ComputeUnits(-1), 0);

    EXPECT_TRUE(manager.UnInitialize());
    EXPECT_EQ(manager.DeviceCount(), 0);
    EXPECT_TRUE(manager.Initialize());  // searches again
    EXPECT_EQ(manager.DeviceCount(), 1);
}

TEST_F(PoclUnitTest, LoadIsCachedByIndexAndUnloadWaitsForTheEncoders) {
    EXPECT_EQ(Opencl_DeviceLoad(&manager_, 0), unit_);
    // The device count is one past the last valid index, so this load has to give null.
    EXPECT_EQ(Opencl_DeviceLoad(&manager_, OpenCL_GetDeviceCount(&manager_)), nullptr);
    void* encoder = Init(256, 128, 100);
    ASSERT_NE(encoder, nullptr);
    // The unload reports false instead of releasing the unit under a live encoder.
    EXPECT_FALSE(Opencl_DeviceUnload(unit_));
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(encoder));
}

// Two encoders share the unit and three jobs are queued before any result is read. The checks
// after the loop rely on results arriving in the order of submission: index 0 is the first grey
// picture and index 2 is the grey picture with quality 80.
TEST_F(PoclUnitTest, EncodesOnTheWorkerAndTheStreamDecodes) {
    const std::thread::id caller = std::this_thread::get_id();
    void* grey = Init(256, 128, 100);
    void* colour = Init(256, 128, 200);
    ASSERT_NE(grey, nullptr);
    ASSERT_NE(colour, nullptr);
    const auto greyPicture = Gradient(256, 128, 1);
    const auto bgrPicture = Gradient(256, 128, 3);
    const std::array<std::uint8_t, 4> app1 = {'E', 'x', 'i', 'f'};
    ASSERT_TRUE(Opencl_JpegEncode(grey, 256, 128, 90, greyPicture.data(), app1.data(), 4));
    ASSERT_TRUE(Opencl_JpegEncode(colour, 256, 128, 90, bgrPicture.data(), nullptr, 0));
    ASSERT_TRUE(Opencl_JpegEncode(grey, 256, 128, 80, greyPicture.data(), nullptr, 0));
    const auto results = streams_.WaitFor(3);
    ASSERT_EQ(results.size(), 3U);
    for (const auto& result : results) {
        // The callback has to run on another thread than the one that called Opencl_JpegEncode.
        EXPECT_NE(result.thread, caller);
        ASSERT_GT(result.length, 0);
        const auto decoded = jpeg_test::DecodeStream(result.bytes.data(), result.bytes.size());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, 256);
        EXPECT_EQ(decoded->height, 128);
    }
    const auto contains = [](const std::vector<std::uint8_t>& bytes, std::string_view text) {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    };
    EXPECT_TRUE(contains(results[0].bytes, "Exif"));
    EXPECT_FALSE(contains(results[2].bytes, "Exif"));  // an APP1 length of 0 removes it
    EXPECT_NE(results[0].bytes, results[2].bytes);     // quality 80 refreshed the tables
    // The optional is read without a check, because the loop above has already asserted that this
    // same stream decodes.
    const auto greyDecoded = jpeg_test::DecodeStream(results[0].bytes.data(), results[0].length);
    EXPECT_TRUE(greyDecoded->grey);
    // Pixel 100 lies in the first row, where the ramp gives it the value 100. The margin of 8
    // allows for the loss at quality 90.
    EXPECT_NEAR(greyDecoded->pixels[100], greyPicture[100], 8);
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(grey));
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(colour));
}

TEST_F(PoclUnitTest, EncodersAreReleasedInAnyOrder) {
    // The orders release the oldest, the newest and the middle encoder first, so removal is tried
    // at each position.
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}};
    for (const auto& order : orders) {
        std::array<void*, 3> encoders = {Init(128, 128, 100), Init(256, 128, 200),
                                         Init(256, 256, 600)};
        for (void* encoder : encoders)
            ASSERT_NE(encoder, nullptr);
        for (const int i : order) {
            // Tried before every release, so with three, two and one encoders alive. The last one
            // alone must still hold the unit.
            EXPECT_FALSE(Opencl_DeviceUnload(unit_));
            EXPECT_TRUE(Opencl_JpegEncoder_UnInit(encoders[std::size_t(i)]));
        }
    }
}

// Two threads initialising encoders on one unit at once: each gets its own input buffers and
// encodes (the allocate requests are serialised as a whole).
TEST_F(PoclUnitTest, ConcurrentInitialisationsEachGetTheirBuffers) {
    constexpr int kThreads = 4;
    // Sized before the threads start, so each thread writes its own element and nothing
    // reallocates. That is why no lock is needed.
    std::vector<void*> encoders(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value, since the loop changes it while threads run. The widths
        // are 128, 144, 160 and 176, so the encoders ask for different sizes.
        threads.emplace_back([&, t] { encoders[std::size_t(t)] = Init(128 + 16 * t, 128, 100); });
    }
    // All threads are joined before the main thread reads the encoder pointers they wrote.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_NE(encoders[std::size_t(t)], nullptr);
        const auto picture = Gradient(128 + 16 * t, 128, 1);
        EXPECT_TRUE(Opencl_JpegEncode(encoders[std::size_t(t)], 128 + 16 * t, 128, 75,
                                      picture.data(), nullptr, 0));
    }
    const auto results = streams_.WaitFor(kThreads);
    ASSERT_EQ(results.size(), std::size_t(kThreads));
    for (const auto& result : results)
        EXPECT_GT(result.length, 0);
    for (void* encoder : encoders)
        EXPECT_TRUE(Opencl_JpegEncoder_UnInit(encoder));
}

// A failed program build is not a load error: the unit still reports ready, an encoder can be
// created and an encode is accepted. The failure shows only as a stream of length 0 in the
// callback.
TEST(PoclBuildTest, ABrokenSourceLeavesTheUnitReadyAndLogsTheBuild) {
    testing_support::TempRegistry store;
    testing_support::DebugCapture debug;
    CPoclDevice manager(kBrokenKernels);
    ASSERT_TRUE(manager.Initialize());
    COpenCLDeviceUnit* unit = manager.LoadUnit(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->Ready());
    EXPECT_NE(debug.Joined().find(L"undeclared_name"), std::wstring::npos);
    Streams streams;
    // Called directly, because this test has its own manager and unit and so cannot use the
    // fixture's Init.
    void* encoder = Opencl_JpegEncoder_Init(unit, 128, 128, 100, 0, 8, 0, 2, streams.User(),
                                            &Streams::Collect, 0);
    ASSERT_NE(encoder, nullptr);
    const auto picture = Gradient(128, 128, 1);
    EXPECT_TRUE(Opencl_JpegEncode(encoder, 128, 128, 75, picture.data(), nullptr, 0));
    const auto results = streams.WaitFor(1);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].length, 0);  // the kernel is missing: not encoded
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(encoder));
    EXPECT_TRUE(manager.UnloadUnit(unit));
}

TEST(PoclBuildDeathTest, AMissingKernelResourceEndsTheProcessAtLoad) {
    // The threadsafe style runs the binary again for the child process instead of continuing from
    // a plain fork, which matters in a program that has already started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child only, so the exit leaves this process alone. The expected
    // code is masked because a POSIX exit status keeps just the low 8 bits.
    EXPECT_EXIT(
        {
            testing_support::TempRegistry store;
            testing_support::ScopedEnvironment debug("TARNEL_DEBUG", "1");
            CPoclDevice manager(kMissingKernels);
            manager.Initialize();
            manager.LoadUnit(0);
        },
        testing::ExitedWithCode(platform::kResourceNotFound & 0xFF),
        "FindResource failed with error 1814");
}

}  // namespace
}  // namespace gpu
