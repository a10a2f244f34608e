// Device processors and JPEG encoders on the stand-in: loading, encoder settings, deliveries
// that are the reference streams and decode with libjpeg-turbo, batches of several frames,
// cancellation at un-initialisation, failed streams, and the process exit of a failed pinned
// allocation.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/cuda/DeviceList.h"
#include "gpu/cuda/DeviceProcessor.h"
#include "gpu/cuda/Exports.h"
#include "gpu/cuda/JpegCompressor.h"
#include "gpu/cuda/tests/EncoderFixture.h"
#include "gpu/cuda/tests/StandInRuntime.h"
#include "gpu/reference/ReferenceEncoder.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/LibjpegOracle.h"

namespace cuda {
namespace {

using cuda_test::CudaJpegTest;
using cuda_test::kUploadStream;
using cuda_test::ScopedStandIn;
using cuda_test::TestPicture;
using namespace std::chrono_literals;

// The reference stream of a picture with the 0xFF fill of the last coded word before EOI.
std::vector<std::uint8_t> ExpectedStream(const gpu::ReferenceSettings& settings,
                                         const std::vector<std::uint8_t>& picture,
                                         std::int32_t quality, std::size_t headerLength) {
    const auto reference = gpu::ReferenceEncoder::Create(settings);
    EXPECT_TRUE(reference.has_value());
    std::vector<std::uint8_t> stream = reference->Encode(picture, quality);
    // The coded data is what remains after taking off the header and the two-byte EOI marker. The
    // fill depends on this length and not on the length of the whole stream, so the caller must
    // supply the exact header length.
    const std::size_t coded = stream.size() - 2 - headerLength;
    // Fills the coded data up to a multiple of four bytes. With 10 coded bytes, 4 - 2 gives two
    // fill bytes; with 12, the outer remainder turns 4 into 0 and nothing is inserted.
    stream.insert(stream.end() - 2, (4 - coded % 4) % 4, 0xFF);
    return stream;
}

// Start-up on the compute thread, then shutdown at the last unload, each step with its line.
TEST(CudaJpegDevices, StartAndStopWriteTheirLinesInOrder) {
    testing_support::TempRegistry registry;
    ScopedStandIn standIn;
    ResetFrameSizeForTesting();
    // A side must exceed 2048 to be taken, so 2049 x 2049 replaces the much larger default of 8192
    // x 4096. The first expected line below confirms that this size was used.
    SetBufferSize(2049, 2049);
    // The capture has to begin before the load, since the buffer size line is the first one
    // expected.
    testing_support::DebugCapture capture;
    void* device = cuda_Device_Load(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(standIn.Runtime().SelectedDevice(), 0);
    EXPECT_EQ(standIn.Runtime().Calls("LoadJpegTables"), 1);
    EXPECT_EQ(standIn.Runtime().Calls("LaunchKernelTest"), 1);
    EXPECT_EQ(standIn.Runtime().LiveStreams(), 3);
    EXPECT_TRUE(cuda_Device_Unload(device));
    // The last unload must give back the three streams and whatever the load allocated, or later
    // tests would count the leftovers.
    EXPECT_EQ(standIn.Runtime().LiveStreams(), 0);
    EXPECT_EQ(standIn.Runtime().LiveAllocations(), 0);
    ResetFrameSizeForTesting();
    const std::vector<std::wstring> expected = {
        L"***CUDA allocate buffer size  : width 2049 and height 2049***",
        L"***CudaDevice initialization starting***",
        L"**IntializeJPEG****",
        L"***CudaDevice initialization ready***",
        L"***CudaDevice Unload***",
        L"****CCudaDeviceManager:: Success unload device ***"};
    const std::vector<std::wstring> lines = capture.Lines();
    auto at = lines.begin();
    for (const std::wstring& line : expected) {
        // The search resumes at the previous match, so other lines may stand in between but the
        // expected ones must come in this order. Once a line is missing, the position stays at the
        // end and the lines after it fail too.
        at = std::find(at, lines.end(), line);
        EXPECT_NE(at, lines.end()) << std::string(line.begin(), line.end());
    }
}

TEST_F(CudaJpegTest, LoadingTheSameIndexSharesOneProcessor) {
    testing_support::DebugCapture capture;
    // The fixture already holds a reference to device 0, so this load adds a second one and must
    // return the same pointer.
    EXPECT_EQ(TSL_CudaDeviceLoad(0), device_);
    EXPECT_EQ(Processor().MultiProcessorCount(), 40);
    // False here means that the processor stays loaded, because the fixture's reference remains.
    EXPECT_FALSE(cuda_Device_Unload(device_));
    void* encoder = Init(256, 128, 100);
    ASSERT_NE(encoder, nullptr);
    EXPECT_FALSE(TSL_CudaDeviceUnload(device_));  // an encoder is registered
    // Getting the same pointer again shows that the refused unload left the processor in place.
    EXPECT_EQ(cuda_Device_Load(0), device_);
    // Un-initialising the device index releases nothing: the loaded device still codes.
    EXPECT_TRUE(cuda_UnInitCudaDevice(0));
    const std::vector<std::uint8_t> picture = TestPicture(256, 128, 1);
    ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, 75, picture.data(), nullptr, 0));
    EXPECT_TRUE(deliveries_.WaitFor(1));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));
    // The line is written when a processor is really torn down, so its absence proves that none of
    // the calls above did that.
    EXPECT_EQ(capture.Joined().find(L"Success unload device"), std::wstring::npos);
}

// One set of encoder settings and whether Init must accept it.
struct InitCase {
    const char* name;
    std::int32_t width, height, format, bits;
    bool accepted;
};
using testing_support::PrintTo;

class CudaJpegInit : public CudaJpegTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(CudaJpegInit, AcceptsOrRefusesAndRegistersNothingOnRefusal) {
    const InitCase& param = GetParam();
    void* encoder = Init(param.width, param.height, param.format, param.bits);
    EXPECT_EQ(encoder != nullptr, param.accepted);
    if (encoder != nullptr) {
        EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));
    }
    // Zero is right on both paths: a refused encoder was never counted, and an accepted one has
    // just been un-initialised. A refusal that left its count behind would keep the device from
    // unloading.
    EXPECT_EQ(Processor().registeredUnits, 0);
}

// The depth is judged together with the format: 16 bits is refused for format 200 but accepted for
// 600 at the same frame size.
INSTANTIATE_TEST_SUITE_P(Settings, CudaJpegInit,
                         ::testing::Values(InitCase{"Narrow", 127, 4096, 100, 8, false},
                                           InitCase{"WiderThanTheMaximum", 2052, 128, 100, 8,
                                                    false},
                                           InitCase{"Bgr16", 256, 128, 200, 16, false},
                                           InitCase{"Yuv422With16", 256, 128, 600, 16, true},
                                           InitCase{"UnknownFormat", 256, 128, 300, 8, false},
                                           InitCase{"Mono", 256, 128, 100, 8, true}),
                         testing_support::CaseName());

TEST_F(CudaJpegTest, ThirtyTwoEncodersPerDevice) {
    std::vector<void*> encoders;
    for (int i = 0; i < 32; ++i) {
        encoders.push_back(Init(256, 128, 100));
        ASSERT_NE(encoders.back(), nullptr);
    }
    // The 33rd encoder is refused. Releasing one of the 32 must open its place again, which the
    // next Init proves.
    EXPECT_EQ(Init(256, 128, 100), nullptr);
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoders.back()));
    encoders.back() = Init(256, 128, 100);
    EXPECT_NE(encoders.back(), nullptr);
    // The loop goes through the exported twin of cuda_JpegEncoder_UnInit, so both names are
    // exercised on live encoders.
    for (void* encoder : encoders)
        EXPECT_TRUE(TSL_CudaJpegEncoderUnInit(encoder));
}

// An input format with its two flags, and the number of components the decoded stream must have.
// The colour flag can override the format code: 100 with the flag set gives three components, 101
// without it gives one.
struct StreamCase {
    const char* name;
    std::int32_t format;
    bool colour;
    bool restart;
    std::int32_t components;
};

class CudaJpegStreams : public CudaJpegTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(CudaJpegStreams, DeliveriesAreTheReferenceStreamAndDecode) {
    const StreamCase& param = GetParam();
    const std::int32_t width = 256;
    // 136 is 128 + 8, so the frame ends with a partly filled group of lines when heights are
    // rounded up to 32, while it still holds whole blocks of 8.
    const std::int32_t height = 136;
    void* encoder = Init(width, height, param.format, 8, param.colour, param.restart);
    ASSERT_NE(encoder, nullptr);
    // The size of the source picture follows the input kind after the colour flag is applied, not
    // the bare format code.
    const gpu::InputKind kind = gpu::ApplyColourFlag(gpu::InputKindOf(param.format), param.colour);
    const std::vector<std::uint8_t> picture = TestPicture(width, height, gpu::BytesPerPixel(kind));
    ASSERT_TRUE(cuda_JpegEncode(encoder, width, height, 75, picture.data(), nullptr, 0));
    ASSERT_TRUE(deliveries_.WaitFor(1));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));

    const std::vector<std::uint8_t>& stream = deliveries_.streams[0];
    gpu::ReferenceSettings settings;
    settings.width = width;
    settings.height = height;
    settings.formatCode = param.format;
    settings.colour = param.colour;
    settings.restartMarkers = param.restart;
    const auto image =
        jpeg_test::LibjpegDecompress(stream, param.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->warnings, 0);
    EXPECT_EQ(image->components, param.components);
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    // The header is everything up to the first coded byte after SOS.
    const auto reference = gpu::ReferenceEncoder::Create(settings)->Encode(picture, 75);
    // The header length comes from the reference stream and not from the delivery, so a wrong
    // delivered header can't shift the expected fill.
    std::size_t headerLength = 0;
    for (std::size_t i = 0; i + 1 < reference.size(); ++i) {
        if (reference[i] == 0xFF && reference[i + 1] == 0xDA) {
            // The two bytes after the SOS marker are a big-endian length that counts itself but
            // not the marker. With the marker at 600 and length bytes 00 08, the coded data begins
            // at 600 + 2 + 8 = 610.
            headerLength = i + 2 + (std::size_t(reference[i + 2]) << 8 | reference[i + 3]);
            break;
        }
    }
    // Compares whole vectors, so the length, the fill and the EOI marker must match as well as the
    // coded bytes.
    EXPECT_EQ(stream, ExpectedStream(settings, picture, 75, headerLength));
}

INSTANTIATE_TEST_SUITE_P(Layouts, CudaJpegStreams,
                         ::testing::Values(StreamCase{"Grey", 100, false, false, 1},
                                           StreamCase{"BayerAsGrey", 101, false, false, 1},
                                           StreamCase{"GreyAsBayer", 100, true, false, 3},
                                           StreamCase{"BgrRestart", 200, false, true, 3},
                                           StreamCase{"Yuv422", 600, false, false, 3}),
                         testing_support::CaseName());

TEST_F(CudaJpegTest, FramesOfOneBatchKeepTheirOwnHeaders) {
    void* first = Init(256, 128, 100);
    void* second = Init(256, 128, 100);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<std::uint8_t> picture = TestPicture(256, 128, 1);
    // The gate must close before the first encode; otherwise that batch could finish and become
    // free again, and the batch count below would depend on timing.
    standIn_.Runtime().HoldStream(kUploadStream, true);
    // The first frame's upload waits at the gate; the next two fill one batch together.
    ASSERT_TRUE(cuda_JpegEncode(first, 256, 128, 50, picture.data(), nullptr, 0));
    ASSERT_TRUE(cuda_JpegEncode(second, 256, 128, 90, picture.data(), nullptr, 0));
    ASSERT_TRUE(cuda_JpegEncode(first, 256, 128, 20, picture.data(), nullptr, 0));
    // Four batches exist. One waits in the upload with the first frame and one collects the next
    // two frames, which leaves two free.
    EXPECT_EQ(Processor().FreeBatchCount(), 2);
    standIn_.Runtime().HoldStream(kUploadStream, false);
    ASSERT_TRUE(deliveries_.WaitFor(3));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(first));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(second));

    gpu::ReferenceSettings settings;
    settings.width = 256;
    settings.height = 128;
    // Listed in the order of the encode calls, across both encoders, because deliveries_.streams
    // is read by that order. The picture is the same each time, so the quality alone tells the
    // frames apart.
    const std::int32_t qualities[] = {50, 90, 20};
    for (int i = 0; i < 3; ++i) {
        const auto image = jpeg_test::LibjpegDecompress(deliveries_.streams[i], JCS_GRAYSCALE);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->warnings, 0);
        const auto reference =
            gpu::ReferenceEncoder::Create(settings)->Encode(picture, qualities[i]);
        // Same header (its tables) as the reference stream of that quality.
        ASSERT_GT(deliveries_.streams[i].size(), 700u);
        EXPECT_TRUE(
            std::equal(reference.begin(), reference.begin() + 600, deliveries_.streams[i].begin()))
            << i;
    }
}

TEST_F(CudaJpegTest, UnInitCancelsFramesStillOnTheDevice) {
    testing_support::DebugCapture capture;
    void* encoder = Init(256, 128, 100);
    ASSERT_NE(encoder, nullptr);
    const std::vector<std::uint8_t> picture = TestPicture(256, 128, 1);
    standIn_.Runtime().HoldStream(kUploadStream, true);
    ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, 75, picture.data(), nullptr, 0));
    const auto start = std::chrono::steady_clock::now();
    // The gate is still closed, so the frame can't complete. UnInit must give up after a bounded
    // wait and return true; waiting for completion would hang the test here.
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
    std::size_t waits = 0;
    for (const std::wstring& line : capture.Lines()) {
        if (line == L"****Waiting for processing frames:  1***") ++waits;
    }
    // Eleven lines, each reporting one pending frame, together with the lower time limit show that
    // UnInit really waited between its checks instead of running through them at once.
    EXPECT_EQ(waits, 11u);
    standIn_.Runtime().HoldStream(kUploadStream, false);
    // Once the gate opens, the cancelled frame still has to pass through the device before its
    // batch returns. The poll allows about one second, 500 rounds of 2 ms.
    for (int i = 0; i < 500 && Processor().FreeBatchCount() != kBatchCount; ++i) {
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(Processor().FreeBatchCount(), kBatchCount);
    // Checked after the batches are back, when the cancelled frame has run its course. Checked
    // earlier, a wrongly made delivery could still be on its way.
    EXPECT_EQ(deliveries_.Count(), 0u);
}

TEST_F(CudaJpegTest, AFailedStreamFreesTheBatchWithoutACallback) {
    void* encoder = Init(256, 128, 100);
    ASSERT_NE(encoder, nullptr);
    const std::vector<std::uint8_t> picture = TestPicture(256, 128, 1);
    // The upload, the stages, the download (the second asynchronous copy); and the callback of
    // the upload, then of the download, refused when queued.
    const struct {
        // Name of the runtime call that is to fail.
        const char* operation;
        // How many calls of that name succeed first. For MemcpyAsync, 0 hits the upload and 1 lets
        // the upload pass and hits the download.
        std::int32_t skip;
    } failures[] = {{"MemcpyAsync", 0},
                    {"LaunchJpegFrame", 0},
                    {"MemcpyAsync", 1},
                    {"StreamAddCallback", 0},
                    {"StreamAddCallback", 1}};
    for (const auto& [operation, skip] : failures) {
        SCOPED_TRACE(std::string(operation) + " after " + std::to_string(skip));
        // The count of 1 makes the failure happen once, so it is used up by this round's frame and
        // can't spill into the next round.
        standIn_.Runtime().InjectFailure(operation, kCudaErrorLaunchFailure, 1, skip);
        // The encode call still returns true: the frame has been accepted, and the stream's
        // failure shows in the pending count and the missing delivery, not in this result.
        ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, 75, picture.data(), nullptr, 0));
        EXPECT_TRUE(cuda_test::Eventually(
            [&] { return static_cast<CJPEGCompressor*>(encoder)->PendingJobs() == 0; }));
        EXPECT_EQ(deliveries_.Count(), 0u);
        // Polled apart from the pending count, since the job may be dropped before its batch is
        // back in the free list. The next round needs a full free list to start from.
        EXPECT_TRUE(
            cuda_test::Eventually([&] { return Processor().FreeBatchCount() == kBatchCount; }));
    }
    // After five failures the same encoder must still code a frame, and it is the first delivery
    // of the test.
    ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, 75, picture.data(), nullptr, 0));
    EXPECT_TRUE(deliveries_.WaitFor(1));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));
}

TEST_F(CudaJpegTest, RefusedFramesAndTables) {
    void* encoder = Init(256, 128, 100);
    ASSERT_NE(encoder, nullptr);
    const std::vector<std::uint8_t> picture = TestPicture(256, 128, 1);
    const std::uint8_t app1[4] = {1, 2, 3, 4};
    EXPECT_FALSE(cuda_JpegEncode(encoder, 256, 128, 75, picture.data(), app1, -1));
    // An APP1 segment stores its length in 16 bits and counts those two bytes, so the largest
    // payload is 65533 bytes; 65534 + 2 = 65536 no longer fits.
    EXPECT_FALSE(cuda_JpegEncode(encoder, 256, 128, 75, picture.data(), app1, 65534));
    // The TSL_ form takes the picture before the sizes. The height of 127 differs from the 128
    // given to Init, and the next call does the same with the width, 260 against 256.
    EXPECT_FALSE(TSL_CudaJpegEncode(encoder, picture.data(), 256, 127, 75, nullptr, 0));
    EXPECT_FALSE(cuda_JpegEncode(encoder, 260, 128, 75, picture.data(), nullptr, 0));
    // A 24-bit frame of more than a third of the maximum area does not fit a batch.
    void* wide = Init(1200, 1184, 200);
    // Init accepts this size, so the refusal must come from the encode call. The frame needs 1200
    // x 1184 x 3 = 4,262,400 bytes; 1184 is already a multiple of 32, so rounding adds nothing.
    ASSERT_NE(wide, nullptr);
    const std::vector<std::uint8_t> large = TestPicture(1200, 1184, 3);
    EXPECT_FALSE(cuda_JpegEncode(wide, 1200, 1184, 75, large.data(), nullptr, 0));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(wide));
    // Nothing was staged.
    EXPECT_EQ(Processor().BatchListCounts(), (CudaDeviceProcessor::ListCounts{.free = 4}));
    EXPECT_EQ(static_cast<CJPEGCompressor*>(encoder)->PendingJobs(), 0);
    const std::vector<std::uint16_t> table(256, 7);
    // The tables hold 256 entries, but a count of 255 is refused. The frame coded below shows that
    // the encoder still works after the refusals.
    EXPECT_FALSE(cuda_JpegUpdateLut(encoder, table.data(), table.data(), table.data(), 255));
    EXPECT_TRUE(cuda_JpegUpdateMatrix(encoder, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0));
    ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, 75, picture.data(), app1, 4));
    ASSERT_TRUE(deliveries_.WaitFor(1));
    const auto image = jpeg_test::LibjpegDecompress(deliveries_.streams[0], JCS_GRAYSCALE);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->warnings, 0);
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));
}

// Quality 0 codes with the tables of quality 1, header and data alike; the encoder's next frame
// of another quality has that quality's tables.
TEST_F(CudaJpegTest, QualityZeroCodesAsQualityOne) {
    void* encoder = Init(256, 128, 100);
    ASSERT_NE(encoder, nullptr);
    const std::vector<std::uint8_t> picture = TestPicture(256, 128, 1);
    // Pairs of the quality passed in and the quality whose tables must be used. Quality 0 comes
    // first on a fresh encoder and again after 100, so tables left over from the previous frame
    // would show up.
    const std::int32_t qualities[][2] = {{0, 1}, {1, 1}, {100, 100}, {0, 1}};
    for (const auto& [given, used] : qualities) {
        // The four frames are queued without waiting in between, so a change of quality must not
        // alter the tables of a frame that is still pending.
        ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, given, picture.data(), nullptr, 0));
    }
    ASSERT_TRUE(deliveries_.WaitFor(std::size(qualities)));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));
    gpu::ReferenceSettings settings;
    settings.width = 256;
    settings.height = 128;
    for (std::size_t i = 0; i < std::size(qualities); ++i) {
        const auto reference =
            gpu::ReferenceEncoder::Create(settings)->Encode(picture, qualities[i][1]);
        const std::vector<std::uint8_t>& stream = deliveries_.streams[i];
        ASSERT_GE(stream.size(), reference.size()) << i;
        // The last two reference bytes, the EOI marker, are left out because the delivery may have
        // up to three fill bytes in front of it.
        EXPECT_TRUE(std::equal(reference.begin(), reference.end() - 2, stream.begin())) << i;
    }
}

// The first table is applied to blue, the second to green, the third to red; the matrix rows
// give red, green and blue out. Both reach the next frame.
TEST_F(CudaJpegTest, TablesAndMatrixReachTheNextFrame) {
    void* encoder = Init(256, 128, 101, 8, true);  // a Bayer mosaic: tables, then matrix
    ASSERT_NE(encoder, nullptr);
    std::vector<std::uint16_t> first(256), second(256), third(256);
    for (int i = 0; i < 256; ++i) {
        // The three curves differ clearly, so exchanging two tables changes the stream. Entry 100
        // becomes 155 in the first, 50 in the second and 200 in the third.
        first[i] = static_cast<std::uint16_t>(255 - i);
        second[i] = static_cast<std::uint16_t>(i / 2);
        third[i] = static_cast<std::uint16_t>(std::min(255, i * 2));
    }
    ASSERT_TRUE(TSL_CudaJpegUpdateLut(encoder, first.data(), second.data(), third.data(), 256));
    // The twelve numbers are three rows of four. The first row mixes two inputs in equal parts and
    // the second ends in 10, so a transposed matrix or swapped rows would give another picture.
    ASSERT_TRUE(TSL_CudaJpegUpdateMatrix(encoder, 0.5, 0.5, 0, 0, 0, 1, 0, 10, 0, 0, 1, 0));
    const std::vector<std::uint8_t> picture = TestPicture(256, 128, 1);
    ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, 75, picture.data(), nullptr, 0));
    ASSERT_TRUE(deliveries_.WaitFor(1));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));

    gpu::ReferenceSettings settings;
    settings.width = 256;
    settings.height = 128;
    settings.formatCode = 101;
    settings.colour = true;
    for (int i = 0; i < 256; ++i) {
        // Follows the order of the exported call: the first table goes to blue, not to red.
        settings.luts.blue[i] = first[i];
        settings.luts.green[i] = second[i];
        settings.luts.red[i] = third[i];
    }
    settings.matrix = {0.5f, 0.5f, 0, 0, 0, 1, 0, 10, 0, 0, 1, 0};
    const auto reference = gpu::ReferenceEncoder::Create(settings)->Encode(picture, 75);
    const std::vector<std::uint8_t>& stream = deliveries_.streams[0];
    ASSERT_GE(stream.size(), reference.size());
    // Equal up to the 0xFF fill of the last coded word; the identity settings code otherwise.
    EXPECT_TRUE(std::equal(reference.begin(), reference.end() - 2, stream.begin()));
    // A control: the same picture is coded with identity tables and matrix. Without it, a picture
    // that the settings happened not to change would let the test pass even if they were ignored.
    gpu::ReferenceSettings plain = settings;
    plain.luts = gpu::ChannelLuts::Identity();
    plain.matrix = gpu::kIdentityMatrix;
    const auto untouched = gpu::ReferenceEncoder::Create(plain)->Encode(picture, 75);
    // The size test comes first and short-circuits, so the comparison can't run past the end of
    // the delivered stream.
    EXPECT_FALSE(untouched.size() <= stream.size() &&
                 std::equal(untouched.begin(), untouched.end() - 2, stream.begin()));
}

TEST(CudaJpegReserve, FrameBytesOverTheTileHeight) {
    struct Case {
        gpu::InputKind kind;
        std::int32_t width, height;
        // Bytes per pixel times width times the height rounded up to a multiple of 32.
        std::uint64_t reserve;
    };
    // The height of 1080 becomes 1088, 136 and 129 become 160, 1 becomes 32, and 128 stays. The
    // width is not rounded: 130 and 129 enter the product unchanged.
    const Case cases[] = {{gpu::InputKind::Bgr, 1920, 1080, 3u * 1920u * 1088u},
                          {gpu::InputKind::Mono, 130, 128, 130u * 128u},
                          {gpu::InputKind::Mono, 130, 136, 130u * 160u},
                          {gpu::InputKind::Mono, 129, 129, 129u * 160u},
                          {gpu::InputKind::Yuv422, 200, 1, 2u * 200u * 32u}};
    for (const Case& c : cases) {
        EXPECT_EQ(FrameReserve(c.kind, c.width, c.height), c.reserve)
            << c.width << " x " << c.height;
    }
}

TEST(CudaJpegDevices, NoDeviceOrAnOldOneLoadsNothing) {
    {
        ScopedStandIn standIn({SimulatedRuntime::Device("Old", 1, 3)});
        EXPECT_EQ(cuda_Device_Load(0), nullptr);
    }
    ResetDeviceList();
    EXPECT_EQ(cuda_Device_Load(0), nullptr);  // the real runtime: no device here
    // Leaves no list behind for the tests that run afterwards.
    ResetDeviceList();
}

TEST(CudaJpegDeath, AFailedPinnedAllocationEndsTheProcess) {
    // This style runs the binary again for the child process instead of only forking, which suits
    // code that starts threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing_support::TempRegistry registry;
            ScopedStandIn standIn;
            SetBufferSize(2049, 2049);
            standIn.Runtime().InjectFailure("MallocHost", kCudaErrorMemoryAllocation);
            cuda_Device_Load(0);
        },
        ::testing::ExitedWithCode(1),
        "Cuda error in file 'BufferAlloctor' in line [0-9]+ : simulated CUDA error 2\\.");
}

}  // namespace
}  // namespace cuda
