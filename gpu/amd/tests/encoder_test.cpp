/*
 * Drives the H.264 encoder from the exported calls down to a scripted component. A picture goes in
 * through ATI_H264Encode_YUV420, whose callback fills an NV12 surface; the fake component writes a
 * digest of that surface as its coded bytes, and a polling thread hands these to
 * Received::Callback. Comparing them with ExpectedDigest checks content, order and count at once.
 * UnInit drains the encoder, so the tests read the digests after it. Scripts and registry values
 * have to be set before Init.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeMediaPlatform.h"
#include "gpu/amd/media/AtiMediaExports.h"
#include "platform/Registry.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"

namespace gpu {
namespace {

using namespace std::chrono_literals;
using fake::As;
using testing_support::PrintTo;

// Rows of 320 bytes get a pitch of 512, as the fake rounds up to 256, so code that confuses width
// with pitch gives a different digest.
constexpr std::int32_t kWidth = 320;
constexpr std::int32_t kHeight = 240;

// Writes picture number `p1` as a pattern of its own into the NV12 planes.
void FillPicture(UserValue, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 std::int32_t, UserValue p1, UserValue, UserValue, std::uint8_t* y,
                 std::uint8_t* uv) {
    for (std::int32_t row = 0; row < height; ++row) {
        for (std::int32_t column = 0; column < width; ++column) {
            // The sum wraps to a byte: picture 2, row 1, column 3 gives 62 + 3 + 3 = 68. The step
            // of 31 is odd, so no two of the first 256 pictures have the same luma.
            y[row * pitch + column] = static_cast<std::uint8_t>(p1 * 31 + row * 3 + column);
        }
    }
    // NV12 has half as many chroma rows, but each is `width` bytes long, as U and V alternate in
    // it.
    for (std::int32_t row = 0; row < height / 2; ++row) {
        for (std::int32_t column = 0; column < width; ++column) {
            uv[row * pitch + column] = static_cast<std::uint8_t>(p1 * 17 + row + column * 5);
        }
    }
}

// Repeats the fill on a surface with the fake's pitch and digests it with the function the fake
// encoder uses. The padding behind each row is not part of the digest, so its content does not
// matter.
std::uint64_t ExpectedDigest(UserValue picture) {
    fake::FakeSurface surface(kWidth, kHeight, fake::FakePitch(kWidth));
    const amf::Plane y = surface.PlaneAt(0);
    FillPicture(0, kWidth, kHeight, y.pitch, kHeight, picture, 0, 0, y.pixels,
                surface.PlaneAt(1).pixels);
    return fake::PictureDigest(surface);
}

// What the bitstream callback received, from the polling thread.
struct Received {
    std::mutex mutex;
    std::vector<std::uint64_t> digests;
    std::vector<std::int32_t> lengths;

    // Runs on the polling thread, hence the lock. `user` carries the address of the Received
    // object, which has to outlive the encoder.
    static void Callback(UserValue user, const std::uint8_t* data, std::int32_t length) {
        auto& self = *reinterpret_cast<Received*>(user);
        std::lock_guard hold(self.mutex);
        self.lengths.push_back(length);
        std::uint64_t digest = 0;
        // A length other than 8 leaves the digest at 0, so the entry still counts but stands out
        // in the comparison. Copying the bytes puts no demand on the alignment of `data`.
        if (length == sizeof digest) std::memcpy(&digest, data, sizeof digest);
        self.digests.push_back(digest);
    }
    UserValue User() { return reinterpret_cast<UserValue>(this); }
};

class EncoderTest : public testing::Test {
  protected:
    EncoderTest() {
        fake::FakeAdapter adapter;
        adapter.description = "Radeon";
        platform.direct3d9Adapters = {adapter};
    }
    void* Init(std::int32_t height = kHeight) {
        return ATI_H264Encode_Init(0, kWidth, height, 4'000'000, 30, 0, &pitch, &Received::Callback,
                                   received.User());
    }
    std::shared_ptr<fake::FakeComponent> Component() { return platform.runtime->LastComponent(); }

    testing_support::TempRegistry store;
    fake::FakeMediaPlatform platform;
    ScopedMediaPlatform installed{platform};
    Received received;
    // No surface has a negative pitch, so a failed Init that writes here is noticed.
    std::int32_t pitch = -7;
};

// Without stored rows nothing is written to the registry and the encoder uses its default. At
// height 1080 that gives 2 slices, while a stored 4000 gives 3.
struct PropertyCase {
    const char* name;
    std::optional<std::uint32_t> storedSliceRows;
    std::int32_t height;
    std::int64_t expectedSlices;
};

class EncoderPropertyTest : public EncoderTest, public testing::WithParamInterface<PropertyCase> {};

TEST_P(EncoderPropertyTest, SetsTheEncoderUpInOrder) {
    const PropertyCase& c = GetParam();
    if (c.storedSliceRows) {
        platform::Registry::CurrentUser().SetDword(L"Software\\Tessal", L"H264SliceRows",
                                                   *c.storedSliceRows);
    }
    void* encoder = Init(c.height);
    ASSERT_NE(encoder, nullptr);
    const auto recorded = Component()->properties.All();
    std::vector<std::string> names;
    for (const auto& property : recorded)
        names.push_back(property.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Usage", "TargetBitrate", "FrameSize", "FrameRate",
                                               "BPicturesPattern", "GOPSize", "QualityPreset",
                                               "SlicesPerFrame", "ProfileLevel"}));
    // Stops the test before the indexing below could run past the end, as the check above lets it
    // go on.
    ASSERT_EQ(recorded.size(), 9U);
    // As gives an empty optional for another type, so these lines check the type of each value as
    // well as its number.
    EXPECT_EQ(As<std::int64_t>(recorded[0].value), 0);
    EXPECT_EQ(As<std::int64_t>(recorded[1].value), 4'000'000);
    EXPECT_EQ(As<amf::Size>(recorded[2].value), (amf::Size{kWidth, c.height}));
    EXPECT_EQ(As<amf::Rate>(recorded[3].value), (amf::Rate{30, 1}));
    EXPECT_EQ(As<std::int64_t>(recorded[4].value), 0);
    EXPECT_EQ(As<std::int64_t>(recorded[5].value), 30);
    EXPECT_EQ(As<std::int64_t>(recorded[6].value), 1);
    EXPECT_EQ(As<std::int64_t>(recorded[7].value), c.expectedSlices);
    EXPECT_EQ(As<std::int64_t>(recorded[8].value), 51);
    EXPECT_EQ(Component()->Snapshot().initCalls, 1);
    EXPECT_EQ(pitch, fake::FakePitch(kWidth));
    EXPECT_TRUE(ATI_H264Encode_UnInit(encoder));
}

INSTANTIATE_TEST_SUITE_P(Slices, EncoderPropertyTest,
                         testing::Values(PropertyCase{"rows320_h1080", std::nullopt, 1080, 2},
                                         PropertyCase{"rows250_h1080", 4000, 1080, 3},
                                         PropertyCase{"rows320_h320", std::nullopt, 320, 1}),
                         testing_support::CaseName());

TEST_F(EncoderTest, EveryPictureArrivesIntactAfterBusyRetriesAndTheDrain) {
    // Three busy answers come first; after them the component holds up to 3 inputs and finishes
    // one only while more than 2 are held. Two pictures are thus left inside until UnInit drains
    // it.
    platform.runtime->encoderScript.submitResults = {amf::Result::InputFull, amf::Result::InputFull,
                                                     amf::Result::InputFull};
    platform.runtime->encoderScript.capacity = 3;
    platform.runtime->encoderScript.latency = 2;  // pictures stay in the encoder a while
    void* encoder = Init();
    ASSERT_NE(encoder, nullptr);
    constexpr UserValue kPictures = 24;
    for (UserValue picture = 0; picture < kPictures; ++picture) {
        ASSERT_TRUE(ATI_H264Encode_YUV420(encoder, picture, 0, 0, &FillPicture));
    }
    const auto component = Component();
    EXPECT_TRUE(ATI_H264Encode_UnInit(encoder));
    std::vector<std::uint64_t> expected;
    for (UserValue picture = 0; picture < kPictures; ++picture) {
        expected.push_back(ExpectedDigest(picture));
    }
    EXPECT_EQ(received.digests, expected);  // the last ones too: the encoder was drained
    const auto counts = component->Snapshot();
    // Exactly 24: a refused submission is tried again, and no picture goes in twice.
    EXPECT_EQ(counts.accepted, static_cast<int>(kPictures));
    EXPECT_GE(counts.refusedBusy, 3);
    EXPECT_TRUE(counts.drained);
    EXPECT_GE(counts.endsReported, 1);
    EXPECT_TRUE(counts.terminated);
    EXPECT_TRUE(std::is_sorted(counts.startTimes.begin(), counts.startTimes.end()));
    EXPECT_GT(counts.startTimes.front(), 0);
    EXPECT_EQ(platform.runtime->contextsTerminated, 1);
}

TEST_F(EncoderTest, TheFillCallbackGetsTheSurfaceLayout) {
    struct Call {
        std::int32_t width, height, pitch, height2;
        UserValue user, p1, p2, p3;
        std::uint8_t *y, *uv;
    };
    // A lambda that captures cannot become a plain function pointer; a static local can be used
    // without being captured.
    static Call call;
    void* encoder = ATI_H264Encode_Init(0, kWidth, kHeight, 1000, 10, 0, &pitch, nullptr, 0x1234);
    ASSERT_NE(encoder, nullptr);
    ASSERT_TRUE(ATI_H264Encode_YUV420(
        encoder, 11, 22, 33,
        [](UserValue user, std::int32_t width, std::int32_t height, std::int32_t rowPitch,
           std::int32_t height2, UserValue p1, UserValue p2, UserValue p3, std::uint8_t* y,
           std::uint8_t* uv) {
            call = {width, height, rowPitch, height2, user, p1, p2, p3, y, uv};
        }));
    EXPECT_EQ(call.width, kWidth);
    EXPECT_EQ(call.height, kHeight);
    EXPECT_EQ(call.height2, kHeight);
    EXPECT_EQ(call.pitch, pitch);
    EXPECT_EQ(call.user, 0x1234U);
    EXPECT_EQ(call.p1 + call.p2 + call.p3, 66U);
    // Chroma follows luma directly: with a pitch of 512 it starts 512 * 240 = 122,880 bytes
    // further on.
    EXPECT_EQ(call.uv, call.y + static_cast<std::ptrdiff_t>(pitch) * kHeight);
    EXPECT_FALSE(ATI_H264Encode_YUV420(encoder, 0, 0, 0, nullptr));
    ATI_H264Encode_UnInit(encoder);
}

TEST_F(EncoderTest, AStoppedEncoderRefusesPictures) {
    CATIH264Encoder encoder;
    EXPECT_FALSE(encoder.EncodeYUV420(0, 0, 0, &FillPicture));
    ASSERT_TRUE(encoder.Init(platform, 0, kWidth, kHeight, 1000, 10, &pitch, &Received::Callback,
                             received.User()));
    EXPECT_TRUE(encoder.EncodeYUV420(0, 0, 0, &FillPicture));
    encoder.UnInit();
    EXPECT_FALSE(encoder.EncodeYUV420(1, 0, 0, &FillPicture));
    // The picture accepted before UnInit is still delivered, and the refused ones leave nothing.
    EXPECT_EQ(received.digests, std::vector<std::uint64_t>{ExpectedDigest(0)});
}

TEST_F(EncoderTest, ThePollingThreadEndsAtTheEndOfTheStream) {
    platform.runtime->encoderScript.endAtOnce = true;
    void* encoder = Init();
    ASSERT_NE(encoder, nullptr);
    const auto component = Component();
    while (component->Snapshot().endsReported == 0)
        std::this_thread::sleep_for(1ms);
    // Gives a thread that was still polling time to ask again; a count that stays at 1 shows that
    // it has stopped.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(component->Snapshot().queries, 1);  // no polling after the end
    EXPECT_TRUE(ATI_H264Encode_YUV420(encoder, 0, 0, 0, &FillPicture));
    EXPECT_TRUE(ATI_H264Encode_UnInit(encoder));
    EXPECT_TRUE(received.digests.empty());
}

TEST_F(EncoderTest, OutputWithoutABufferIsReleasedUnseen) {
    platform.runtime->encoderScript.outputsSurfaces = true;
    void* encoder = Init();
    ASSERT_NE(encoder, nullptr);
    for (UserValue picture = 0; picture < 3; ++picture) {
        ASSERT_TRUE(ATI_H264Encode_YUV420(encoder, picture, 0, 0, &FillPicture));
    }
    const auto component = Component();
    ATI_H264Encode_UnInit(encoder);
    EXPECT_EQ(component->Snapshot().outputs, 3);
    EXPECT_TRUE(received.digests.empty());
}

TEST_F(EncoderTest, AnEncoderHoldingEverySurfaceDoesNotHangTheCaller) {
    // With room for 100 the component is not the one to refuse. The encoder runs out of surfaces
    // instead, and has to answer false within 8 pictures rather than wait for one to come back.
    platform.runtime->encoderScript.capacity = 100;
    platform.runtime->encoderScript.latency = 100;  // lets go of nothing until drained
    void* encoder = Init();
    ASSERT_NE(encoder, nullptr);
    bool refused = false;
    UserValue picture = 0;
    for (; picture < 8 && !refused; ++picture) {
        refused = !ATI_H264Encode_YUV420(encoder, picture, 0, 0, &FillPicture);
    }
    EXPECT_TRUE(refused);
    ATI_H264Encode_UnInit(encoder);
    // The loop counts the refused picture too: if the fifth is refused, `picture` ends at 5 and 4
    // were accepted.
    EXPECT_EQ(received.digests.size(), picture - 1);  // the accepted ones, once drained
}

struct InitFailureCase {
    const char* name;
    void (*arrange)(fake::FakeMediaPlatform&);
    std::int32_t width;
};

class EncoderInitFailureTest : public EncoderTest,
                               public testing::WithParamInterface<InitFailureCase> {};

TEST_P(EncoderInitFailureTest, GivesNoHandle) {
    GetParam().arrange(platform);
    EXPECT_EQ(ATI_H264Encode_Init(0, GetParam().width, kHeight, 1000, 10, 0, &pitch,
                                  &Received::Callback, received.User()),
              nullptr);
    EXPECT_EQ(pitch, -7);
    // There is no component when the runtime, the context or its creation fails. Where one was
    // made, the failed Init must have terminated it, as the caller has no handle to do so.
    if (const auto component = Component()) {
        EXPECT_TRUE(component->Snapshot().terminated);
    }
}

// The first five cases each fail one step later: runtime, context, component, its Init, surfaces.
// zero_width passes a width of 0 on a platform where nothing else is wrong.
INSTANTIATE_TEST_SUITE_P(
    Failures, EncoderInitFailureTest,
    testing::Values(
        InitFailureCase{"no_runtime",
                        [](fake::FakeMediaPlatform& p) { p.runtimeInstalled = false; }, kWidth},
        InitFailureCase{"context",
                        [](fake::FakeMediaPlatform& p) { p.runtime->contextFails = true; }, kWidth},
        InitFailureCase{"component",
                        [](fake::FakeMediaPlatform& p) {
                            p.runtime->missingComponents = {amf::kEncoderComponent};
                        },
                        kWidth},
        InitFailureCase{"component_init",
                        [](fake::FakeMediaPlatform& p) {
                            p.runtime->encoderScript.initResult = amf::Result::Fail;
                        },
                        kWidth},
        InitFailureCase{
            "surfaces",
            [](fake::FakeMediaPlatform& p) { p.runtime->surfaceAllocationFails = true; }, kWidth},
        InitFailureCase{"zero_width", [](fake::FakeMediaPlatform&) {}, 0}),
    testing_support::CaseName());

}  // namespace
}  // namespace gpu
