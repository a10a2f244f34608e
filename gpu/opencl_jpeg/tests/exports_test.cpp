/*
 * Drives the exported functions as a caller would, first with arguments they must refuse and then
 * with real encodes. Tests built on PoclUnitTest use its device unit: Init gives an encoder,
 * Opencl_JpegEncode hands over a picture, the finished stream is collected in streams_, and
 * Opencl_JpegEncoder_UnInit closes the encoder. Because the result does not come back from the
 * encode call itself, a test has to wait on streams_ before looking at it. The library tests need
 * no unit; they load the built shared libraries and reach the functions by name.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EncoderHarness.h"
#include "gpu/opencl_jpeg/OpenCLDeviceUnit.h"
#include "platform/testing/CaseNames.h"
#include "tests/support/DynamicSymbols.h"
#include "tests/support/JpegDecode.h"

namespace gpu {
namespace {

using testing_support::PrintTo;

// The product of two such sides does not fit in 32 bits, so size checks must not depend on a
// wrapped multiplication.
constexpr std::int32_t kHuge = std::numeric_limits<std::int32_t>::max();

TEST(ExportsTest, NullHandlesGiveTheFailureResults) {
    std::array<char, kDeviceNameCapacity> name{};
    std::int32_t major = 0;
    std::int32_t minor = 0;
    const std::array<std::uint16_t, 256> lut{};
    const std::array<std::uint8_t, 16> picture{};
    // The failure value follows the return type: false for the yes-or-no calls, 0 for counts and
    // processor numbers, and a null pointer where a handle is expected.
    EXPECT_FALSE(OpenCL_Intialize(nullptr));
    EXPECT_FALSE(OpenCL_UnIntialize(nullptr));
    EXPECT_EQ(OpenCL_GetDeviceCount(nullptr), 0);
    EXPECT_FALSE(OpenCL_GetDeviceInfo(nullptr, 0, name.data(), &major, &minor));
    EXPECT_EQ(OpenCL_GetDeviceProcessor(nullptr, 0), 0);
    EXPECT_EQ(Opencl_DeviceLoad(nullptr, 0), nullptr);
    EXPECT_FALSE(Opencl_DeviceUnload(nullptr));
    EXPECT_EQ(Opencl_JpegEncoder_Init(nullptr, 256, 256, 100, 0, 8, 0, 2, 0, nullptr, 0), nullptr);
    // The picture has 16 bytes while the call claims 256 x 256, so the null encoder must be
    // noticed before any pixel is read.
    EXPECT_FALSE(Opencl_JpegEncode(nullptr, 256, 256, 90, picture.data(), nullptr, 0));
    EXPECT_FALSE(Opencl_JpegUpdateLut(nullptr, lut.data(), lut.data(), lut.data(), 256));
    EXPECT_FALSE(Opencl_JpegUpdateMatrix(nullptr, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0));
    EXPECT_FALSE(Opencl_JpegEncoder_UnInit(nullptr));
}

struct InitCase {
    const char* name;
    // The order here is format, bits, colour, bayer, but the Init helper takes colour before bits.
    // All are the same integer type, so a mix-up would compile without complaint.
    std::int32_t width, height, format, bits, colour, bayer;
    bool accepted;
};

class InitTest : public PoclUnitTest, public testing::WithParamInterface<InitCase> {};

TEST_P(InitTest, RefusesWhatTheKernelsCannotTake) {
    const InitCase& c = GetParam();
    void* encoder = Init(c.width, c.height, c.format, c.colour, c.bits, c.bayer);
    EXPECT_EQ(encoder != nullptr, c.accepted);
    if (encoder != nullptr) {
        EXPECT_TRUE(Opencl_JpegEncoder_UnInit(encoder));
    }
    // The count must be back at 0 on both paths: a refused Init adds nothing, and an accepted
    // encoder is taken off again by its UnInit.
    EXPECT_EQ(static_cast<COpenCLDeviceUnit*>(unit_)->encoderCount, 0);  // refusals count none
}

// Sides run from 128 up to the unit's 4096 x 3014, each side checked separately. Ten bits pass for
// format 600 but not for 200. The Bayer code matters only when colour is on: code 7 passes with
// colour 0 and fails with colour 1, and 0x100 counts as off because its low byte is 0. Widths must
// also suit the format: 130 is not a multiple of 4 and fails for 100, while for 4:2:2 136 fails
// and 144, which is 9 x 16, passes.
INSTANTIATE_TEST_SUITE_P(
    Settings, InitTest,
    testing::Values(InitCase{"width_127", 127, 128, 200, 8, 0, 2, false},
                    InitCase{"width_128", 128, 128, 200, 8, 0, 2, true},
                    InitCase{"height_127", 128, 127, 200, 8, 0, 2, false},
                    InitCase{"unit_maximum", 4096, 3014, 100, 8, 0, 2, true},
                    InitCase{"above_maximum_width", 4097, 3014, 200, 8, 0, 2, false},
                    InitCase{"above_maximum_height", 4096, 3015, 100, 8, 0, 2, false},
                    InitCase{"huge", kHuge, kHuge, 100, 8, 0, 2, false},
                    InitCase{"negative", -256, -256, 100, 8, 0, 2, false},
                    InitCase{"zero", 0, 0, 100, 8, 0, 2, false},
                    InitCase{"format_unknown", 256, 256, 300, 8, 0, 2, false},
                    InitCase{"format_zero", 256, 256, 0, 8, 0, 2, false},
                    InitCase{"yuv422_10_bits", 256, 256, 600, 10, 0, 2, true},
                    InitCase{"bgr_10_bits", 256, 256, 200, 10, 0, 2, false},
                    InitCase{"bayer_as_grey", 256, 256, 101, 8, 0, 7, true},
                    InitCase{"grey_as_bayer", 256, 256, 100, 8, 1, 3, true},
                    InitCase{"grey_as_bayer_bad_code", 256, 256, 100, 8, 1, 7, false},
                    InitCase{"colour_low_byte_only", 256, 256, 100, 8, 0x100, 7, true},
                    InitCase{"mono_width_not_of_4", 130, 128, 100, 8, 0, 2, false},
                    InitCase{"yuv422_width_not_of_16", 136, 128, 600, 8, 0, 2, false},
                    InitCase{"yuv422_width_of_16", 144, 128, 700, 8, 0, 2, true}),
    testing_support::CaseName());

TEST_F(PoclUnitTest, EncodeAndLookUpRefuseBadArgumentsAndQueueNothing) {
    void* encoder = Init(256, 128, 100);
    ASSERT_NE(encoder, nullptr);
    const std::vector<std::uint8_t> picture(256 * 128);
    const std::array<std::uint16_t, 256> lut{};
    struct EncodeCase {
        std::int32_t width, height, app1Length;
        const std::uint8_t* picture;
    };
    // Each row differs from a valid 256 x 128 call in its size, its picture pointer or its APP1
    // length. A JPEG segment holds at most 65533 bytes of data, because its 16-bit length field
    // counts its own two bytes, so 65534 is one too many. No APP1 pointer is passed in this loop,
    // which is fine for length 0 but not for length 4.
    const std::vector<EncodeCase> refused = {
        {127, 128, 0, picture.data()},   {256, 127, 0, picture.data()},
        {kHuge, 128, 0, picture.data()}, {0, 0, 0, picture.data()},
        {-256, 128, 0, picture.data()},  {256, 136, 0, picture.data()},  // not the Init size
        {256, 128, 0, nullptr},          {256, 128, 65534, picture.data()},
        {256, 128, -1, picture.data()},  {256, 128, 4, picture.data()},  // APP1 bytes missing
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(
            Opencl_JpegEncode(encoder, c.width, c.height, 90, c.picture, nullptr, c.app1Length))
            << c.width << "x" << c.height << " app1 " << c.app1Length;
    }
    // The count has to be exactly 256; a shorter or longer table is refused, not cut or padded.
    for (const std::int32_t count : {255, 257, 0, -1, kHuge}) {
        EXPECT_FALSE(Opencl_JpegUpdateLut(encoder, lut.data(), lut.data(), lut.data(), count));
    }
    EXPECT_FALSE(Opencl_JpegUpdateLut(encoder, nullptr, lut.data(), lut.data(), 256));
    EXPECT_TRUE(Opencl_JpegUpdateLut(encoder, lut.data(), lut.data(), lut.data(), 256));
    EXPECT_TRUE(Opencl_JpegUpdateMatrix(encoder, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0));
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(encoder));
    // A refused encode must not deliver anything, not even an entry with length 0, or the caller
    // would count a picture that was never taken.
    EXPECT_TRUE(streams_.results.empty());
}

struct ColourCase {
    const char* name;
    bool zeroLuts;
    // Three rows of four values. The identity has its ones at indices 0, 5 and 10, and index 0
    // scales red.
    std::array<double, 12> matrix;
    int expectedRed;  // of a Bayer picture that is 200 everywhere
};

class ColourTest : public PoclUnitTest, public testing::WithParamInterface<ColourCase> {};

// The look-up tables and the matrix reach the next stream of a Bayer encoder.
TEST_P(ColourTest, TablesAndMatrixApplyToTheNextEncode) {
    const ColourCase& c = GetParam();
    void* encoder = Init(128, 128, 101, 1);
    ASSERT_NE(encoder, nullptr);
    // With every Bayer sample equal, interpolation gives the same value for all pixels, so
    // checking the first decoded pixel is enough.
    const std::vector<std::uint8_t> picture(128 * 128, 200);
    const std::array<std::uint16_t, 256> zero{};
    // In the other rows the tables the encoder was created with stay in place, and the expected
    // 200 relies on them leaving values unchanged.
    if (c.zeroLuts) {
        ASSERT_TRUE(Opencl_JpegUpdateLut(encoder, zero.data(), zero.data(), zero.data(), 256));
    }
    const auto& m = c.matrix;
    ASSERT_TRUE(Opencl_JpegUpdateMatrix(encoder, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7],
                                        m[8], m[9], m[10], m[11]));
    ASSERT_TRUE(Opencl_JpegEncode(encoder, 128, 128, 95, picture.data(), nullptr, 0));
    const auto results = streams_.WaitFor(1);
    ASSERT_EQ(results.size(), 1U);
    const auto decoded = jpeg_test::DecodeStream(results[0].bytes.data(), results[0].bytes.size());
    ASSERT_TRUE(decoded.has_value());
    // JPEG coding and the colour conversion are lossy, hence a tolerance instead of an exact
    // match.
    EXPECT_NEAR(decoded->pixels[2], c.expectedRed, 6);  // B-G-R order
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(encoder));
}

// Zero tables turn every sample into 0 before the identity matrix, so red is 0. With 0.5 at index
// 0, red becomes 200 x 0.5 = 100.
INSTANTIATE_TEST_SUITE_P(
    Colours, ColourTest,
    testing::Values(ColourCase{"identity", false, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 200},
                    ColourCase{"zero_tables", true, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 0},
                    ColourCase{"half_red", false, {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 100}),
    testing_support::CaseName());

// The production libraries: each its own manager, no platform of its vendor here.
TEST(LibrariesTest, TwoLibrariesInOneProcessKeepTheirOwnManagers) {
    testing_support::TempRegistry store;
    // RTLD_GLOBAL puts the symbols of both libraries, which share the same export names, into one
    // global scope. This is the hard case: a library that resolved its own calls through that
    // scope could end up using the other one's manager.
    void* intel = dlopen(INTEL_LIBRARY_FILE, RTLD_NOW | RTLD_GLOBAL);
    void* nvidia = dlopen(NVIDIA_LIBRARY_FILE, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(intel, nullptr) << dlerror();
    ASSERT_NE(nvidia, nullptr) << dlerror();
    using ManagerExport = void* (*)();
    using ManagerCall = bool (*)(void*);
    using CountCall = std::int32_t (*)(void*);
    // Looks up the export in the given library and calls it at once, so the result is the manager
    // and not the function.
    const auto managerOf = [](void* library) {
        return reinterpret_cast<ManagerExport>(dlsym(library, "GetOpenCLComputDevicePtr"))();
    };
    void* intelManager = managerOf(intel);
    void* nvidiaManager = managerOf(nvidia);
    EXPECT_NE(intelManager, nvidiaManager);
    for (void* library : {intel, nvidia}) {
        const auto initialise = reinterpret_cast<ManagerCall>(dlsym(library, "OpenCL_Intialize"));
        const auto count = reinterpret_cast<CountCall>(dlsym(library, "OpenCL_GetDeviceCount"));
        const auto load =
            reinterpret_cast<void* (*)(void*, std::int32_t)>(dlsym(library, "Opencl_DeviceLoad"));
        void* manager = managerOf(library);
        EXPECT_FALSE(initialise(manager));
        // True here does not mean that a device was found: the count below is still 0 and loading
        // unit 0 gives null.
        EXPECT_TRUE(initialise(manager));  // a second call does not search again
        EXPECT_EQ(count(manager), 0);
        EXPECT_EQ(load(manager, 0), nullptr);
    }
    // Function pointers and managers obtained from a library must not be used once it is closed.
    dlclose(nvidia);
    dlclose(intel);
}

TEST(LibrariesTest, OnlyTheExportsAreDynamicSymbols) {
    // Callers find these functions by exact name, as the dlsym calls above do, so the unusual
    // spellings are part of the interface and correcting one would break them.
    const std::set<std::string> exports = {
        "GetOpenCLComputDevicePtr", "OpenCL_Intialize",     "OpenCL_UnIntialize",
        "OpenCL_GetDeviceCount",    "OpenCL_GetDeviceInfo", "OpenCL_GetDeviceProcessor",
        "Opencl_DeviceLoad",        "Opencl_DeviceUnload",  "Opencl_JpegEncoder_Init",
        "Opencl_JpegEncode",        "Opencl_JpegUpdateLut", "Opencl_JpegUpdateMatrix",
        "Opencl_JpegEncoder_UnInit"};
    for (const char* file : {INTEL_LIBRARY_FILE, NVIDIA_LIBRARY_FILE, ATI_LIBRARY_FILE}) {
        std::set<std::string> symbols = testing_support::DynamicSymbols(file);
        // A library's own media exports are its folder's to check.
        std::erase_if(symbols, [](const std::string& name) {
            return name.starts_with("ATI_") || name.starts_with("Intel_");
        });
        // Comparing whole sets catches both directions: an export that has vanished and an
        // internal symbol that has become visible.
        EXPECT_EQ(symbols, exports) << file;
    }
}

}  // namespace
}  // namespace gpu
