// The fixture of the media tests: a fresh fake runtime, an empty settings store and the debug
// lines of the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FakeMfx.h"
#include "gpu/intel/media/IntelExports.h"
#include "platform/testing/TestSupport.h"

namespace gpu::intel {

class MediaTest : public testing::Test {
  protected:
    MediaTest() { fake_mfx::Reset(); }
    ~MediaTest() override { fake_mfx::Reset(); }

    bool Logged(const std::wstring& text) const {
        const auto lines = debug_.Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    testing_support::TempRegistry store_;
    testing_support::DebugCapture debug_;
};

// The coded picture the fake writes, as delivered (an H.264 delimiter left out).
inline std::vector<std::uint8_t> Delivered(mfxU32 codec, std::uint32_t checksum) {
    auto coded = fake_mfx::CodedPicture(codec, checksum);
    if (codec == MFX_CODEC_AVC) coded.erase(coded.begin(), coded.begin() + 6);
    return coded;
}

}  // namespace gpu::intel
