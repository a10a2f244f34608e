// Where the two H.264 sequencers differ, and where they agree: one row per rule of the class
// table, each probed on a fresh sequencer of either class over the deterministic codec, with
// the value each class must give.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "tests/support/FakeVideoCodec.h"
#include "tests/support/SimulatedGpu.h"
#include "video/tests/class_table.h"
#include "video/tests/h264_test_support.h"

namespace {

using namespace h264_test;
using testing_support::PrintTo;

// Group length for both classes. The probes write at most four frames, so with 5 all of them stay
// inside the first group.
constexpr std::int32_t kGop = 5;

// One sequencer of the class under test, its folder, the codec and what the probes need.
struct Probe {
    bool inMemory;
    // Declared ahead of target: folder, codec and gpu exist when MakeH264Target runs and, as
    // members are destroyed in reverse order, outlive it.
    testing_support::TempDir dir;
    video_test::FakeVideoCodecBackend codec;
    std::unique_ptr<jpeg_test::SimulatedGpuBackend> gpu;
    H264Target target;
    // Held by pointer, so the references handed out by Raw and PreEncoded stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<CQuorinImage>> images;

    // GPU type 1 runs without a simulated backend and with device -1; any other type gets the
    // backend and device 0.
    explicit Probe(bool memory, std::int32_t gpuType = 1)
        : inMemory(memory),
          gpu(gpuType != 1 ? std::make_unique<jpeg_test::SimulatedGpuBackend>(true) : nullptr),
          target(MakeH264Target(memory, dir, kGop, gpuType, gpuType != 1 ? 0 : -1)) {}
    // The sequencer goes first, while the images written to it, the codec and the GPU backend
    // still exist; only then are the images released.
    ~Probe() {
        target.sequencer.reset();
        for (auto& image : images)
            image->Release(true);
    }
    YSequencer& S() { return *target.sequencer; }

    // The storage depth follows from the format: 8 bits for 100, 16 for 700, 24 for the rest.
    // realDepth is passed on separately, so Raw(64, 64, 200, 16) is a 24-bit image that claims 16
    // real bits. Mono ignores realDepth and takes 8.
    CQuorinImage& Raw(std::uint32_t width = 64, std::uint32_t height = 64,
                      std::uint32_t format = 200, std::uint32_t realDepth = 8) {
        images.push_back(std::make_unique<CQuorinImage>());
        CQuorinImage& image = *images.back();
        const bool mono = format == 100;
        EXPECT_TRUE(image.Allocate(width, height,
                                   mono            ? 8
                                   : format == 700 ? 16
                                                   : 24,
                                   mono ? 8 : realDepth, format));
        std::fill_n(image.GetImageData()->plane0, image.GetImageInfo()->imageSize, 100);
        return image;
    }
    // An image whose user data is a record: key field, GOP offset and `payload` bytes as the
    // deterministic decoder reads them.
    CQuorinImage& PreEncoded(std::int32_t kind, std::uint32_t height = 64, std::uint16_t key = 1,
                             std::uint16_t gop = 0, std::uint32_t payload = 24,
                             std::uint32_t format = 200) {
        images.push_back(std::make_unique<CQuorinImage>());
        CQuorinImage& image = *images.back();
        // Only the geometry is described here, with no Allocate call; the content travels in the
        // user data block.
        image.SetImageInfo(64, height, 24, 8, 64 * height * 3, format);
        // The length counts itself (4 bytes), the key (2) and the offset (2) besides the payload.
        // The default payload of 24 gives a length of 32 in a block of 40 bytes, the last 8 being
        // zeros past the record.
        const std::uint32_t size = payload + 8;
        std::uint8_t* block = image.AllocateUserData(kind, static_cast<std::int32_t>(size + 8));
        std::fill_n(block, size + 8, 0);
        std::memcpy(block, &size, 4);
        std::memcpy(block + 4, &key, 2);
        std::memcpy(block + 6, &gop, 2);
        // The marks sit at payload offsets 0 and 5, so a payload under 6 bytes has no room for
        // both and stays zeroed.
        if (payload >= 6) {
            block[8] = 'F';
            block[13] = 77;
        }
        return image;
    }
    // The last error of a call, 0 for success.
    int Code(bool result) { return result ? 0 : S().GetLastErrorCode(); }
    int Write(CQuorinImage& image) { return Code(S().WriteFrame(&image)); }
    // Polls every millisecond and gives up after 20 seconds without reporting it; a count never
    // reached shows only in what the probe returns.
    void WaitForCount(std::uint32_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (S().GetFrameCount() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int Read(std::uint32_t frame, CQuorinImage& image) {
        return Code(S().ReadFrame(&image, frame));
    }
    // For probes that need only the error code; the image read stays in `images` until the probe
    // ends.
    int ReadInto(std::uint32_t frame) {
        CQuorinImage& image = *images.emplace_back(std::make_unique<CQuorinImage>());
        return Read(frame, image);
    }
};

using video_test::WrittenHook;

struct VariantCase {
    const char* name;
    int disk;
    int memory;
    // A plain function pointer, so the lambdas of the table cannot capture and everything they use
    // comes through the Probe.
    int (*probe)(Probe&);
    std::int32_t gpuType = 1;
};

// The image starts with user data of kind 5, so a result of 5 means that this mark is still in
// place and 8 that the read put a record there. After frame 1, frame 2 is the next in order while
// frame 3 skips one, which is where the memory class changes from 5 to 8. Negative results name
// the step that failed.
int WriteThreeFramesThenReadKind(Probe& p, std::uint32_t frame) {
    for (int i = 0; i < 3; ++i)
        if (p.Write(p.Raw()) != 0) return -1;
    CQuorinImage& image = *p.images.emplace_back(std::make_unique<CQuorinImage>());
    image.AllocateUserData(5, 4);
    if (p.Read(1, image) != 0) return -2;  // the decoder's run begins
    return p.Read(frame, image) == 0 ? image.GetImageData()->userDataKind : -3;
}

// Whether OnFrameWritten of one frame came on a thread other than the writer's.
int DeliveredOnAnotherThread(Probe& p) {
    WrittenHook hook;
    // Atomic because the callback may set it on another thread than the one that reads it below.
    std::atomic<bool> other = false;
    const std::thread::id caller = std::this_thread::get_id();
    hook.onWritten = [&] { other = std::this_thread::get_id() != caller; };
    p.S().SetCallbacks(&hook, 0, 0);
    p.Write(p.Raw());
    p.WaitForCount(1);
    p.S().Close();  // nothing reaches the hook from here on
    return int(other.load());
}

// With the file size limit low, records past it fail to reach the disk.
struct FileSizeLimit {
    rlimit previous{};
    // A write past the limit raises SIGXFSZ, which by default ends the process; ignored, the write
    // returns an error instead. The signal stays ignored after the guard is gone.
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
        // limit again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &previous); }
};

// The numbers after each name are the value of the disk class, then that of the memory class. What
// they mean is up to the probe: an error code with 0 for success, a yes or no, a count, or a
// flag's bits. A trailing number is the GPU type, 1 when left out.
const VariantCase kCases[] = {
    {"RawWidthNotMultipleOf32", 149, 149, [](Probe& p) { return p.Write(p.Raw(100, 64)); }},
    {"RawHeight1080", 149, 149, [](Probe& p) { return p.Write(p.Raw(64, 1080)); }},
    {"PreEncodedOddHeight", 149, 0, [](Probe& p) { return p.Write(p.PreEncoded(8, 63)); }},
    {"PreEncodedHeightNotMultipleOf32", 0, 0,
     [](Probe& p) { return p.Write(p.PreEncoded(8, 72)); }},
    {"PreEncodedFlagAfterKind8", 0, 8,
     [](Probe& p) {
         // The masked bits are returned unchanged, so a set flag counts as 8 in the row and a
         // clear one as 0.
         p.Write(p.PreEncoded(8));
         return int(p.S().GetFlags() & kFlagPreEncodedVideo);
     }},
    {"PreEncodedFlagAfterKind16", 8, 8,
     [](Probe& p) {
         p.Write(p.PreEncoded(16));
         return int(p.S().GetFlags() & kFlagPreEncodedVideo);
     }},
    {"PreEncodedSkipsFormatCheck", 0, 0,
     [](Probe& p) { return p.Write(p.PreEncoded(16, 64, 1, 0, 24, 630)); }},
    {"RawPlanarYuv420Refused", 58, 58, [](Probe& p) { return p.Write(p.Raw(64, 64, 630)); }},
    {"RawBgrOf16BitsRefused", 58, 58, [](Probe& p) { return p.Write(p.Raw(64, 64, 200, 16)); }},
    {"RawUvyOf10BitsEncodedWith8", 0, 0, [](Probe& p) { return p.Write(p.Raw(64, 64, 700, 10)); }},
    {"MonoSourceRoundTrip", 0, 0,
     [](Probe& p) { return p.Write(p.Raw(64, 64, 100)) * 1000 + p.ReadInto(1); }},
    {"SynchronousAtStart", 1, 1,
     [](Probe& p) { return p.Write(p.Raw()) == 0 ? int(p.S().GetFrameCount()) : -1; }},
    {"GpuType3DeliversOnEncoderThread", 1, 1, &DeliveredOnAnotherThread, 3},
    {"GpuType6EncodesOnCaller", 0, 0, &DeliveredOnAnotherThread, 6},
    {"EncodeFailure", 150, 150,
     [](Probe& p) {
         p.codec.failEncodeAt = 0;
         return p.Write(p.Raw());
     }},
    {"DecodeFailure", 151, 151,
     [](Probe& p) {
         p.Write(p.Raw());
         // Set only after the write, so the 151 can come from nothing but the read.
         p.codec.failDecode = true;
         return p.ReadInto(1);
     }},
    {"DecodeOnReadOff", 0, 151,
     [](Probe& p) {
         p.Write(p.Raw());
         p.S().SetDecodeOnRead(false);
         // The failing decoder shows whether it was called: 0 means that the disk class returned
         // the frame without decoding, 151 that the memory class decodes in spite of the setting.
         p.codec.failDecode = true;
         return p.ReadInto(1);
     }},
    {"AsynchronousWriteFailureLatches", 48, 0,
     [](Probe& p) {
         // The first packet has 32 bytes and fits under the limit set below; any later one has
         // 6000 and cannot fit in a file of 4096.
         p.codec.packetBytes = [](int n) { return std::size_t(n == 0 ? 32 : 6000); };
         p.Write(p.Raw());
         p.WaitForCount(1);
         {
             const FileSizeLimit limit(4096);
             p.Write(p.Raw());
             // A fixed wait, since a failed frame never raises the count that WaitForCount looks
             // at. The limit must still hold when the encoder thread stores the second frame, and
             // be lifted before the third write, whose 48 then stems from the earlier failure.
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
         }
         // The memory class stores the second frame; the disk class latched its failure.
         return p.Write(p.Raw());
     },
     2},
    {"FrameWrittenWhileLocked", 0, 1,
     [](Probe& p) {
         WrittenHook hook;
         bool locked = false;
         std::future<std::uint32_t> count;  // finished only once the lock is free
         hook.onWritten = [&] {
             // The count is asked for on a second thread, as the callback's own thread may be the
             // one holding the lock. The future is kept outside the callback because the
             // destructor of a std::async future waits for its task, which here would wait for a
             // lock that is released only after the callback returns.
             count = std::async(std::launch::async, [&] { return p.S().GetFrameCount(); });
             locked = count.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
         };
         p.S().SetCallbacks(&hook, 0, 0);
         p.Write(p.Raw());
         return int(locked);
     }},
    {"LoopStartForcedTo1", 1, 1,
     [](Probe& p) {
         p.S().SetLoopStart(7);
         return int(p.S().GetLoopStart());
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
         CQuorinImage& frame = p.Raw();
         YMetadata item;
         item.SetType(43);
         item.SetData("camera", 6);
         frame.AddMetadata(item);
         p.Write(frame);
         CQuorinImage& read = *p.images.emplace_back(std::make_unique<CQuorinImage>());
         p.Read(1, read);
         return read.GetMetadataCount();
     }},
    {"EmptyRecordRead", 62, 151,
     [](Probe& p) {
         // With no payload the record is just its 8 bytes of fields: it is accepted, and the
         // classes differ only when it is read.
         p.Write(p.PreEncoded(8, 64, 1, 0, 0));
         return p.ReadInto(1);
     }},
    {"SingleReadUserDataKind", 8, 5, [](Probe& p) { return WriteThreeFramesThenReadKind(p, 2); }},
    {"GopReadUserDataKind", 8, 8, [](Probe& p) { return WriteThreeFramesThenReadKind(p, 3); }},
    {"PreEncodedOutsideGopDiscarded", 162, 162,
     [](Probe& p) { return p.Write(p.PreEncoded(8, 64, 0, 3)); }},
    {"RawAfterPreEncodedFirstFrame", 2, 2,
     [](Probe& p) {
         if (p.Write(p.PreEncoded(8)) != 0) return -1;
         CQuorinImage& raw = p.Raw();
         if (p.Write(raw) != 0) return -2;
         return int(p.S().GetFrameCount());
     }},
    {"SlotLeftEmptyBySetWriteIndex", 0, 62,
     [](Probe& p) {
         p.Write(p.Raw());
         // With one frame stored, moving on to 3 leaves slot 2 without a frame. Reading it
         // succeeds in the disk class and gives 62 in the memory class.
         p.S().SetWriteIndex(3);
         p.Write(p.Raw());
         return p.ReadInto(2);
     }},
    {"WriteBelowTheEnd", 0, 72,
     [](Probe& p) {
         p.Write(p.Raw());
         p.Write(p.Raw());
         // Two frames exist, so the next write aims at the first one; the memory class refuses it
         // with 72.
         p.S().SetWriteIndex(1);
         return p.Write(p.Raw());
     }},
    {"TruncateInsideFirstGop", 0, 0,
     [](Probe& p) {
         for (int i = 0; i < 4; ++i)
             p.Write(p.Raw());
         // The cut falls inside the first group of 5, and 0 frames are left of the four, not 2 or
         // 3.
         p.S().Truncate(3);
         return int(p.S().GetFrameCount());
     }},
};

class H264Variants : public testing::TestWithParam<VariantCase> {};

TEST_P(H264Variants, EachClassGivesItsValue) {
    const VariantCase& c = GetParam();
    video_test::ExpectEachClassValue<Probe>(c, c.gpuType);
}

INSTANTIATE_TEST_SUITE_P(Table, H264Variants, testing::ValuesIn(kCases),
                         testing_support::CaseName());

// Neither sequencer has been created, and the same read gives a different code in each class; the
// memory class uses its 47 for writing too.
TEST(H264Classes, ReadingBeforeCreate) {
    CQuorinImage image;
    CQuorinSequencerDiskH264 disk;
    EXPECT_FALSE(disk.ReadFrame(&image, 1));
    EXPECT_EQ(disk.GetLastErrorCode(), 62);
    CQuorinSequencerRAMH264 memory;
    EXPECT_FALSE(memory.ReadFrame(&image, 1));
    EXPECT_EQ(memory.GetLastErrorCode(), 47);
    EXPECT_FALSE(memory.WriteFrame(&image));
    EXPECT_EQ(memory.GetLastErrorCode(), 47);
}

}  // namespace
