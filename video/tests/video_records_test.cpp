// Frame records and their 32-byte index on disk, read back by the tests' own reader: layout,
// key fields, the key-frame gate with its queue, the appended copy and the ways an index is
// found again (stream, side file, copy, rebuild).
#include <gtest/gtest.h>

#include <mutex>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "video/tests/video_test_support.h"

namespace {

using testing_support::PrintTo;
using namespace video_test;

// Gives each test its own directory with one sequence path, in two forms: Path for the code under
// test, Native for reading the bytes back through the standard library. Suffixes on the same name
// reach the index: ":index" for the stream, ".idx" for the side file.
class VideoRecordsTest : public ::testing::Test {
  protected:
    std::wstring Path() const { return dir_.File(L"clip.seq"); }
    std::filesystem::path Native(const std::wstring& suffix = L"") const {
        return dir_.Path() / (std::wstring(L"clip.seq") + suffix);
    }
    // Frames with payloads of the given lengths; frame n is a key frame every third frame.
    void Record(DiskRecording& recording, const std::vector<std::size_t>& lengths) {
        // Each frame is submitted and delivered before the next, so the queue holds at most the
        // one entry that belongs to the delivery.
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const auto frame = static_cast<unsigned>(i + 1);
            ASSERT_TRUE(recording.Submit(StampOf(frame)));
            const bool key = i % 3 == 0;
            // Key values start above 16 bits, 0x10001 for frame 1, so that a field holding the low
            // half can be told from one holding the full value.
            recording.Deliver(key, key ? 0x10000u + frame : 0, static_cast<std::uint16_t>(i % 3),
                              Payload(lengths[i], frame));
        }
    }

    testing_support::TempDir dir_;
};

TEST_F(VideoRecordsTest, RecordsFollowTheHeaderAndTheIndexNamesEach) {
    const std::vector<std::size_t> lengths = {100, 1, 4000, 37};
    DiskRecording recording(Path());
    ASSERT_TRUE(recording.Created());
    Record(recording, lengths);
    ASSERT_EQ(recording.Stored(), 4);
    EXPECT_EQ(recording.Header().allocatedFrames, 4u);
    EXPECT_TRUE(recording.Store().HeaderChanged());

    // The files are read while the recording is still open, so records and entries must have
    // reached them by the time Deliver returns.
    const std::vector<std::uint8_t> file = FileBytes(Native());
    const std::vector<std::uint8_t> index = FileBytes(Native(L":index"));
    ASSERT_EQ(index.size(), lengths.size() * 32);
    std::size_t at = 1024;  // record 1 right behind the header
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        const auto frame = static_cast<unsigned>(i + 1);
        const bool key = i % 3 == 0;
        const RecordOnDisk record = RecordAt(file, at);
        EXPECT_EQ(record.size, lengths[i] + 8);
        EXPECT_EQ(record.keyField, key ? frame : 0u);  // the low 16 bits of the key value
        EXPECT_EQ(record.gopOffset, i % 3);
        EXPECT_EQ(record.payload, Payload(lengths[i], frame));
        EXPECT_EQ(record.timestamp, StampOf(frame));
        const EntryOnDisk entry = EntryAt(index, i * 32);
        EXPECT_EQ(entry.offset, static_cast<std::int64_t>(at));
        EXPECT_EQ(entry.size, lengths[i] + 8);
        EXPECT_EQ(entry.timestamp, StampOf(frame));
        EXPECT_EQ(entry.reserved, 0u);
        EXPECT_EQ(entry.keyValue, key ? 0x10000u + frame : 0u);  // the full key value
        EXPECT_EQ(entry.gopOffset, i % 3);
        // A record is its payload plus 16 bytes. The four start at 1024, 1140, 1157 and 5173, and
        // the file ends at 5226.
        at += lengths[i] + 16;
    }
    EXPECT_EQ(file.size(), at);
}

TEST_F(VideoRecordsTest, KeyValueOfAFrameNotFlaggedKeyGoesToTheIndexOnly) {
    DiskRecording recording(Path());
    ASSERT_TRUE(recording.Submit(StampOf(1)));
    // The frame is not flagged as a key frame, yet it is stored as the first one because its GOP
    // offset is 0.
    recording.Deliver(false, 7, 0, Payload(10, 1));
    ASSERT_EQ(recording.Stored(), 1);
    EXPECT_EQ(RecordAt(FileBytes(Native()), 1024).keyField, 0u);
    EXPECT_EQ(EntryAt(FileBytes(Native(L":index")), 0).keyValue, 7u);
    EXPECT_EQ(recording.Index().ReadIndexEntry(1, 1).keyValue, 7u);
}

// Frames before the first key frame cannot be decoded: they are discarded with their queue
// entries, so the first stored frame keeps its own timestamp and metadata.
TEST_F(VideoRecordsTest, GateDiscardsFramesBeforeTheFirstKeyFrameWithTheirQueueEntries) {
    struct Delivery {
        std::uint32_t keyValue;
        std::uint16_t gopOffset;
        bool stored;
    };
    // No delivery is flagged as a key frame, so the GOP offset alone opens the gate: offsets 3 and
    // 1 are dropped, 0 opens it, and the last 1 passes because it is already open.
    const Delivery deliveries[] = {{0, 3, false}, {0, 1, false}, {0, 0, true}, {0, 1, true}};
    DiskRecording recording(Path());
    std::vector<unsigned> storedFrames;
    for (unsigned n = 0; n < std::size(deliveries); ++n) {
        // Stamp, metadata and payload all derive from n, so an entry left behind by a dropped
        // frame would show up as a wrong timestamp on a stored one.
        ASSERT_TRUE(recording.Submit(StampOf(n), MetadataOf(n)));
        const int before = recording.Stored();
        recording.Deliver(false, deliveries[n].keyValue, deliveries[n].gopOffset, Payload(20, n));
        EXPECT_EQ(recording.Stored() - before, deliveries[n].stored ? 1 : 0) << "delivery " << n;
        if (deliveries[n].stored) storedFrames.push_back(n);
    }
    EXPECT_EQ(recording.Core().Queue().Size(), 0u);
    const std::vector<std::uint8_t> file = FileBytes(Native());
    std::size_t at = 1024;
    for (unsigned n : storedFrames) {
        const RecordOnDisk record = RecordAt(file, at);
        EXPECT_EQ(record.payload, Payload(20, n));
        EXPECT_EQ(record.timestamp, StampOf(n));
        // 20 bytes of payload and 16 around them.
        at += 36;
    }
}

// A frame larger than the record buffer grows it; the record is whole on disk.
TEST_F(VideoRecordsTest, LargeFrameGrowsTheRecordBuffer) {
    DiskRecording recording(Path());
    // Precondition of the test: with a buffer already this large, nothing would have to grow.
    ASSERT_LT(recording.Core().Record().Capacity(), 100'000u);
    ASSERT_TRUE(recording.Submit(StampOf(1)));
    recording.Deliver(true, 1, 0, Payload(100'000, 1));
    ASSERT_EQ(recording.Stored(), 1);
    EXPECT_EQ(RecordAt(FileBytes(Native()), 1024).payload, Payload(100'000, 1));
}

TEST_F(VideoRecordsTest, ClosedSequenceStoresNothing) {
    DiskRecording recording(Path());
    // Releasing the record buffer puts the core in its closed state. Submitting still succeeds;
    // the delivery is what stores nothing, and the file keeps just its 1024-byte header.
    recording.Core().Record().Release();
    ASSERT_TRUE(recording.Submit(StampOf(1)));
    recording.Deliver(true, 1, 0, Payload(10, 1));
    EXPECT_EQ(recording.Stored(), 0);
    EXPECT_EQ(FileBytes(Native()).size(), 1024u);
}

// A record that cannot be written (a full disk) latches 48: that frame has no index entry and
// every later frame is refused at once.
TEST_F(VideoRecordsTest, FailedRecordWriteLatchesTheWriteError) {
    DiskRecording recording(Path());
    ASSERT_TRUE(recording.Submit(StampOf(1)));
    recording.Deliver(true, 1, 0, Payload(10, 1));
    // Replaces the open sequence file with a Linux device on which every write fails for lack of
    // space. The index stays on its real file, so its size shows whether an entry was added for
    // the failed record.
    ASSERT_TRUE(recording.Sequence().Open(L"/dev/full", platform::FileAccess::ReadWrite,
                                          platform::FileCreation::OpenExisting));
    // Capture starts after the good frame, so the lines counted below come from the two later
    // ones.
    testing_support::DebugCapture debug;
    for (unsigned frame = 2; frame <= 3; ++frame) {
        ASSERT_TRUE(recording.Submit(StampOf(frame)));
        recording.Deliver(false, 0, 1, Payload(10, frame));
    }
    EXPECT_EQ(recording.Stored(), 1);
    EXPECT_EQ(recording.Core().WriteErrorLatch(), 48u);
    EXPECT_EQ(recording.Header().allocatedFrames, 1u);
    // One entry of 32 bytes, for the frame stored before the switch.
    EXPECT_EQ(FileBytes(Native(L":index")).size(), 32u);
    const std::vector<std::wstring> lines = debug.Lines();
    ASSERT_EQ(lines.size(), 1u);  // the second frame failed, the third was refused
    EXPECT_NE(lines[0].find(L": Failed to write index 2"), std::wstring::npos) << lines[0];
    // The latch does not clear by itself; Reset clears it.
    recording.Core().Reset();
    EXPECT_EQ(recording.Core().WriteErrorLatch(), 0u);
}

TEST_F(VideoRecordsTest, EntriesOutsideTheFramesReadAsZero) {
    DiskRecording recording(Path());
    Record(recording, {50, 60});
    VideoIndex& index = recording.Index();
    // Valid frames are 1 to 2 here, so 0 and everything above the count give an empty entry
    // instead of reading the file.
    for (std::uint32_t frame : {0u, 3u, 100u})
        EXPECT_EQ(index.ReadIndexEntry(frame, 2), VideoIndexEntry{}) << frame;
    // Frame 1 has size 50 + 8 = 58, and 8 further bytes complete its record.
    EXPECT_EQ(index.ReadIndexEntry(2, 2).offset, 1024 + 58 + 8);

    struct Seek {
        std::uint32_t frame, frameCount;
        std::uint64_t offset;
    };
    // Frame 0 gives offset 0, the start of the file. A frame past the last gives the end of the
    // last record, where the next one would go: frames 3 and 9 of 2 both give 1166.
    const Seek seeks[] = {
        {0, 2, 0},          {1, 2, 1024}, {2, 2, 1024 + 66}, {3, 2, 1024 + 66 + 76},
        {9, 2, 1024 + 142}, {5, 0, 1024},  // an empty sequence: its next record follows the header
    };
    for (const Seek& seek : seeks)
        EXPECT_EQ(index.SeekToRecord(seek.frame, seek.frameCount, 1024), seek.offset) << seek.frame;
}

TEST_F(VideoRecordsTest, AppendedCopyFollowsTheLastRecord) {
    DiskRecording recording(Path());
    Record(recording, {30, 40, 50});
    ASSERT_TRUE(recording.WriteHeader(true));
    // Payloads of 30, 40 and 50 bytes make records of 46, 56 and 66, so the copy starts at 1192.
    const std::uint64_t end = 1024 + 46 + 56 + 66;
    EXPECT_EQ(recording.Header().appendedIndexOffset, end);
    const std::vector<std::uint8_t> file = FileBytes(Native());
    ASSERT_EQ(file.size(), end + 5 + 3 * 32);
    // The length is passed explicitly because the marker includes its terminating zero, which a
    // plain string literal conversion would drop.
    EXPECT_EQ(std::string(file.begin() + end, file.begin() + end + 5), std::string("TSLI\0", 5));
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + end + 5, file.end()),
              FileBytes(Native(L":index")));
    // The offset is also in the header on disk, as 8 bytes at 0x288, where a later open can find
    // the copy.
    EXPECT_EQ(Field(file, 0x288, 8), end);
}

TEST_F(VideoRecordsTest, AppendedCopyOfNoFramesClearsTheHeaderField) {
    DiskRecording recording(Path());
    // A stale value, so that the clearing can be seen.
    recording.Header().appendedIndexOffset = 5000;
    ASSERT_TRUE(recording.WriteHeader(true));
    EXPECT_EQ(recording.Header().appendedIndexOffset, 0u);
    EXPECT_EQ(FileBytes(Native()).size(), 1024u);
}

// An index shorter than the frame count cannot give a whole copy: the field is cleared, the
// result false.
TEST_F(VideoRecordsTest, AppendedCopyStopsAtAShortIndex) {
    DiskRecording recording(Path());
    Record(recording, {30, 40});
    // Two entries make 64 bytes, while 400 frames would need 12800.
    recording.Header().allocatedFrames = 400;  // more than the index holds
    recording.Header().appendedIndexOffset = 1;
    EXPECT_FALSE(recording.WriteHeader(true));
    EXPECT_EQ(recording.Header().appendedIndexOffset, 0u);
}

// One state of the files before reopening and the source the index must then come from.
// useIndexFile picks the side file instead of the stream, both when recording and when reopening.
struct ReopenCase {
    const char* name;
    bool deleteIndex;
    bool damageMarker;
    bool useIndexFile;
    seqlib::IndexSource source;
};

// WithParamInterface adds the parameter without a second testing::Test base, which TestWithParam
// would bring in beside the fixture's own.
class VideoIndexReopenTest : public VideoRecordsTest,
                             public ::testing::WithParamInterface<ReopenCase> {};

// With the index gone the copy restores it exactly; with a damaged marker the walk over the
// records rebuilds it, the key value then being the record's key field.
TEST_P(VideoIndexReopenTest, IndexIsFoundAgain) {
    const ReopenCase& c = GetParam();
    std::vector<std::uint8_t> original;
    {
        DiskRecording recording(Path(), c.useIndexFile);
        Record(recording, {30, 40, 50, 60});
        ASSERT_TRUE(recording.WriteHeader(true));
        // The index as the recording wrote it, kept for comparison because some cases delete the
        // file.
        original = FileBytes(Native(c.useIndexFile ? L".idx" : L":index"));
    }
    if (c.deleteIndex) {
        ASSERT_TRUE(platform::DeleteFile(Path() + (c.useIndexFile ? L".idx" : L":index")));
    }
    if (c.damageMarker) {
        platform::File file;
        ASSERT_TRUE(file.Open(Path(), platform::FileAccess::ReadWrite,
                              platform::FileCreation::OpenExisting));
        // The four records of 46, 56, 66 and 76 bytes end at 1268, so this overwrites the first
        // byte of the marker and leaves the entries behind it intact.
        ASSERT_TRUE(file.WriteExactAt("X", 1, 1024 + 46 + 56 + 66 + 76));
    }
    platform::File sequence;
    ASSERT_TRUE(sequence.Open(Path(), platform::FileAccess::ReadWrite,
                              platform::FileCreation::OpenExisting));
    const std::vector<std::uint8_t> headerBytes = FileBytes(Native());
    SequenceHeader header = SequenceHeader::Decode(headerBytes);
    ASSERT_EQ(header.allocatedFrames, 4u);
    VideoIndex index;
    // The flags are read-only, rebuilding allowed, and side file instead of stream.
    const auto source = index.Open(Path(), sequence, header, {false, true, c.useIndexFile});
    ASSERT_EQ(source, c.source);
    EXPECT_EQ(header.allocatedFrames, 4u);
    // The index is closed before its file is read back.
    index.Close();
    const std::vector<std::uint8_t> found = FileBytes(Native(c.useIndexFile ? L".idx" : L":index"));
    ASSERT_EQ(found.size(), original.size());
    for (std::size_t frame = 0; frame < 4; ++frame) {
        const EntryOnDisk want = EntryAt(original, frame * 32);
        const EntryOnDisk got = EntryAt(found, frame * 32);
        EXPECT_EQ(got.offset, want.offset);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(got.timestamp, want.timestamp);
        EXPECT_EQ(got.gopOffset, want.gopOffset);
        const bool rebuilt = c.source == seqlib::IndexSource::Rebuilt;
        // A record keeps 16 bits of the key value, so a rebuild cannot recover the rest: 0x10004
        // of frame 4 comes back as 4.
        EXPECT_EQ(got.keyValue, rebuilt ? want.keyValue & 0xFFFF : want.keyValue);
    }
}

// An index that exists wins over the copy, and an intact copy wins over the walk. Reaching the
// rebuild therefore takes both a deleted index and a damaged marker.
INSTANTIATE_TEST_SUITE_P(
    Sources, VideoIndexReopenTest,
    ::testing::Values(
        ReopenCase{"stream", false, false, false, seqlib::IndexSource::Stream},
        ReopenCase{"side_file", false, false, true, seqlib::IndexSource::SideFile},
        ReopenCase{"copy_to_stream", true, false, false, seqlib::IndexSource::AppendedCopy},
        ReopenCase{"copy_to_side_file", true, false, true, seqlib::IndexSource::AppendedCopy},
        ReopenCase{"rebuilt", true, true, false, seqlib::IndexSource::Rebuilt}),
    testing_support::CaseName());

// A header that claims more frames than the file holds, and a last record cut short: the
// rebuild keeps the whole records it found and writes no entry past them.
TEST_F(VideoRecordsTest, RebuildStopsAtTheEndOfTheFile) {
    {
        DiskRecording recording(Path());
        Record(recording, {30, 40, 50});
        recording.Header().allocatedFrames = 1'000'000;
        ASSERT_TRUE(recording.WriteHeader());
        // The third record needs 66 bytes and keeps 20. The cut also removes whatever followed the
        // records, so the walk has two whole records to find.
        ASSERT_TRUE(recording.Sequence().SetLength(1024 + 46 + 56 + 20));
    }
    ASSERT_TRUE(platform::DeleteFile(Path() + L":index"));
    platform::File sequence;
    ASSERT_TRUE(sequence.Open(Path(), platform::FileAccess::ReadWrite,
                              platform::FileCreation::OpenExisting));
    SequenceHeader header = SequenceHeader::Decode(FileBytes(Native()));
    VideoIndex index;
    testing_support::DebugCapture debug;
    EXPECT_EQ(index.Open(Path(), sequence, header, {}), seqlib::IndexSource::Rebuilt);
    // The rebuild corrects the count in the header it was given, from 1000000 to 2.
    EXPECT_EQ(header.allocatedFrames, 2u);
    index.Close();
    EXPECT_EQ(FileBytes(Native(L":index")).size(), 2u * 32);
}

TEST_F(VideoRecordsTest, MissingIndexIsNotMadeReadOnlyOrWithoutRebuild) {
    {
        DiskRecording recording(Path());
        Record(recording, {30});
        // An appended copy is present, so neither refusal below is for want of a source.
        ASSERT_TRUE(recording.WriteHeader(true));
    }
    ASSERT_TRUE(platform::DeleteFile(Path() + L":index"));
    platform::File sequence;
    ASSERT_TRUE(
        sequence.Open(Path(), platform::FileAccess::Read, platform::FileCreation::OpenExisting));
    SequenceHeader header = SequenceHeader::Decode(FileBytes(Native()));
    VideoIndex index;
    // First read-only with rebuilding allowed, then writable with it forbidden. Either one is
    // enough to refuse.
    EXPECT_FALSE(index.Open(Path(), sequence, header, {true, true, false}));
    EXPECT_FALSE(index.Open(Path(), sequence, header, {false, false, false}));
    // The refused opens must not leave an empty index behind, which a later open could take for a
    // real one.
    EXPECT_FALSE(platform::FileExists(Path() + L":index"));
}

TEST_F(VideoRecordsTest, SizeLogKeepsMinimumAndMaximum) {
    DiskRecording recording(Path());
    recording.Core().SizeLog().SetEnabled(true);
    testing_support::DebugCapture debug;
    Record(recording, {100, 20, 300});
    const std::vector<std::wstring> lines = debug.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // The logged sizes include the 8 bytes counted in the record's size field: 20 gives 28 and 300
    // gives 308. The minimum comes from the second frame, although the line is written for the
    // third.
    EXPECT_NE(lines[2].find(L": Image size after compression: min: 28, max: 308, h264Size: 308, "
                            L"gopoffset: 2"),
              std::wstring::npos)
        << lines[2];
}

// In memory each frame is one block holding exactly its record, its metadata beside it.
TEST(MemoryVideoStoreTest, BlocksHoldTheRecordAndTheMetadata) {
    // Declared before the core that receives it by reference, so it is destroyed after it.
    std::recursive_mutex lock;
    VideoRecordCore core(VideoSequencerTraitsOf(VideoCodec::H264, true), lock);
    MemoryVideoStore store;
    // A core without a record buffer stores nothing. These 16 bytes are less than either record
    // needs, 21 and 26, so the buffer also has to grow.
    ASSERT_TRUE(core.Record().Reserve(16));
    YMetadata item;
    item.SetType(34);
    MetadataList metadata;
    ASSERT_TRUE(metadata.Append(item));
    std::uint32_t writeIndex = 1;
    for (unsigned frame = 1; frame <= 2; ++frame) {
        ASSERT_TRUE(
            core.QueueSubmittedFrame(StampOf(frame), frame == 2 ? metadata : MetadataList{}));
        const std::vector<std::uint8_t> payload = Payload(5 * frame, frame);
        // StoreEncodedFrame advances writeIndex for each stored frame, from 1 to 3 over the two.
        // Both frames pass key value 9, but only the first is flagged as a key frame.
        EXPECT_TRUE(core.StoreEncodedFrame(
            {frame == 1, 9, static_cast<std::uint16_t>(frame - 1), payload}, store, writeIndex));
    }
    EXPECT_EQ(writeIndex, 3u);
    EXPECT_EQ(store.FrameCount(), 2u);
    const auto* slot = store.Frame(2);
    ASSERT_NE(slot, nullptr);
    // The block has the same layout as a record on disk, without a file header in front, so the
    // disk reader works on it from offset 0.
    const RecordOnDisk record = RecordAt(slot->record, 0);
    EXPECT_EQ(slot->record.size(), 10u + 16);
    EXPECT_EQ(record.payload, Payload(10, 2));
    EXPECT_EQ(record.gopOffset, 1u);
    EXPECT_EQ(record.timestamp, StampOf(2));
    EXPECT_EQ(slot->metadata.Count(), 1);
    EXPECT_EQ(store.Frame(1)->metadata.Count(), 0);
    EXPECT_EQ(RecordAt(store.Frame(1)->record, 0).keyField, 9u);
    // Frames count from 1, and a number outside the stored range gives null.
    EXPECT_EQ(store.Frame(0), nullptr);
    EXPECT_EQ(store.Frame(3), nullptr);
}

}  // namespace
