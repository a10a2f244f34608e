/*
 * Pins the display names of compression and image format codes, the log line for a code without a
 * name, and the mono, Bayer and ToF predicates. The tests walk tables of codes and capture the
 * debug output wherever logging matters. A name or a log text changed in the library must be
 * changed here too, since both are compared in full.
 */
#include "seqlib/Codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"

namespace {

TEST(Codes, CompressionNames) {
    struct Case {
        std::int32_t code;
        const wchar_t* name;
    };
    for (const Case& c :
         {Case{0, L"None (Raw image)"}, Case{1, L"JPEG"}, Case{5, L"RLE (Fast)"},
          Case{7, L"LZ (Fast)"}, Case{8, L"H264"}, Case{9, L"Wavelet"}, Case{16, L"H264"},
          Case{17, L"Lossless JPEG"}, Case{18, L"Bixor"}, Case{19, L"H264 Loop"},
          Case{20, L"H264 Loop"}, Case{21, L"HEVC"}, Case{22, L"MPEG4"}}) {
        // A new capture for each row ties a stray log line to the code that caused it.
        testing_support::DebugCapture log;
        EXPECT_STREQ(CompressionName(c.code), c.name) << c.code;
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST(Codes, UnknownCompressionsAreLogged) {
    // 10 follows the named 9, 15 precedes 16 and 23 follows 22, so these codes probe the edges of
    // the named ranges; -1 covers negative input.
    for (std::int32_t code : {10, 15, 23, -1}) {
        testing_support::DebugCapture log;
        EXPECT_STREQ(CompressionName(code), L"Unknown compression");
        EXPECT_EQ(log.Joined(),
                  L"Quorin: Unknown compression ID #" + std::to_wstring(code) + L"\n");
    }
}

TEST(Codes, FormatNamesAndPredicates) {
    struct Case {
        std::uint32_t format;
        const wchar_t* name;
        bool mono, bayer, tof;
    };
    // Rows that are Bayer are also mono, so code that wants plain mono has to ask both predicates.
    // The ToF rows are neither, even the intensity format 4000.
    for (const Case& c : {
             Case{0, L"Format Unknown", false, false, false},
             Case{100, L"Monochrome image", true, false, false},
             Case{101, L"Raw Bayer image", true, true, false},
             Case{115, L"Raw Bayer(BE) image", true, true, false},
             Case{124, L"BGR 10 bits Pixel Packed", false, false, false},
             Case{138, L"Mono Bayer Pixel Packed MSB image", true, true, false},
             Case{300, L"BGR planar image", false, false, false},
             Case{610, L"YCrCb422 packed 20bit image", false, false, false},
             Case{630, L"YUV420 planar image", false, false, false},
             Case{906, L"BGR565 packed image", false, false, false},
             Case{910, L"Monochrome PCO Pixel Packed", true, false, false},
             Case{920, L"Raw Bayer PCO Pixel Packed", true, true, false},
             Case{1005, L"Mono 10 bit 8 tap", true, false, false},
             Case{1008, L"GreatRiverTech Dual image", false, false, false},
             Case{1013, L"Mono Bayer Pixel Packed image", true, true, false},
             Case{1017, L"Polarized ADC image", false, false, false},
             Case{4000, L"ToF intensity only", false, false, true},
             Case{4005, L"ToF intensity with range float32 & Confidence int16", false, false, true},
         }) {
        // The streamed format number identifies the failing row, as the loop goes on after a
        // failed EXPECT.
        EXPECT_STREQ(ImageFormatName(c.format), c.name) << c.format;
        EXPECT_EQ(IsMonoFormat(c.format), c.mono) << c.format;
        EXPECT_EQ(IsBayerFormat(c.format), c.bayer) << c.format;
        EXPECT_EQ(IsTofFormat(c.format), c.tof) << c.format;
    }
}

TEST(Codes, UnsupportedFormatsAreLoggedAndMatchNoPredicate) {
    // 99 and 1004 lie just below the named 100 and 1005, and 4003 lies between the ToF formats
    // 4000 and 4005. A predicate written as a plain range from 4000 to 4005 would wrongly accept
    // 4003.
    for (std::uint32_t format : {1000u, 1004u, 4003u, 99u}) {
        testing_support::DebugCapture log;
        EXPECT_STREQ(ImageFormatName(format), L"Unsupported format");
        EXPECT_EQ(log.Joined(),
                  L"Quorin: Unsupported format is #" + std::to_wstring(format) + L"\n");
        // The predicates run after the log was compared, so this test does not settle whether they
        // log.
        EXPECT_FALSE(IsMonoFormat(format) || IsBayerFormat(format) || IsTofFormat(format));
    }
}

}  // namespace
