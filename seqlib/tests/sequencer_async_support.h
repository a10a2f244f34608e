// Fixture of the asynchronous disk sequencer tests: a registry with the slot count, a folder,
// images, and a gate that holds every write back (a slow disk) and can fail chosen frames.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/AsyncWriter.h"
#include "platform/Event.h"
#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/SequencerDiskAsync.h"
#include "seqlib/tests/sequencer_disk_support.h"

namespace seqlib::async_test {

// 640 x 480 mono 8: one frame is 307200 bytes, its stride 311296.
inline constexpr std::uint32_t kWidth = 640;
inline constexpr std::uint32_t kHeight = 480;

// While it lives, every asynchronous write waits until Open() and the write of frame
// `failingFrame` (1-based, of a version-5 raw file) fails with ENOSPC.
class WriteGate {
  public:
    explicit WriteGate(std::uint32_t failingFrame = 0, std::uint32_t stride = 0)
        : failingOffset_(
              failingFrame == 0 ? 0 : kLargeSectorSize + std::uint64_t{failingFrame - 1} * stride),
          previous_(platform::SetAsyncWriteHook([this](const platform::AsyncWriteRequest& r) {
              open_.Wait();
              ++writes_;
              return failingOffset_ != 0 && r.offset == failingOffset_ ? ENOSPC : 0;
          })) {}
    ~WriteGate() {
        open_.Set();
        platform::SetAsyncWriteHook(std::move(previous_));
    }
    void Open() { open_.Set(); }
    void Hold() { open_.Clear(); }
    int Writes() const { return writes_; }

  private:
    platform::Event open_{platform::Event::Reset::Manual};
    std::atomic<int> writes_{0};
    const std::uint64_t failingOffset_;
    platform::AsyncWriteHook previous_;
};

class AsyncSequencerTest : public ::testing::Test {
  protected:
    ~AsyncSequencerTest() override {
        image_.Release(true);
        read_.Release(true);
    }

    // A sequencer with `slots` write slots (the registry's "OverlapSize").
    std::unique_ptr<CQuorinSequencerDiskAsync> MakeSequencer(std::uint32_t slots = 8) {
        platform::Registry(registry_.StoreFile())
            .SetDword(L"Software\\Tessal", L"OverlapSize", slots);
        return std::make_unique<CQuorinSequencerDiskAsync>();
    }

    // Frame `seed` in image_, whose one buffer is reused from the second call on (as a
    // recording loop does).
    void MakeFrame(std::uint32_t seed) {
        if (image_.GetImageData()->plane0 == nullptr) {
            disk_test::MakeFrame(image_, kWidth, kHeight, 8, kFormatMono, seed);
            return;
        }
        disk_test::FillPixels(image_.GetImageData()->plane0, kWidth * kHeight, seed);
        const FrameTimestamp stamp = disk_test::StampOf(seed);
        image_.SetTimestamp(stamp.seconds, stamp.milliseconds, stamp.microseconds);
    }

    // The frame stride of kWidth x kHeight mono-8 frames.
    static std::uint32_t Stride() { return *TrueImageSizeFor(kWidth * kHeight, kLargeSectorSize); }

    // Frame `frame` of the file on disk holds the pixels and timestamp of `seed`.
    static void ExpectFrameOnDisk(const std::vector<std::uint8_t>& file, std::uint32_t frame,
                                  std::uint32_t seed) {
        const std::uint64_t offset = kLargeSectorSize + std::uint64_t{frame - 1} * Stride();
        const std::uint32_t size = kWidth * kHeight;
        ASSERT_GE(file.size(), offset + size + FrameTimestamp::kStoredSize) << "frame " << frame;
        EXPECT_TRUE(disk_test::HasPixels(file.data() + offset, size, seed)) << "frame " << frame;
        FrameTimestamp stamp;
        std::memcpy(&stamp, file.data() + offset + size, sizeof stamp);
        EXPECT_EQ(stamp, disk_test::StampOf(seed)) << "frame " << frame;
    }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    std::wstring path_ = dir_.File(L"async.seq");
    CQuorinImage image_;
    CQuorinImage read_;
};

}  // namespace seqlib::async_test
