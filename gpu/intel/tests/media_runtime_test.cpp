// TslOpenCL_Intel as a caller loads it, over the real media dispatcher of this machine, which
// opens no session: the support tests answer 0 and every Init gives a null handle, cleanly.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/testing/TestSupport.h"
#include "tests/support/DynamicSymbols.h"

namespace {

// Loads the library afresh for each test and closes it afterwards. The functions are reached by
// name through Export, as a caller without an import library would reach them.
class MediaRuntimeTest : public testing::Test {
  protected:
    void SetUp() override {
        // RTLD_NOW resolves the undefined functions at load, so a missing dependency fails here
        // and not at the first call; RTLD_LOCAL keeps the library's symbols out of later lookups
        // by other libraries.
        library_ = dlopen(INTEL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
    }
    void TearDown() override { dlclose(library_); }

    // Function is a function type, not a pointer type, and the cast is unchecked: an alias below
    // that differs from the real signature would still compile and then call with wrong arguments.
    // EXPECT is used because ASSERT can't return from a function with a value.
    template <typename Function>
    Function* Export(const char* name) {
        void* symbol = dlsym(library_, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Function*>(symbol);
    }

    // Built before SetUp loads the library and destroyed after TearDown closes it, so it is in
    // place for the library's whole stay.
    testing_support::TempRegistry store_;  // the H.264 encoder reads its slice height
    void* library_ = nullptr;
};

using Support = bool();
using EncodeInit = void*(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         void*, std::uintptr_t);
using H264Init = void*(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, void*, std::uintptr_t);
using HevcDecodeInit = void*(std::int32_t, std::int32_t, std::int32_t, void*, std::uintptr_t);
using JpegInit = void*(std::int32_t, void*, std::uintptr_t);

TEST_F(MediaRuntimeTest, NoSessionOpensSoNothingIsSupportedAndEveryInitIsNull) {
    for (const char* name : {"Intel_HEVCEncode_IsSupport", "Intel_H264Encode_IsSupport"}) {
        auto* support = Export<Support>(name);
        ASSERT_NE(support, nullptr);
        EXPECT_FALSE(support()) << name;
        // The second call has to repeat the answer of the first, so a remembered failure must not
        // read as support.
        EXPECT_FALSE(support()) << name << " (cached)";
    }
    // Both values are tried because a software session is asked for separately from the hardware
    // ones; neither may open here.
    for (const std::int32_t software : {0, 1}) {
        EXPECT_EQ(Export<EncodeInit>("Intel_HEVCEncode_Init")(1920, 1080, 6000000, 30, software,
                                                              nullptr, 0),
                  nullptr);
        EXPECT_EQ(Export<H264Init>("Intel_H264Encode_Init")(1920, 1080, 6000000, 30, software, 0,
                                                            nullptr, 0),
                  nullptr);
        EXPECT_EQ(Export<JpegInit>("Intel_JPEGDecode_Init")(software, nullptr, 0), nullptr);
    }
    EXPECT_EQ(Export<HevcDecodeInit>("Intel_HEVCDecode_Init")(0, 1920, 1080, nullptr, 0), nullptr);
}

// The media exports beside the OpenCL encoder's, and nothing else.
TEST(MediaLibraryTest, TheDynamicSymbolsAreTheExports) {
    // Both sides are sets, so the order of listing doesn't matter, and a missing name fails as
    // much as an additional one. The spellings are those callers look up and must stay as they
    // are, "OpenCL_Intialize" included.
    const std::set<std::string> exports = {
        "GetOpenCLComputDevicePtr",  "OpenCL_Intialize",           "OpenCL_UnIntialize",
        "OpenCL_GetDeviceCount",     "OpenCL_GetDeviceInfo",       "OpenCL_GetDeviceProcessor",
        "Opencl_DeviceLoad",         "Opencl_DeviceUnload",        "Opencl_JpegEncoder_Init",
        "Opencl_JpegEncode",         "Opencl_JpegUpdateLut",       "Opencl_JpegUpdateMatrix",
        "Opencl_JpegEncoder_UnInit", "Intel_HEVCEncode_IsSupport", "Intel_HEVCEncode_Init",
        "Intel_HEVCEncode_YUV420",   "Intel_HEVCEncode_UnInit",    "Intel_HEVCDecode_Init",
        "Intel_HEVCDecode",          "Intel_HEVCDecode_UnInit",    "Intel_JPEGDecode_Init",
        "Intel_JPEGDecode",          "Intel_JPEGDecode_UnInit",    "Intel_H264Encode_IsSupport",
        "Intel_H264Encode_Init",     "Intel_H264Encode_YUV420",    "Intel_H264Encode_UnInit",
        "Intel_H264Decode",          "Intel_H264Decode_UnInit"};
    EXPECT_EQ(testing_support::DynamicSymbols(INTEL_LIBRARY_FILE), exports);
}

}  // namespace
