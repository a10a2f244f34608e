// Shared by the tables of what sets a disk sequencer class apart from its in-memory twin: one
// row's probe run on a fresh probe of either class, and a callback hook for the rows that look
// at OnFrameWritten.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "seqlib/SequencerCallbacks.h"

namespace video_test {

// Runs `row.probe` on a Probe(false, setup) and a Probe(true, setup), each against its class's
// expected value.
template <typename Probe, typename Row, typename Setup>
void ExpectEachClassValue(const Row& row, Setup setup) {
    {
        Probe disk(false, setup);
        EXPECT_EQ(row.probe(disk), row.disk) << "disk class";
    }
    {
        Probe memory(true, setup);
        EXPECT_EQ(row.probe(memory), row.memory) << "memory class";
    }
}

// Calls a function from OnFrameWritten.
struct WrittenHook : YSequencerCallbacks {
    std::function<void()> onWritten;
    void OnFrameWritten(std::uintptr_t, std::uintptr_t) override {
        if (onWritten) onWritten();
    }
};

}  // namespace video_test
