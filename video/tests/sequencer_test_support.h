// Shared by the video sequencer tests: natural-looking BGR frames, their PSNR against what a
// read gives back, and the class of a codec (disk or memory) made and created the same way.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/testing/TestSupport.h"
#include "seqlib/Image.h"
#include "video/SequencerDiskH264.h"
#include "video/SequencerHEVC.h"
#include "video/SequencerMPEG4.h"
#include "video/SequencerRAMH264.h"

namespace sequencer_test {

// Smooth gradients with a bright disc that moves with the frame number.
inline void FillNaturalFrame(CQuorinImage& image, std::uint32_t width, std::uint32_t height,
                             unsigned frame) {
    // Format 200 at 24 bits takes three bytes a pixel, and the loop below writes the rows without
    // padding between them.
    ASSERT_TRUE(image.Allocate(width, height, 24, 8, 200));
    std::uint8_t* pixels = image.GetImageData()->plane0;
    // The disc's centre moves right by 2% of the width per frame: at width 640 it starts at 192
    // and moves 12.8 pixels each time.
    const double cx = width * (0.3 + 0.02 * frame), cy = height * 0.5, r = height * 0.2;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            // The disc adds 80 at its centre and fades to nothing at its radius. The sums peak
            // below 240, 240 and 220 in the three channels, so the casts to a byte do not
            // overflow.
            const double disc = d < r ? 80.0 * (1 - d / r) : 0.0;
            std::uint8_t* p = pixels + (std::size_t{y} * width + x) * 3;
            p[0] = static_cast<std::uint8_t>(40 + 120.0 * x / width + disc);
            p[1] = static_cast<std::uint8_t>(60 + 100.0 * y / height + disc);
            p[2] = static_cast<std::uint8_t>(90 + 50.0 * (x + y) / (width + height) + disc);
        }
    }
    // The first field rises by one per frame, which keeps the stamps distinct. The other two wrap
    // at 1000: frame 31 gives 1023 % 1000 = 23 and 217.
    image.SetTimestamp(static_cast<std::int32_t>(1'750'000'000 + frame),
                       static_cast<std::uint16_t>(frame * 33 % 1000),
                       static_cast<std::uint16_t>(frame * 7 % 1000));
}

// The peak is 255, for 8-bit samples. Equal buffers would divide by zero, so they return a fixed
// 99; a difference of 1 in every byte gives about 48.1 dB.
inline double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) {
    double squared = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        const double d = double(a[i]) - double(b[i]);
        squared += d * d;
    }
    if (squared == 0) return 99.0;
    return 10 * std::log10(255.0 * 255.0 * double(bytes) / squared);
}

// A sequencer of either class of a codec, created with a GOP length and a GPU device.
struct VideoTarget {
    // Owns the object. The two pointers below are views of it with the concrete type, valid while
    // this one lives; MakeVideoTarget sets exactly one of them.
    std::unique_ptr<YSequencer> sequencer;
    VideoDiskSequencer* disk = nullptr;
    VideoMemorySequencer* memory = nullptr;
    // Stays empty for a memory sequencer.
    std::wstring path;
};

// The classes of the facade's codes 8, 21 and 22.
inline std::unique_ptr<VideoDiskSequencer> MakeDiskSequencer(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::Hevc:
            return std::make_unique<CQuorinSequenceDiskHEVC>();
        case VideoCodec::Mpeg4:
            return std::make_unique<CQuorinSequencerDiskMPEG4>();
        // H.264 is also the fallback for a codec without a case of its own.
        default:
            return std::make_unique<CQuorinSequencerDiskH264>();
    }
}

inline std::unique_ptr<VideoMemorySequencer> MakeMemorySequencer(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::Hevc:
            return std::make_unique<CQuorinSequenceRAWHEVC>();
        case VideoCodec::Mpeg4:
            return std::make_unique<CQuorinSequencerRAMMPEG4>();
        default:
            return std::make_unique<CQuorinSequencerRAMH264>();
    }
}

inline VideoTarget MakeVideoTarget(VideoCodec codec, bool inMemory,
                                   const testing_support::TempDir& dir, std::int32_t gop,
                                   std::int32_t gpuType = 1, std::int32_t gpuIndex = -1,
                                   bool appendIndex = false) {
    VideoTarget target;
    if (inMemory) {
        std::unique_ptr<VideoMemorySequencer> memory = MakeMemorySequencer(codec);
        // A failed Create is recorded as a test failure, but the target is still returned, so a
        // caller gets a non-null sequencer in either case.
        EXPECT_TRUE(memory->Create(gop, 400000, gpuType, gpuIndex));
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr null.
        target.memory = memory.get();
        target.sequencer = std::move(memory);
    } else {
        // The file name is fixed, so two disk targets in the same directory would share one path.
        target.path = dir.File(L"clip.seq");
        std::unique_ptr<VideoDiskSequencer> disk = MakeDiskSequencer(codec);
        EXPECT_TRUE(disk->Create(target.path, gop, 400000, false, gpuType, gpuIndex, appendIndex));
        target.disk = disk.get();
        target.sequencer = std::move(disk);
    }
    return target;
}

}  // namespace sequencer_test
