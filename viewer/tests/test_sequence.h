// The raw test sequences of the view's tests, written or the test fails.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/RawSequence.h"

namespace viewer_testing {

using testing_support::FrameValue;
using testing_support::SequenceSpec;

inline void WriteSequence(const std::wstring& path, const SequenceSpec& layout) {
    ASSERT_TRUE(testing_support::WriteRawSequence(path, layout));
}

}  // namespace viewer_testing
