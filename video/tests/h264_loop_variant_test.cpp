// Where the two H.264 loop sequencers differ, and where they agree: one row per rule of the
// class table, each probed on a fresh sequencer of either class over the deterministic codec.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/FakeVideoCodec.h"
#include "video/SequencerDiskH264Loop.h"
#include "video/SequencerRAMH264Loop.h"
#include "video/tests/class_table.h"
#include "video/tests/h264_loop_test_support.h"

namespace {

using testing_support::PrintTo;

// Short enough that a few writes complete a GOP: with 5, GOPs start at frames 1, 6 and 11, and
// kGop + 1 writes leave the second one open with one frame in it. The expected numbers in the
// table are counted from this value, so a change here means recounting them.
constexpr std::int32_t kGop = 5;

// The sequencer is declared after the directory and the codec, so both outlive it, and the images
// handed to it stay alive until the destructor below.
struct Probe {
    testing_support::TempDir dir;
    video_test::FakeVideoCodecBackend codec;
    std::unique_ptr<YSequencer> sequencer;
    std::vector<std::unique_ptr<CQuorinImage>> images;
    unsigned writes = 0;

    Probe(bool inMemory, std::int32_t fixedSize) {
        if (inMemory) {
            auto memory = std::make_unique<CQuorinSequencerRAMH264Loop>();
            EXPECT_TRUE(memory->Create(kGop, 400000, 1, -1));
            sequencer = std::move(memory);
        } else {
            auto disk = std::make_unique<CQuorinSequencerDiskH264Loop>();
            EXPECT_TRUE(disk->Create(dir.File(L"clip.seq"), kGop, 400000, false, 1, -1, false));
            sequencer = std::move(disk);
        }
        // A fixedSize of 0 switches the fixed size off; the rows that end in 0 use this to probe a
        // class without one.
        sequencer->SetFixedFrameSize(fixedSize != 0, fixedSize);
    }
    // The sequencer goes first, while the codec and the images still exist. The images' memory is
    // then given back by an explicit Release(true) before the objects themselves are deleted.
    ~Probe() {
        sequencer.reset();
        for (auto& image : images)
            image->Release(true);
    }
    YSequencer& S() { return *sequencer; }
    // Held by pointer, so a reference handed out here stays valid when a later call makes the
    // vector grow.
    CQuorinImage& Image() { return *images.emplace_back(std::make_unique<CQuorinImage>()); }
    // Folds an outcome into one int for the table: 0 for success, otherwise the error code. The
    // argument is evaluated before the body runs, so the code read here is the one the call just
    // left.
    int Code(bool result) { return result ? 0 : static_cast<int>(S().GetLastErrorCode()); }
    int Write() {
        CQuorinImage& image = Image();
        loop_test::FillFrame(image, writes++);
        return Code(S().WriteFrame(&image));
    }
    // Stops at the first refused write and returns its code. Several probes drop that result; a
    // failure then shows up as a wrong index or count.
    int WriteFrames(unsigned count) {
        for (unsigned n = 0; n < count; ++n)
            if (const int code = Write()) return code;
        return 0;
    }
    // An image whose user data is a record of `kind`: a key frame of 24 payload bytes.
    int WritePreEncoded(std::int32_t kind, std::uint32_t height = 64, std::uint32_t format = 200,
                        std::uint32_t realDepth = 8) {
        CQuorinImage& image = Image();
        image.SetImageInfo(64, height, 24, realDepth, 64 * height * 3, format);
        // The 32 bytes counted here are an 8-byte head and 24 of payload; the block itself is 8
        // longer, 40 in all. The size goes to offset 0, the key flag to 4, and the 'F' to 8, where
        // WriteOf looks for it.
        const std::uint32_t size = 32;
        std::uint8_t* block = image.AllocateUserData(kind, static_cast<std::int32_t>(size + 8));
        std::fill_n(block, size + 8, 0);
        const std::uint16_t key = 1;
        std::memcpy(block, &size, 4);
        std::memcpy(block + 4, &key, 2);
        block[8] = 'F';
        return Code(S().WriteFrame(&image));
    }
    int Read(std::uint32_t frame) { return Code(S().ReadFrame(&Image(), frame)); }
};

using video_test::WrittenHook;

struct VariantCase {
    const char* name;
    int disk;
    int memory;
    // A plain function pointer, so the lambdas in the table must stay without captures; the state
    // a probe needs reaches it through its argument.
    int (*probe)(Probe&);
    std::int32_t fixedSize = 256;
};

const VariantCase kCases[] = {
    {"CompressionCode", 19, 19, [](Probe& p) { return int(p.S().GetCompressionType()); }},
    {"RawWidthNotMultipleOf32", 149, 149,
     [](Probe& p) {
         CQuorinImage& image = p.Image();
         image.Allocate(100, 64, 24, 8, 200);
         return p.Code(p.S().WriteFrame(&image));
     }},
    {"PreEncodedOddHeight", 149, 0, [](Probe& p) { return p.WritePreEncoded(8, 63); }},
    {"PreEncodedFlagAfterKind8", 0, 0,
     [](Probe& p) {
         p.WritePreEncoded(8);
         return int(p.S().GetFlags() & kFlagPreEncodedVideo);
     }},
    {"PreEncodedFlagAfterKind16", 8, 8,
     [](Probe& p) {
         p.WritePreEncoded(16);
         return int(p.S().GetFlags() & kFlagPreEncodedVideo);
     }},
    {"PreEncodedBgrOf16BitsRefused", 0, 58,
     [](Probe& p) { return p.WritePreEncoded(16, 64, 200, 16); }},
    {"PreEncodedPlanarYuvTaken", 0, 0, [](Probe& p) { return p.WritePreEncoded(16, 64, 630); }},
    {"CanRewriteWithFixedSize", 1, 1, [](Probe& p) { return int(p.S().CanRewrite()); }},
    {"CanRewriteWithoutFixedSize", 0, 1, [](Probe& p) { return int(p.S().CanRewrite()); }, 0},
    {"SetWriteIndexWithoutFixedSize", 6, 1,
     [](Probe& p) {
         p.WriteFrames(kGop);
         // Five writes leave the write index at 6. The disk class stays there, as it cannot
         // rewrite without a fixed size; the memory class moves to 1.
         p.S().SetWriteIndex(1);
         return int(p.S().GetWriteIndex());
     },
     0},
    {"SetWriteIndexAtAGopStart", 1, 1,
     [](Probe& p) {
         p.WriteFrames(kGop);
         p.S().SetWriteIndex(1);
         return int(p.S().GetWriteIndex());
     }},
    {"SetWriteIndexInsideAGopIgnored", 7, 7,
     [](Probe& p) {
         // The sixth frame opens the second GOP and puts the write index at 7, so the move is
         // ignored although 1 is a GOP start.
         p.WriteFrames(kGop + 1);
         p.S().SetWriteIndex(1);
         return int(p.S().GetWriteIndex());
     }},
    {"SetWriteIndexToNoGopStartIgnored", 6, 6,
     [](Probe& p) {
         p.WriteFrames(kGop);
         p.S().SetWriteIndex(3);
         return int(p.S().GetWriteIndex());
     }},
    // A loop of one GOP: the write index comes back into the GOP just completed.
    {"SingleGopLoopStartsTheGopAfresh", 5, 5,
     [](Probe& p) {
         p.WriteFrames(kGop);
         p.S().SetWriteIndex(1);
         // The second pass puts writes 5 to 9 into frames 1 to 5, so frame 2 carries counter 6 and
         // the probe gives 5. A frame left from the first pass would carry 1 and give 0.
         if (p.WriteFrames(kGop) != 0) return -1;
         CQuorinImage& image = p.Image();
         if (!p.S().ReadFrame(&image, 2)) return -2;
         return int(loop_test::WriteOf(image)) - 1;
     }},
    {"LoopStartStored", 7, 7,
     [](Probe& p) {
         p.S().SetLoopStart(7);
         return int(p.S().GetLoopStart());
     }},
    {"DecodeOnReadOff", 0, 151,
     [](Probe& p) {
         p.Write();
         p.S().SetDecodeOnRead(false);
         // Decoding is made to fail so that the code shows whether it was tried: the disk class
         // returns 0, while the memory class still decodes and reports 151.
         p.codec.failDecode = true;
         return p.Read(1);
     }},
    {"DecodeFailure", 151, 151,
     [](Probe& p) {
         p.Write();
         p.codec.failDecode = true;
         return p.Read(1);
     }},
    // A fixed size that holds four of the five frames: the fifth is lost from the record.
    {"FrameLeftOutOfAFullRecord", 0, 151,
     [](Probe& p) {
         p.WriteFrames(kGop + 1);  // the first GOP stored, the second begun
         return p.Read(5);
     },
     6 + 4 * 48 + 2},
    {"UserDataKindAfterASingleRead", 8, 5,
     [](Probe& p) {
         p.WriteFrames(3);
         CQuorinImage& image = p.Image();
         image.AllocateUserData(5, 4);
         p.S().ReadFrame(&image, 1);
         // A block of kind 5 is put back so that the final kind tells what the second read alone
         // did: the disk class leaves kind 8, the memory class the caller's 5.
         image.AllocateUserData(5, 4);
         p.S().ReadFrame(&image, 2);
         return image.GetImageData()->userDataKind;
     }},
    {"SortByTimestamp", 0, 135, [](Probe& p) { return p.Code(p.S().SortByTimestamp()); }},
    {"AttachMetadataFileMakesFile", 1, 0,
     [](Probe& p) {
         p.S().AttachMetadataFile(0, 0);
         return int(std::filesystem::exists(p.dir.File(L"clip.seq.metadata")));
     }},
    {"MetadataComesBack", 1, 1,
     [](Probe& p) {
         p.S().AttachMetadataFile(0, 0);
         CQuorinImage& image = p.Image();
         loop_test::FillFrame(image, 0);
         YMetadata item;
         item.SetType(43);
         item.SetData("camera", 6);
         image.AddMetadata(item);
         p.S().WriteFrame(&image);
         CQuorinImage& read = p.Image();
         p.S().ReadFrame(&read, 1);
         return read.GetMetadataCount();
     }},
    {"FrameWrittenWhileLocked", 0, 1,
     [](Probe& p) {
         WrittenHook hook;
         bool locked = false;
         // Lives outside the callback on purpose: the destructor of a future from std::async waits
         // for its task, which would never end if it ran while the writer still held the lock the
         // task needs.
         std::future<std::uint32_t> count;
         hook.onWritten = [&] {
             // Asked on another thread, since a recursive lock would let the writing thread
             // straight through. No answer within 300 ms counts as locked.
             count = std::async(std::launch::async, [&] { return p.S().GetFrameCount(); });
             locked = count.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
         };
         p.S().SetCallbacks(&hook, 0, 0);
         p.Write();
         return int(locked);
     }},
    {"TruncateInsideTheFirstGop", 1, 1,
     [](Probe& p) {
         p.WriteFrames(kGop + 2);
         p.S().Truncate(3);
         // Packs two results into one number: no frames left and write index 1 give 0 * 100 + 1 =
         // 1.
         return int(p.S().GetFrameCount()) * 100 + int(p.S().GetWriteIndex());
     }},
    {"TruncatePastTheEnd", 5, 7,
     [](Probe& p) {
         p.WriteFrames(kGop + 2);
         p.S().Truncate(100);
         return int(p.S().GetFrameCount());
     }},
    {"TimestampOfFrame0", 62, 62,
     [](Probe& p) {
         std::int32_t s = 0;
         std::uint16_t ms = 0, us = 0;
         p.Write();
         return p.Code(p.S().GetFrameTimestamp(0, s, ms, us));
     }},
};

class H264LoopVariants : public testing::TestWithParam<VariantCase> {};

TEST_P(H264LoopVariants, EachClassGivesItsValue) {
    const VariantCase& c = GetParam();
    video_test::ExpectEachClassValue<Probe>(c, c.fixedSize);
}

INSTANTIATE_TEST_SUITE_P(Table, H264LoopVariants, testing::ValuesIn(kCases),
                         testing_support::CaseName());

TEST(H264LoopClasses, BeforeCreate) {
    CQuorinImage image;
    std::int32_t s = 0;
    std::uint16_t ms = 0, us = 0;
    CQuorinSequencerDiskH264Loop disk;
    EXPECT_FALSE(disk.ReadFrame(&image, 1));
    EXPECT_EQ(disk.GetLastErrorCode(), 62);
    EXPECT_FALSE(disk.GetFrameTimestamp(1, s, ms, us));
    EXPECT_EQ(disk.GetLastErrorCode(), 62);
    CQuorinSequencerRAMH264Loop memory;
    EXPECT_FALSE(memory.ReadFrame(&image, 1));
    EXPECT_EQ(memory.GetLastErrorCode(), 47);
    EXPECT_FALSE(memory.WriteFrame(&image));
    EXPECT_EQ(memory.GetLastErrorCode(), 47);
    EXPECT_FALSE(memory.GetFrameTimestamp(1, s, ms, us));
    EXPECT_EQ(memory.GetLastErrorCode(), 62);
    // Neither call returns a result, so the write index still being 0 is the evidence that both
    // were ignored.
    memory.SetWriteIndex(1);
    memory.Truncate(1);
    EXPECT_EQ(memory.GetWriteIndex(), 0u);
    for (const std::int32_t gop : {0, -3, 40000}) {
        EXPECT_FALSE(memory.Create(gop, 400000, 1, -1)) << gop;
        // A created sequencer stands at write index 1, so 0 shows that the refused GOP length left
        // it uncreated.
        EXPECT_EQ(memory.GetWriteIndex(), 0u);
    }
}

}  // namespace
