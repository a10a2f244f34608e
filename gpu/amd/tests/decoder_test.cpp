/*
 * Tests H.264 decoding at two levels: LocateParameterSets on hand-made byte streams, and the
 * exported ATI_H264Decode functions over a scripted component. In the second part a chunk goes
 * through Decode into the fake component, and the finished picture comes back through
 * Pictures::Callback, which keeps one luma and one chroma value of it. The component is
 * initialised by the first chunk that holds both an SPS and a PPS, not by ATI_H264Decode_Init.
 * UnInit drains it, so pictures are counted after that call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "FakeMediaPlatform.h"
#include "gpu/amd/media/AtiMediaExports.h"
#include "gpu/amd/media/ParameterSets.h"
#include "platform/testing/CaseNames.h"

namespace gpu {
namespace {

using fake::As;
using testing_support::PrintTo;
using Bytes = std::vector<std::uint8_t>;

// The low five bits of the byte after the start code give the NAL type: 0x67 is 7 (SPS), 0x68 is 8
// (PPS), 0x65 is 5 (IDR slice) and 0x06 is 6 (SEI). Start codes of three and four bytes are mixed
// so that both lengths are met.
const Bytes kSps = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1E};
const Bytes kPps = {0, 0, 1, 0x68, 0xCE, 0x38, 0x80};
const Bytes kSlice = {0, 0, 0, 1, 0x65, 0x88, 0x84};
const Bytes kSei = {0, 0, 1, 0x06, 0x05, 0x01};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

Bytes Of(std::span<const std::uint8_t> span) {
    return {span.begin(), span.end()};
}

struct LocatorCase {
    const char* name;
    Bytes stream;
    std::optional<Bytes> sps;  // empty: nothing found
    Bytes pps;
};

class LocatorTest : public testing::TestWithParam<LocatorCase> {};

TEST_P(LocatorTest, FindsBothSetsUpToTheNextStartCode) {
    const LocatorCase& c = GetParam();
    const auto found = LocateParameterSets(c.stream);
    ASSERT_EQ(found.has_value(), c.sps.has_value());
    if (!found) return;
    EXPECT_EQ(Of(found->sps), *c.sps);
    EXPECT_EQ(Of(found->pps), c.pps);
}

// A PPS counts only once another start code follows it: pps_last finds nothing, and the two
// trailing zero bytes of cut_start_code do not make a start code. In sps_pps_slice the slice
// begins with 0, 0, 0, 1, and the first of those zeros belongs to the slice, not to the PPS.
INSTANTIATE_TEST_SUITE_P(
    Streams, LocatorTest,
    testing::Values(LocatorCase{"sps_pps_slice", Join({kSps, kPps, kSlice}), kSps, kPps},
                    LocatorCase{"sei_first", Join({kSei, kSps, kPps, kSei}), kSps, kPps},
                    LocatorCase{"no_pps", Join({kSps, kSlice, kSlice}), std::nullopt, {}},
                    LocatorCase{"pps_last", Join({kSps, kPps}), std::nullopt, {}},
                    LocatorCase{"pps_before_sps", Join({kPps, kSps, kSlice}), std::nullopt, {}},
                    LocatorCase{"empty", {}, std::nullopt, {}},
                    LocatorCase{"start_code_only", {0, 0, 1}, std::nullopt, {}},
                    LocatorCase{"zeros", Bytes(64, 0), std::nullopt, {}},
                    LocatorCase{
                        "cut_start_code", Join({kSps, kPps, Bytes{0, 0}}), std::nullopt, {}}),
    testing_support::CaseName());

struct Pictures {
    std::vector<std::uint8_t> firstLuma;
    std::vector<std::uint8_t> firstChroma;
    bool wellFormed = true;

    static void Callback(UserValue context, std::int32_t width, std::int32_t height,
                         std::int32_t pitch, const std::uint8_t* y, const std::uint8_t* uv) {
        auto& self = *reinterpret_cast<Pictures*>(context);
        // Relies on each plane being painted in one value, so its last pixel must equal its first.
        // For 64x48 that is column 63 of luma row 47 and of chroma row 23, which a wrong pitch or
        // plane address would miss. One bad picture leaves the flag false for good.
        self.wellFormed = self.wellFormed && width == 64 && height == 48 && pitch >= width &&
                          y[(height - 1) * pitch + width - 1] == y[0] &&
                          uv[(height / 2 - 1) * pitch + width - 1] == uv[0];
        self.firstLuma.push_back(y[0]);
        self.firstChroma.push_back(uv[0]);
    }
    UserValue Context() { return reinterpret_cast<UserValue>(this); }
};

class DecoderTest : public testing::Test {
  protected:
    DecoderTest() { platform.direct3d9Adapters = {fake::FakeAdapter{}}; }
    void* Init() { return ATI_H264Decode_Init(0, 64, 48, &Pictures::Callback, pictures.Context()); }
    std::uint8_t Decode(void* decoder, const Bytes& chunk) {
        return ATI_H264Decode(decoder, chunk.data(), static_cast<std::int32_t>(chunk.size()));
    }
    std::shared_ptr<fake::FakeComponent> Component() { return platform.runtime->LastComponent(); }

    fake::FakeMediaPlatform platform;
    ScopedMediaPlatform installed{platform};
    Pictures pictures;
};

TEST_F(DecoderTest, AScriptedStreamIsDecodedWithoutHangingWhenSurfacesRunOut) {
    // A latency of 5 is out of reach with room for 2, so an input is finished only when the
    // component is full. The script has to be in place before Init, because a component takes its
    // own copy when it is built.
    platform.runtime->decoderScript.capacity = 2;
    platform.runtime->decoderScript.fullResult = amf::Result::NoFreeSurfaces;
    platform.runtime->decoderScript.latency = 5;  // more than it can hold
    platform.runtime->decoderScript.submitResults = {amf::Result::NoFreeSurfaces,
                                                     amf::Result::InputFull};
    void* decoder = Init();
    ASSERT_NE(decoder, nullptr);
    const auto component = Component();
    EXPECT_EQ(component->id, amf::kDecoderComponent);
    EXPECT_EQ(As<std::int64_t>(*component->properties.Last("TimestampMode")), 2);
    constexpr int kChunks = 12;
    EXPECT_EQ(Decode(decoder, Join({kSps, kPps, kSlice})), 0);
    for (int chunk = 1; chunk < kChunks; ++chunk)
        EXPECT_EQ(Decode(decoder, kSlice), 0);
    // SPS then PPS, each with its start code.
    const auto extra = As<std::shared_ptr<amf::Buffer>>(*component->properties.Last("ExtraData"));
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(Of((*extra)->Bytes()), Join({kSps, kPps}));
    EXPECT_TRUE(ATI_H264Decode_UnInit(decoder));
    const auto counts = component->Snapshot();
    EXPECT_EQ(counts.initCalls, 1);
    EXPECT_EQ(counts.accepted, kChunks);
    EXPECT_GE(counts.refusedBusy, 2);
    EXPECT_TRUE(counts.terminated);
    // Picture n carries luma n and chroma 255 - n, so the twelve pictures must come out as 0 to 11
    // in order, and the last chroma is 244.
    std::vector<std::uint8_t> expected;
    for (int picture = 0; picture < kChunks; ++picture)
        expected.push_back(picture);
    EXPECT_EQ(pictures.firstLuma, expected);  // the last ones too, by the drain
    EXPECT_EQ(pictures.firstChroma.back(), 255 - (kChunks - 1));
    EXPECT_TRUE(pictures.wellFormed);
    EXPECT_EQ(counts.startTimes.size(), static_cast<std::size_t>(kChunks));
    EXPECT_GT(counts.startTimes.front(), 0);
}

TEST_F(DecoderTest, AFirstChunkWithoutParameterSetsIsRetriedOnTheNext) {
    void* decoder = Init();
    ASSERT_NE(decoder, nullptr);
    const auto component = Component();
    EXPECT_EQ(Decode(decoder, Join({kSps, kSlice})), 0);  // submitted, and rejected
    EXPECT_FALSE(component->properties.Last("ExtraData").has_value());
    // For want of a PPS the chunk did not initialise the component, yet Decode answered 0 for it.
    EXPECT_EQ(component->Snapshot().initCalls, 0);
    EXPECT_EQ(component->Snapshot().rejected, 1);
    EXPECT_EQ(Decode(decoder, Join({kSps, kPps, kSlice})), 0);
    EXPECT_EQ(component->Snapshot().initCalls, 1);
    EXPECT_EQ(component->Snapshot().accepted, 1);
    EXPECT_EQ(Decode(decoder, kSlice), 0);
    EXPECT_EQ(component->Snapshot().initCalls, 1);
    ATI_H264Decode_UnInit(decoder);
    EXPECT_EQ(pictures.firstLuma.size(), 2U);
}

TEST_F(DecoderTest, AFailedInitialisationReturnsOneAndIsTriedAgain) {
    platform.runtime->decoderScript.initResult = amf::Result::Fail;
    void* decoder = Init();
    ASSERT_NE(decoder, nullptr);
    const Bytes first = Join({kSps, kPps, kSlice});
    EXPECT_EQ(Decode(decoder, first), 1);
    EXPECT_EQ(Decode(decoder, first), 1);
    // Each call tries the initialisation again, and neither goes on to submit its chunk after the
    // failure.
    EXPECT_EQ(Component()->Snapshot().initCalls, 2);
    EXPECT_EQ(Component()->Snapshot().accepted + Component()->Snapshot().rejected, 0);
    ATI_H264Decode_UnInit(decoder);
}

TEST_F(DecoderTest, UnreadableChunksAreRefused) {
    void* decoder = Init();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(ATI_H264Decode(decoder, kSlice.data(), -1), 1);
    EXPECT_EQ(ATI_H264Decode(decoder, nullptr, 4), 1);
    // The component is not initialised yet and would count a submission as rejected, so 0 shows
    // that neither chunk reached it.
    EXPECT_EQ(Component()->Snapshot().rejected, 0);
    ATI_H264Decode_UnInit(decoder);
}

TEST_F(DecoderTest, InitFailsWithoutContextOrComponent) {
    // The failures pile up from one Init to the next, moving to an earlier step each time:
    // component, then context, then the runtime itself.
    platform.runtime->missingComponents = {amf::kDecoderComponent};
    EXPECT_EQ(Init(), nullptr);
    platform.runtime->contextFails = true;
    EXPECT_EQ(Init(), nullptr);
    platform.runtimeInstalled = false;
    EXPECT_EQ(Init(), nullptr);
}

}  // namespace
}  // namespace gpu
