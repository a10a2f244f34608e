// Where the H.264, HEVC and MPEG-4 sequencers on disk and in memory differ, and where they
// agree: one row per rule of the class table, each probed on a fresh sequencer of every class
// over the deterministic codec, with the value each class must give.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "tests/support/FakeVideoCodec.h"
#include "tests/support/SimulatedGpu.h"
#include "video/tests/class_table.h"
#include "video/tests/sequencer_test_support.h"

namespace {

using namespace sequencer_test;
using testing_support::PrintTo;

// Runs a table of small experiments against six sequencer classes and compares one integer per
// class. For each row of kCases the parameterised test builds a new Probe per column, calls the
// row's function and checks the answer against the value at the same position. The Probe owns the
// folder, the deterministic codec, an optional simulated GPU, the sequencer and the images, and
// its helpers turn failed calls into error codes. Rows change the codec's switches between calls,
// so the order of statements within a row decides which step fails. A separate test covers objects
// that were never created.
constexpr std::int32_t kGop = 5;

// The classes of the table's columns, in order.
struct ClassColumn {
    const char* name;
    VideoCodec codec;
    bool inMemory;
    std::int32_t ownKind;  // the user-data kind of the class's pre-encoded frames
};

// The position of a column is the position of its value in every row of kCases, so reordering
// these means reordering all the values too.
constexpr ClassColumn kColumns[] = {
    {"H.264 disk", VideoCodec::H264, false, 8},    {"H.264 memory", VideoCodec::H264, true, 8},
    {"HEVC disk", VideoCodec::Hevc, false, 21},    {"HEVC memory", VideoCodec::Hevc, true, 21},
    {"MPEG-4 disk", VideoCodec::Mpeg4, false, 22}, {"MPEG-4 memory", VideoCodec::Mpeg4, true, 22},
};
// Sizes the value array of each row. After adding a column, extend every row: an array given too
// few values fills the rest with 0, which reads as an expected success and compiles without an
// error.
constexpr std::size_t kClasses = std::size(kColumns);

// One sequencer of the class under test, its folder, the codec and what the probes need.
struct Probe {
    const ClassColumn& column;
    testing_support::TempDir dir;
    video_test::FakeVideoCodecBackend codec;
    std::unique_ptr<jpeg_test::SimulatedGpuBackend> gpu;
    VideoTarget target;
    std::vector<std::unique_ptr<CQuorinImage>> images;

    // gpuType 1 leaves out the simulated GPU and passes -1 as the last argument; any other type,
    // such as 3, creates it and passes 0. The target is declared after the folder, codec and GPU,
    // so all three exist before it is made.
    explicit Probe(const ClassColumn& c, std::int32_t gpuType = 1)
        : column(c),
          gpu(gpuType != 1 ? std::make_unique<jpeg_test::SimulatedGpuBackend>(true) : nullptr),
          target(MakeVideoTarget(c.codec, c.inMemory, dir, kGop, gpuType, gpuType != 1 ? 0 : -1)) {}
    ~Probe() {
        // Members are destroyed in reverse order, which would take the images before the target.
        // Resetting the sequencer here ends it while the images are still whole.
        target.sequencer.reset();
        for (auto& image : images)
            image->Release(true);
    }
    YSequencer& S() { return *target.sequencer; }

    CQuorinImage& Raw(std::uint32_t width = 64, std::uint32_t height = 64,
                      std::uint32_t format = 200, std::uint32_t realDepth = 8) {
        // Held through pointers, so a reference returned earlier stays valid when later calls make
        // the vector grow.
        images.push_back(std::make_unique<CQuorinImage>());
        CQuorinImage& image = *images.back();
        const bool mono = format == 100;
        // The bit count follows the format: 8 for 100, 16 for 700 and 24 for the rest, 630
        // included. realDepth has no effect on format 100, which always gets 8.
        EXPECT_TRUE(image.Allocate(width, height,
                                   mono            ? 8
                                   : format == 700 ? 16
                                                   : 24,
                                   mono ? 8 : realDepth, format));
        std::fill_n(image.GetImageData()->plane0, image.GetImageInfo()->imageSize, 100);
        return image;
    }
    // An image whose user data is a record: key field, GOP offset and `payload` bytes as the
    // deterministic decoder reads them. Kind 0 is the class's own pre-encoded kind.
    CQuorinImage& PreEncoded(std::int32_t kind = 0, std::uint32_t height = 64,
                             std::uint16_t key = 1, std::uint16_t gop = 0,
                             std::uint32_t payload = 24, std::uint32_t format = 200) {
        images.push_back(std::make_unique<CQuorinImage>());
        CQuorinImage& image = *images.back();
        // Only describes a picture of 24 bits; no pixels are allocated, because the coded frame
        // travels in the user data.
        image.SetImageInfo(64, height, 24, 8, 64 * height * 3, format);
        // The size covers the 8 leading bytes and the payload, and the block has 8 more for the
        // timestamp: a payload of 24 gives size 32 in a block of 40.
        const std::uint32_t size = payload + 8;
        std::uint8_t* block = image.AllocateUserData(kind != 0 ? kind : column.ownKind,
                                                     static_cast<std::int32_t>(size + 8));
        // Leaves the timestamp and the unset payload bytes at zero, so the records are the same on
        // every run.
        std::fill_n(block, size + 8, 0);
        std::memcpy(block, &size, 4);
        std::memcpy(block + 4, &key, 2);
        std::memcpy(block + 6, &gop, 2);
        // With a payload of 0 the block has 16 bytes, and positions 8 and 13 would fall in the
        // timestamp, so an empty record goes without these marks.
        if (payload >= 6) {
            block[8] = 'F';
            block[13] = 77;
        }
        return image;
    }
    // The last error of a call, 0 for success.
    int Code(bool result) { return result ? 0 : S().GetLastErrorCode(); }
    int Write(CQuorinImage& image) { return Code(S().WriteFrame(&image)); }
    // Returns at once when the frame was stored on the caller's thread. When the 20 seconds run
    // out it reports nothing, and the row's own value has to show it.
    void WaitForCount(std::uint32_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (S().GetFrameCount() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int Read(std::uint32_t frame, CQuorinImage& image) {
        return Code(S().ReadFrame(&image, frame));
    }
    // For rows that need only the error code; the image stays in the list and is released with the
    // Probe. Use Read to inspect the image afterwards.
    int ReadInto(std::uint32_t frame) {
        CQuorinImage& image = *images.emplace_back(std::make_unique<CQuorinImage>());
        return Read(frame, image);
    }
};

using video_test::WrittenHook;

struct VariantCase {
    const char* name;
    std::array<int, kClasses> values;  // in the order of kColumns
    // A plain function pointer, so the lambdas in the table can't capture anything and must get
    // all they need from the Probe.
    int (*probe)(Probe&);
    std::int32_t gpuType = 1;
};

// Frame 2 directly follows the first read, while frame 3 skips one, so the two rows that use this
// take different ways through the decoder. The negative results name the step that failed and
// can't be mistaken for a kind.
int WriteThreeFramesThenReadKind(Probe& p, std::uint32_t frame) {
    for (int i = 0; i < 3; ++i)
        if (p.Write(p.Raw()) != 0) return -1;
    CQuorinImage& image = *p.images.emplace_back(std::make_unique<CQuorinImage>());
    // A kind set beforehand, so that a result of 5 means neither read replaced the user data.
    image.AllocateUserData(5, 4);
    if (p.Read(1, image) != 0) return -2;  // the decoder's run begins
    return p.Read(frame, image) == 0 ? image.GetImageData()->userDataKind : -3;
}

// Whether OnFrameWritten of one frame came on a thread other than the writer's.
int DeliveredOnAnotherThread(Probe& p) {
    WrittenHook hook;
    // The hook may set this on the encoder's thread while the test's thread reads it.
    std::atomic<bool> other = false;
    // Taken before the write, because inside the hook get_id() names whichever thread delivers the
    // frame.
    const std::thread::id caller = std::this_thread::get_id();
    hook.onWritten = [&] { other = std::this_thread::get_id() != caller; };
    p.S().SetCallbacks(&hook, 0, 0);
    p.Write(p.Raw());
    // Lets a frame still held by the encoder arrive before Close; a count of 1 doesn't by itself
    // show that the hook has returned.
    p.WaitForCount(1);
    p.S().Close();  // nothing reaches the hook from here on
    return int(other.load());
}

// Writes a frame with one metadata item and reads it back (through a failing decoder when
// asked): the number of items the image then holds.
int ReadFrameWithMetadata(Probe& p, bool failDecode) {
    // The answer is ignored: the HEVC memory class returns 0 here, yet its metadata still comes
    // back.
    p.S().AttachMetadataFile(0, 0);
    CQuorinImage& frame = p.Raw();
    YMetadata item;
    item.SetType(43);
    item.SetData("camera", 6);
    frame.AddMetadata(item);
    p.Write(frame);
    // Set after the write, so only the read below meets the failing decoder.
    p.codec.failDecode = failDecode;
    CQuorinImage& read = *p.images.emplace_back(std::make_unique<CQuorinImage>());
    // The result is dropped because the failing row expects an error; what counts is whether the
    // item reached the image despite it.
    p.Read(1, read);
    return read.GetMetadataCount();
}

// With the file size limit low, records past it fail to reach the disk.
struct FileSizeLimit {
    rlimit previous{};
    // Going over the limit raises SIGXFSZ, which ends the process by default; with the signal
    // ignored the write fails with an error instead. The signal stays ignored after the limit is
    // lifted.
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous);
        // Copies the hard limit and lowers only the soft one, so the destructor can raise it again
        // without privileges.
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit holds for the whole process, so leaving it low would make the writes of later
    // probes fail as well.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &previous); }
};

// clang-format off
const VariantCase kCases[] = {
    //                                     H.264         HEVC          MPEG-4
    //                                     disk  memory  disk  memory  disk  memory
    {"RawWidthNotMultipleOf16",           {149,  149,    149,  149,    149,  149}, [](Probe& p) { return p.Write(p.Raw(100, 64)); }},
    {"RawWidth48",                        {149,  149,    0,    0,      0,    0},   [](Probe& p) { return p.Write(p.Raw(48, 64)); }},
    {"RawHeight1080",                     {149,  149,    0,    0,      0,    0},   [](Probe& p) { return p.Write(p.Raw(64, 1080)); }},
    {"RawHeight1084",                     {149,  149,    149,  149,    149,  149}, [](Probe& p) { return p.Write(p.Raw(64, 1084)); }},
    {"RawWiderThanTheCodecs",             {149,  149,    149,  149,    149,  149}, [](Probe& p) { return p.Write(p.Raw(16416, 32)); }},
    {"PreEncodedOddHeight",               {149,  0,      149,  149,    149,  149}, [](Probe& p) { return p.Write(p.PreEncoded(0, 63)); }},
    {"PreEncodedHeightNotMultipleOf32",   {0,    0,      0,    0,      0,    0},   [](Probe& p) { return p.Write(p.PreEncoded(0, 72)); }},
    {"PreEncodedHeightNotMultipleOf8",    {0,    0,      149,  149,    149,  149}, [](Probe& p) { return p.Write(p.PreEncoded(0, 68)); }},
    {"PreEncodedFlagAfterOwnKind",        {0,    8,      8,    8,      0,    8},
     [](Probe& p) {
         p.Write(p.PreEncoded());
         // The mask leaves the bit in its place, so a set flag reads as 8 and not as 1.
         return int(p.S().GetFlags() & kFlagPreEncodedVideo);
     }},
    {"DecodedFormatAfterOwnKind",         {200,  400,    400,  400,    200,  400},
     [](Probe& p) {
         p.Write(p.PreEncoded());
         // The image itself says 200, so a result of 400 shows that the class put its own format
         // in the header.
         return p.S().Header().sourceImageFormat;
     }},
    {"PreEncodedFlagAfterKind16",         {8,    8,      0,    0,      0,    0},
     [](Probe& p) {
         // Kind 16 is none of the columns' own kinds, yet both H.264 classes set the flag for it.
         p.Write(p.PreEncoded(16));
         return int(p.S().GetFlags() & kFlagPreEncodedVideo);
     }},
    {"PreEncodedSkipsFormatCheck",        {0,    0,      0,    0,      58,   58},
     [](Probe& p) { return p.Write(p.PreEncoded(0, 64, 1, 0, 24, 630)); }},
    {"PreEncodedOfAnotherGeometry",       {64,   64,     64,   64,     0,    64},
     [](Probe& p) {
         p.Write(p.PreEncoded());
         // A height of 72 is accepted for a first frame, as the row
         // PreEncodedHeightNotMultipleOf32 shows, so error 64 comes from the mismatch with the 64
         // lines of the frame before.
         return p.Write(p.PreEncoded(0, 72));
     }},
    {"RawPlanarYuv420Refused",            {58,   58,     58,   58,     58,   58},  [](Probe& p) { return p.Write(p.Raw(64, 64, 630)); }},
    {"RawBgrOf16BitsRefused",             {58,   58,     58,   58,     58,   58},  [](Probe& p) { return p.Write(p.Raw(64, 64, 200, 16)); }},
    {"RawUvyOf10BitsEncodedWith8",        {0,    0,      0,    0,      0,    0},   [](Probe& p) { return p.Write(p.Raw(64, 64, 700, 10)); }},
    {"MonoSourceRoundTrip",               {0,    0,      0,    0,      0,    0},
     [](Probe& p) { return p.Write(p.Raw(64, 64, 100)) * 1000 + p.ReadInto(1); }},
    {"SynchronousAtStart",                {1,    1,      1,    1,      1,    1},
     [](Probe& p) { return p.Write(p.Raw()) == 0 ? int(p.S().GetFrameCount()) : -1; }},
    {"GpuType3DeliversOnEncoderThread",   {1,    1,      1,    1,      0,    0},   &DeliveredOnAnotherThread, 3},
    {"GpuType4DeliversOnEncoderThread",   {1,    1,      0,    0,      0,    0},   &DeliveredOnAnotherThread, 4},
    {"GpuType5DeliversOnEncoderThread",   {1,    1,      1,    1,      0,    0},   &DeliveredOnAnotherThread, 5},
    {"GpuType6EncodesOnCaller",           {0,    0,      0,    0,      0,    0},   &DeliveredOnAnotherThread, 6},
    {"EncodeFailure",                     {150,  150,    177,  177,    150,  150},
     [](Probe& p) {
         // Frames are counted from 0, so this fails the very first one.
         p.codec.failEncodeAt = 0;
         return p.Write(p.Raw());
     }},
    {"DecodeFailure",                     {151,  151,    178,  178,    151,  151},
     [](Probe& p) {
         p.Write(p.Raw());
         // Switched on after the write, so the stored record is a good one and the error belongs
         // to the read.
         p.codec.failDecode = true;
         return p.ReadInto(1);
     }},
    {"DecoderNeedsMore",                  {151,  151,    179,  179,    151,  151},
     [](Probe& p) {
         p.Write(p.Raw());
         p.codec.decodeNeedsMore = true;
         return p.ReadInto(1);
     }},
    {"GopStartNeedsMoreCountsAsDecoded",  {151,  151,    0,    0,      151,  151},
     [](Probe& p) {
         for (int i = 0; i < 3; ++i)
             p.Write(p.Raw());
         p.codec.decodeNeedsMore = true;
         // With a GOP of 5 and nothing read before, frame 3 is decoded from frame 1 on. The HEVC
         // classes succeed here, although the row above gives 179 when frame 1 itself is the one
         // asked for.
         return p.ReadInto(3);
     }},
    {"DecodeOnReadOff",                   {0,    151,    178,  178,    151,  151},
     [](Probe& p) {
         p.Write(p.Raw());
         p.S().SetDecodeOnRead(false);
         // The decoder would fail if it were called, so the 0 of the H.264 disk class shows that
         // it wasn't; the other classes still decode and report their usual error.
         p.codec.failDecode = true;
         return p.ReadInto(1);
     }},
    {"WriteAfterFailedRecordWrite",       {48,   0,      48,   0,      0,    0},
     [](Probe& p) {
         // Shared with the encoder thread, which may still code frames after this returns.
         const auto secondCoded = std::make_shared<std::atomic<bool>>(false);
         // The first packet of 32 bytes goes in before the limit exists. From the second on they
         // have 6000 bytes, more than the whole limit of 4096, so the position in the file doesn't
         // matter.
         p.codec.packetBytes = [secondCoded](int n) {
             if (n == 1) *secondCoded = true;
             return std::size_t(n == 0 ? 32 : 6000);
         };
         p.Write(p.Raw());
         // The first frame has to be stored before the limit drops, so that only the second one
         // meets it.
         p.WaitForCount(1);
         {
             const FileSizeLimit limit(4096);
             p.Write(p.Raw());
             // An asynchronous encoder stores the frame on its own thread, soon after coding it.
             const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             // Waits for the coding and not for the frame count, which wouldn't rise for a record
             // that failed to reach the disk.
             while (!*secondCoded && std::chrono::steady_clock::now() < until)
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
             // The flag is set when the packet's size is asked for, before the record is written.
             // The pause keeps the limit in force while the encoder's thread tries to store it.
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
         }
         // The memory classes store the second frame; a disk class that latched its
         // encoder's failure refuses the third, one that writes on the caller's thread stores it.
         return p.Write(p.Raw());
     },
     2},
    {"FrameWrittenWhileLocked",           {0,    1,      0,    1,      0,    1},
     [](Probe& p) {
         WrittenHook hook;
         bool locked = false;
         // Must outlive the hook: the destructor of a future from std::async waits for its task,
         // so a future local to the hook would wait for a lock that the hook's own caller may
         // hold.
         std::future<std::uint32_t> count;  // finished only once the lock is free
         hook.onWritten = [&] {
             // Asked from a second thread, because a recursive lock would let the delivering
             // thread in again and hide that it is held.
             count = std::async(std::launch::async, [&] { return p.S().GetFrameCount(); });
             // A timeout means the count was blocked, so the hook runs under the sequencer's lock
             // and the row gives 1.
             locked = count.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
         };
         p.S().SetCallbacks(&hook, 0, 0);
         p.Write(p.Raw());
         return int(locked);
     }},
    {"LoopStartAfterSetting7",            {1,    1,      7,    1,      7,    7},
     [](Probe& p) {
         p.S().SetLoopStart(7);
         // Set on an empty sequence: three classes keep the 7, the others answer 1.
         return int(p.S().GetLoopStart());
     }},
    {"SortByTimestamp",                   {0,    135,    0,    135,    0,    135}, [](Probe& p) { return p.Code(p.S().SortByTimestamp()); }},
    {"AttachMetadataFileAnswer",          {1,    1,      1,    0,      1,    1},   [](Probe& p) { return int(p.S().AttachMetadataFile(0, 0)); }},
    {"AttachMetadataFileMakesFile",       {1,    0,      1,    0,      1,    0},
     [](Probe& p) {
         p.S().AttachMetadataFile(0, 0);
         // Checks the file and not the call's answer, since two memory classes answer 1 without
         // making one.
         return int(std::filesystem::exists(p.dir.File(L"clip.seq.metadata")));
     }},
    {"MetadataComesBack",                 {1,    1,      1,    1,      1,    1},   [](Probe& p) { return ReadFrameWithMetadata(p, false); }},
    {"MetadataAfterFailedDecode",         {1,    0,      1,    1,      1,    0},   [](Probe& p) { return ReadFrameWithMetadata(p, true); }},
    {"EmptyRecordRead",                   {62,   151,    62,   178,    62,   151},
     [](Probe& p) {
         p.Write(p.PreEncoded(0, 64, 1, 0, 0));
         // The record holds no payload at all. The disk classes refuse it with 62, while the
         // memory classes give the error of a failed decode.
         return p.ReadInto(1);
     }},
    {"SingleReadUserDataKind",            {8,    5,      21,   21,     5,    5},   [](Probe& p) { return WriteThreeFramesThenReadKind(p, 2); }},
    {"GopReadUserDataKind",               {8,    8,      21,   21,     22,   8},   [](Probe& p) { return WriteThreeFramesThenReadKind(p, 3); }},
    {"PreEncodedOutsideGopDiscarded",     {162,  162,    162,  162,    162,  162}, [](Probe& p) { return p.Write(p.PreEncoded(0, 64, 0, 3)); }},
    {"RawAfterPreEncodedFirstFrame",      {2,    2,      2,    2,      2,    2},
     [](Probe& p) {
         if (p.Write(p.PreEncoded()) != 0) return -1;
         CQuorinImage& raw = p.Raw();
         if (p.Write(raw) != 0) return -2;
         return int(p.S().GetFrameCount());
     }},
    {"RawAfterPreEncodedWithoutAnEncoder", {58,   58,     58,   58,     58,   58},
     [](Probe& p) {
         if (p.Write(p.PreEncoded()) != 0) return -1;
         // Set only after the pre-encoded frame went in. The same two writes succeed in the row
         // above, so 58 comes from the refused encoder.
         p.codec.refuseEncoders = true;
         return p.Write(p.Raw());
     }},
    {"SlotLeftEmptyBySetWriteIndex",      {0,    62,     0,    62,     0,    62},
     [](Probe& p) {
         p.Write(p.Raw());
         p.S().SetWriteIndex(3);
         p.Write(p.Raw());
         // The second write follows a jump to index 3, so in memory frame 2 is a gap and gives 62;
         // on disk the same read succeeds.
         return p.ReadInto(2);
     }},
    {"WriteBelowTheEnd",                  {0,    72,     0,    72,     0,    72},
     [](Probe& p) {
         p.Write(p.Raw());
         p.Write(p.Raw());
         p.S().SetWriteIndex(1);
         // Two frames exist and the index points back to the first: the memory classes refuse with
         // 72, the disk classes accept the write.
         return p.Write(p.Raw());
     }},
    {"TruncateInsideFirstGop",            {0,    0,      0,    0,      0,    0},
     [](Probe& p) {
         for (int i = 0; i < 4; ++i)
             p.Write(p.Raw());
         p.S().Truncate(3);
         // All four frames lie in the first GOP of 5, and cutting at 3 leaves none of them, not
         // two or three: the cut falls back to the start of the GOP.
         return int(p.S().GetFrameCount());
     }},
};
// clang-format on

class VideoVariants : public testing::TestWithParam<VariantCase> {};

TEST_P(VideoVariants, EachClassGivesItsValue) {
    const VariantCase& c = GetParam();
    for (std::size_t i = 0; i < kClasses; ++i) {
        // A new Probe for each column, so error codes, codec switches and files of one class can't
        // reach the next.
        Probe probe(kColumns[i], c.gpuType);
        // Not fatal, so one wrong class doesn't hide the results of the columns after it.
        EXPECT_EQ(c.probe(probe), c.values[i]) << kColumns[i].name;
    }
}

// Takes its cases from the array, so a new row in kCases becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Table, VideoVariants, testing::ValuesIn(kCases),
                         testing_support::CaseName());

// Uses bare objects without a Probe, because MakeVideoTarget would prepare them for use. The disk
// class answers a read with 62, the code it also gives for an empty record, while the memory class
// has 47 for reading and writing alike.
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
