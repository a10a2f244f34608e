/*
 * Tests the per-frame index of a compressed sequence: its entry format, where it is looked for,
 * how it is rebuilt from the records and how a copy is appended to the sequence. WriteSequence
 * lays out a file and returns the entries a correct index has; a test then opens or rebuilds an
 * index and compares it with them. The header member carries the state between these steps: the
 * frame count and the offset of the appended copy are read from it and updated in it. Files left
 * by one case would be found by the next lookup, so the table tests delete them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/Endian.h"
#include "platform/File.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/SequenceIndex.h"

namespace seqlib {
namespace {

// Compares the three members and not the bytes, so it also fits entries that are longer in the
// file than the fields they hold.
bool SameEntry(const SequenceIndexEntry& a, const SequenceIndexEntry& b) {
    return a.offset == b.offset && a.size == b.size && a.timestamp == b.timestamp;
}

FrameTimestamp Stamp(std::int32_t seconds, std::uint16_t milliseconds = 0,
                     std::uint16_t microseconds = 0) {
    FrameTimestamp t;
    t.seconds = seconds;
    t.milliseconds = milliseconds;
    t.microseconds = microseconds;
    return t;
}

TEST(SequenceIndexEntryBytes, FieldsAtTheirOffsets) {
    SequenceIndexEntry entry;
    entry.offset = 0x0102030405060708;
    entry.size = 0xA1A2A3A4;
    entry.timestamp = Stamp(-2, 999, 0xBEEF);
    std::array<std::uint8_t, kIndexEntrySize> bytes;
    // The filler shows bytes that Write leaves out. The last four bytes of the entry belong to no
    // field, yet they must be written as zeros.
    bytes.fill(0xCC);
    platform::ByteWriter writer(bytes);
    entry.Write(writer);
    // Nothing may remain of the 24 bytes: 8 for the offset, 4 for the size, 8 for the timestamp
    // and 4 of zeros. Entries are found by multiplying their size, so a shorter write would shift
    // the ones after it.
    EXPECT_EQ(writer.Remaining(), 0u);
    EXPECT_EQ(platform::LoadLE<std::int64_t>(bytes.data()), 0x0102030405060708);
    EXPECT_EQ(platform::LoadLE<std::uint32_t>(bytes.data() + 8), 0xA1A2A3A4u);
    EXPECT_EQ(platform::LoadLE<std::int32_t>(bytes.data() + 12), -2);
    EXPECT_EQ(platform::LoadLE<std::uint16_t>(bytes.data() + 16), 999);
    EXPECT_EQ(platform::LoadLE<std::uint16_t>(bytes.data() + 18), 0xBEEF);
    EXPECT_EQ(platform::LoadLE<std::uint32_t>(bytes.data() + 20), 0u);
    platform::ByteReader reader(bytes);
    EXPECT_TRUE(SameEntry(SequenceIndexEntry::Read(reader), entry));
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.Remaining(), 0u);
}

// Both names are appended to the full file name, extension included. The colon form is how NTFS
// addresses a second stream of the same file.
TEST(SequenceIndexPaths, SideFileAndStream) {
    EXPECT_EQ(IndexFilePath(L"/d/a.seq", IndexPlace::SideFile), L"/d/a.seq.idx");
    EXPECT_EQ(IndexFilePath(L"/d/a.seq", IndexPlace::Stream), L"/d/a.seq:index");
}

// A compressed sequence on disk, laid out as the writers lay it out.
class SequenceIndexTest : public ::testing::Test {
  protected:
    // The smallest valid length is 4, a record with no payload, because the length word counts
    // itself.
    struct Record {
        std::uint32_t length;  // L, the payload with its length word
        FrameTimestamp timestamp;
    };

    void SetUp() override {
        path_ = dir_.File(L"a.seq");
        header_.imageInfo = {64, 48, 8, 8, 64 * 48, 100};
        header_.compression = 1;
    }

    // Writes the header and records with fixed size `fixed` (0 = variable) and `gap` further
    // bytes behind each record; returns the entries a correct index holds.
    std::vector<SequenceIndexEntry> WriteSequence(const std::vector<Record>& records,
                                                  std::uint32_t fixed = 0, std::uint32_t gap = 0,
                                                  std::uint32_t extended = 0) {
        header_.fixedFrameSize = static_cast<std::int32_t>(fixed);
        header_.extendedHeaderSize = static_cast<std::int32_t>(extended);
        header_.allocatedFrames = static_cast<std::uint32_t>(records.size());
        // Records start right behind the 1024 header bytes and the extended header, not at the
        // 8192 used for raw frames. The filler stays in the extended part, so an index that took
        // it for a record would find a wrong length.
        std::vector<std::uint8_t> bytes(kSequenceHeaderSize + extended, 0xEE);
        std::vector<SequenceIndexEntry> entries;
        for (const Record& r : records) {
            SequenceIndexEntry entry;
            entry.offset = static_cast<std::int64_t>(bytes.size());
            // The size covers the length word, the payload and the gap, but not the eight
            // timestamp bytes. With a length of 50 and a gap of 8 the entry holds 58, and the next
            // record follows 66 bytes after this one.
            entry.size = (fixed ? fixed : r.length) + gap;
            entry.timestamp = r.timestamp;
            entries.push_back(entry);
            // The timestamp follows the payload that was kept, not the end of the fixed area. With
            // a fixed size of 1000, a length of 1200 puts it at 1000 and a length of 600 puts it
            // at 600.
            const std::uint32_t kept = fixed ? std::min(r.length, fixed) : r.length;
            std::vector<std::uint8_t> record((fixed ? fixed : r.length) + 8 + gap, 0x77);
            // Stores the length before cutting, so in fixed mode the word can be larger than what
            // the record holds, and the rebuild has to limit it itself.
            platform::StoreLE(record.data(), r.length);
            platform::StoreLE(record.data() + kept, r.timestamp.seconds);
            platform::StoreLE(record.data() + kept + 4, r.timestamp.milliseconds);
            platform::StoreLE(record.data() + kept + 6, r.timestamp.microseconds);
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        WriteFile(bytes);
        return entries;
    }

    // Puts the current header over the first 1024 bytes, so header changes have to be made before
    // the call to reach the file, and the input must be at least that long. The sequence is closed
    // and created anew, so no tail of a longer earlier file remains.
    void WriteFile(const std::vector<std::uint8_t>& bytes) {
        std::vector<std::uint8_t> all = bytes;
        header_.Encode(std::span(all).first<kSequenceHeaderSize>());
        sequence_.Close();
        ASSERT_TRUE(sequence_.Open(path_, platform::FileAccess::ReadWrite,
                                   platform::FileCreation::CreateAlways));
        ASSERT_TRUE(sequence_.WriteExactAt(all.data(), all.size(), 0));
    }

    // Frame numbers start at 1 and the vector at 0. A failed read is reported and the loop goes
    // on, so one bad entry does not hide the others.
    std::vector<SequenceIndexEntry> ReadAll(SequenceIndex& index, std::uint32_t frames) {
        std::vector<SequenceIndexEntry> entries(frames);
        for (std::uint32_t n = 1; n <= frames; ++n) {
            EXPECT_TRUE(index.ReadEntry(n, entries[n - 1])) << n;
        }
        return entries;
    }

    void ExpectEntries(SequenceIndex& index, const std::vector<SequenceIndexEntry>& expected) {
        const auto got = ReadAll(index, static_cast<std::uint32_t>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(SameEntry(got[i], expected[i]))
                << "entry " << i + 1 << ": offset " << got[i].offset << " size " << got[i].size;
        }
        SequenceIndexEntry beyond;
        // One entry past the end must fail, which shows that the index holds no more entries than
        // expected.
        EXPECT_FALSE(index.ReadEntry(static_cast<std::uint32_t>(expected.size()) + 1, beyond));
    }

    // Passes the header member itself, so an open that rebuilds can correct the frame count in it.
    // The record layout is taken from the header at the moment of the call.
    std::optional<IndexSource> Open(SequenceIndex& index, IndexOpenOptions options = {}) {
        return OpenSequenceIndex(index, path_, sequence_, header_,
                                 RecordLayout::FromHeader(header_), options);
    }

    testing_support::TempDir dir_;
    std::wstring path_;
    platform::File sequence_;
    SequenceHeader header_;
};

TEST_F(SequenceIndexTest, RebuildWalksVariableRecords) {
    // The records cover a minimal length of 4, a long one and a time before zero. With eight
    // timestamp bytes each, they start at 1024, 1132, 1144 and 6152, so one wrong stride spoils
    // the entries after it.
    const auto expected = WriteSequence(
        {{100, Stamp(10, 1, 2)}, {4, Stamp(11)}, {5000, Stamp(12, 999, 999)}, {37, Stamp(-1)}});
    SequenceIndex index;
    testing_support::DebugCapture capture;
    EXPECT_EQ(Open(index), IndexSource::Rebuilt);
    EXPECT_EQ(header_.allocatedFrames, 4u);
    ExpectEntries(index, expected);
    // The new index went to the stream by default and is found there next time.
    index.Close();
    // A second object makes sure that the entries come from storage and not from memory of the
    // rebuild.
    SequenceIndex again;
    EXPECT_EQ(Open(again), IndexSource::Stream);
    ExpectEntries(again, expected);
}

TEST_F(SequenceIndexTest, RebuildWithFixedFrameSizeCutsLongPayloads) {
    // F = 1000: a 1200-byte payload keeps 1000 bytes, a 600-byte one its own; both strides 1008.
    const auto expected =
        WriteSequence({{1200, Stamp(1)}, {600, Stamp(2)}, {1000, Stamp(3)}}, 1000);
    EXPECT_EQ(expected[1].offset - expected[0].offset, 1008);
    EXPECT_EQ(expected[2].offset - expected[1].offset, 1008);
    SequenceIndex index;
    ASSERT_EQ(Open(index), IndexSource::Rebuilt);
    // The 600-byte record is the one to watch: its entry holds the fixed size of 1000, yet its
    // timestamp has to be read at 600.
    ExpectEntries(index, expected);
}

TEST_F(SequenceIndexTest, RebuildWithRecordGapAndExtendedHeader) {
    // Entries hold L + 8 and the next record follows 8 bytes later; records start behind the
    // 64-byte extended header.
    const auto expected = WriteSequence({{50, Stamp(1)}, {70, Stamp(2)}, {90, Stamp(3)}}, 0, 8, 64);
    EXPECT_EQ(expected[0].offset, 1024 + 64);
    EXPECT_EQ(expected[1].offset, 1024 + 64 + 50 + 16);
    SequenceIndex index;
    // Calls Rebuild directly because the Open helper derives a layout without a gap. An index has
    // to be created first, since Rebuild writes its entries there.
    ASSERT_TRUE(index.Create(path_, IndexPlace::SideFile));
    const auto found = index.Rebuild(sequence_, RecordLayout::FromHeader(header_, 8), 3);
    ASSERT_EQ(found, 3u);
    ExpectEntries(index, expected);
}

TEST_F(SequenceIndexTest, RebuildStopsAtTheFirstRecordThatIsNotThere) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&, const std::vector<SequenceIndexEntry>&)>
            damage;
        std::uint32_t framesFound;
        const wchar_t* log;
    };
    // Each record takes 48 bytes, so they start at 1024, 1072 and 1120 and end at 1168. A length
    // below 4 could not even hold its own word. With three bytes cut off the payload of record 3
    // is complete, but its timestamp is not, so the record does not count.
    const Case cases[] = {
        {"frame count larger than the file", [](auto&, auto&) {}, 3,
         L"Quorin: Index rebuild: end of file after 3 frames\n"},
        {"length word below 4",
         [](auto& bytes, auto& entries) { platform::StoreLE(&bytes[entries[1].offset], 3u); }, 1,
         L"Quorin: Index rebuild: record 2 has an invalid length 3\n"},
        {"record running past the end",
         [](auto& bytes, auto& entries) {
             // With its timestamp this record would end at 1120 + 0x7FFFFFF8, which is past the
             // range of a signed 32-bit integer. The end has to be computed with more bits, or it
             // could seem to lie inside the file.
             platform::StoreLE(&bytes[entries[2].offset], 0x7FFFFFF0u);
         },
         2, L"Quorin: Index rebuild: record 3 runs past the end of the file\n"},
        {"timestamp cut off at the end",
         [](auto& bytes, auto&) { bytes.erase(bytes.end() - 3, bytes.end()); }, 2,
         L"Quorin: Index rebuild: record 3 runs past the end of the file\n"},
    };
    for (const Case& c : cases) {
        const auto entries = WriteSequence({{40, Stamp(1)}, {40, Stamp(2)}, {40, Stamp(3)}});
        std::vector<std::uint8_t> bytes(*sequence_.Size());
        ASSERT_TRUE(sequence_.ReadExactAt(bytes.data(), bytes.size(), 0));
        c.damage(bytes, entries);
        // The header claims far more frames than there are. A rebuild that stops early still
        // succeeds and lowers the count to the records found.
        header_.allocatedFrames = 1000000;
        WriteFile(bytes);

        SequenceIndex index;
        testing_support::DebugCapture capture;
        ASSERT_EQ(Open(index), IndexSource::Rebuilt) << c.what;
        EXPECT_EQ(header_.allocatedFrames, c.framesFound) << c.what;
        EXPECT_EQ(capture.Joined(), c.log) << c.what;
        ExpectEntries(index, std::vector(entries.begin(), entries.begin() + c.framesFound));
        index.Close();
        // Otherwise the next case would find this stream and open it without rebuilding.
        platform::DeleteFile(IndexFilePath(path_, IndexPlace::Stream));
    }
}

TEST_F(SequenceIndexTest, LookupOrderStreamThenSideFile) {
    const auto expected = WriteSequence({{20, Stamp(1)}, {20, Stamp(2)}});
    // A side file whose entries differ from the stream's shows which one was taken.
    SequenceIndex side;
    // Holds a single entry although the header counts two frames, and is still taken.
    ASSERT_TRUE(side.Create(path_, IndexPlace::SideFile));
    SequenceIndexEntry marked = expected[0];
    marked.size = 12345;
    ASSERT_TRUE(side.WriteEntry(1, marked));
    side.Close();

    SequenceIndex index;
    // Read-only rules out a rebuild, so the index must be the one that was just written.
    EXPECT_EQ(Open(index, {.readOnly = true}), IndexSource::SideFile);
    SequenceIndexEntry entry;
    ASSERT_TRUE(index.ReadEntry(1, entry));
    EXPECT_EQ(entry.size, 12345u);
    index.Close();

    SequenceIndex stream;
    ASSERT_TRUE(stream.Create(path_, IndexPlace::Stream));
    ASSERT_TRUE(stream.WriteEntry(1, expected[0]));
    stream.Close();
    // Both places now have an index and the stream wins. Its true size replaces the marked one.
    EXPECT_EQ(Open(index, {.readOnly = true}), IndexSource::Stream);
    ASSERT_TRUE(index.ReadEntry(1, entry));
    EXPECT_EQ(entry.size, expected[0].size);
}

TEST_F(SequenceIndexTest, MissingIndexFailsWhenReadOnlyOrRebuildIsOff) {
    WriteSequence({{20, Stamp(1)}});
    SequenceIndex index;
    EXPECT_EQ(Open(index, {.readOnly = true}), std::nullopt);
    EXPECT_EQ(Open(index, {.allowRebuild = false}), std::nullopt);
    // Neither refused open may leave a file behind in either place, not even an empty one.
    EXPECT_FALSE(platform::FileExists(IndexFilePath(path_, IndexPlace::Stream)));
    EXPECT_FALSE(platform::FileExists(IndexFilePath(path_, IndexPlace::SideFile)));
}

TEST_F(SequenceIndexTest, AppendedCopyIsWrittenBehindTheLastRecordAndRestored) {
    // 400 entries of 24 bytes: the copy crosses the 8192-byte chunk boundary.
    std::vector<Record> records;
    for (int i = 0; i < 400; ++i)
        records.push_back({static_cast<std::uint32_t>(10 + i), Stamp(i)});
    const auto expected = WriteSequence(records);
    SequenceIndex index;
    // Built as a side file so that the restore below can use the other place and show that it is
    // not bound to the old one.
    ASSERT_EQ(Open(index, {.placeForNew = IndexPlace::SideFile}), IndexSource::Rebuilt);
    // Entry 342 covers the index bytes 8184 to 8207. An entry is therefore split at 8192, and a
    // copy that dropped or repeated bytes there would differ below.
    ASSERT_TRUE(index.WriteAppendedCopy(sequence_, header_, 400));

    // The end of the last record: its offset, its size and the eight timestamp bytes that the size
    // leaves out.
    const std::uint64_t p = expected.back().offset + expected.back().size + 8;
    EXPECT_EQ(header_.appendedIndexOffset, p);
    EXPECT_EQ(*sequence_.Size(), p + 5 + 400 * 24);
    std::vector<std::uint8_t> copy(5 + 400 * 24);
    ASSERT_TRUE(sequence_.ReadExactAt(copy.data(), copy.size(), p));
    // Five bytes are compared, so the closing NUL belongs to the marker. The entries start right
    // behind it, at an odd distance of 5.
    EXPECT_EQ(0, std::memcmp(copy.data(), "TSLI", 5));
    std::vector<std::uint8_t> indexBytes(400 * 24);
    ASSERT_TRUE(index.Handle().ReadExactAt(indexBytes.data(), indexBytes.size(), 0));
    EXPECT_EQ(0, std::memcmp(copy.data() + 5, indexBytes.data(), indexBytes.size()));

    // Without its index the sequence gets it back from the copy, at the place asked for.
    index.Close();
    // With the side file gone and no stream yet, the offset kept in the header is the way back to
    // the entries.
    ASSERT_TRUE(platform::DeleteFile(IndexFilePath(path_, IndexPlace::SideFile)));
    SequenceIndex restored;
    ASSERT_EQ(Open(restored, {.placeForNew = IndexPlace::Stream}), IndexSource::AppendedCopy);
    EXPECT_EQ(restored.Place(), IndexPlace::Stream);
    ExpectEntries(restored, expected);
}

TEST_F(SequenceIndexTest, AppendedCopyWithWrongMarkerOrOutsideTheFileIsIgnored) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&, SequenceHeader&)> damage;
        const wchar_t* log;
    };
    const Case cases[] = {
        {"marker without its NUL",
         [](auto& bytes, SequenceHeader& h) { bytes[h.appendedIndexOffset + 4] = 'X'; }, L""},
        {"marker in lower case",
         [](auto& bytes, SequenceHeader& h) { bytes[h.appendedIndexOffset] = 't'; }, L""},
        {"offset past the end",
         [](auto& bytes, SequenceHeader& h) { h.appendedIndexOffset = bytes.size() + 100; }, L""},
        {"copy longer than the file",
         [](auto& bytes, SequenceHeader& h) {
             // The marker and three entries need 5 + 72 = 77 bytes, and removing one leaves 76.
             // The copy is then refused as a whole and not used for the entries that are still
             // complete.
             h.allocatedFrames = 3;
             bytes.pop_back();
         },
         L"does not fit in the file"},
    };
    for (const Case& c : cases) {
        // The layout is written again for each case, which resets the frame count and drops the
        // previous damage.
        const auto expected = WriteSequence({{30, Stamp(1)}, {30, Stamp(2)}, {30, Stamp(3)}});
        SequenceIndex writer;
        ASSERT_TRUE(writer.Create(path_, IndexPlace::SideFile));
        for (std::uint32_t n = 1; n <= 3; ++n)
            ASSERT_TRUE(writer.WriteEntry(n, expected[n - 1]));
        ASSERT_TRUE(writer.WriteAppendedCopy(sequence_, header_, 3));
        writer.Close();
        ASSERT_TRUE(platform::DeleteFile(IndexFilePath(path_, IndexPlace::SideFile)));

        std::vector<std::uint8_t> bytes(*sequence_.Size());
        ASSERT_TRUE(sequence_.ReadExactAt(bytes.data(), bytes.size(), 0));
        // Some cases change the bytes and some the header. This has to come before WriteFile,
        // which encodes the header into the file.
        c.damage(bytes, header_);
        WriteFile(bytes);

        SequenceIndex index;
        testing_support::DebugCapture capture;
        EXPECT_EQ(Open(index), IndexSource::Rebuilt) << c.what;
        // Searching for an empty text succeeds at once, so only the last case pins a message.
        EXPECT_NE(capture.Joined().find(c.log), std::wstring::npos) << c.what;
        // The bytes of the copy still lie behind record 3. The frame count ends the walk there, so
        // they are not read as a fourth record.
        EXPECT_EQ(header_.allocatedFrames, 3u) << c.what;
        ExpectEntries(index, expected);
        index.Close();
        platform::DeleteFile(IndexFilePath(path_, IndexPlace::Stream));
    }
}

TEST_F(SequenceIndexTest, VideoEntriesAreThirtyTwoBytes) {
    const auto expected = WriteSequence({{25, Stamp(1)}, {35, Stamp(2)}});
    // The entry size is fixed when the object is made and decides both the stride in the file and
    // the buffer lengths accepted below.
    SequenceIndex index(kVideoIndexEntrySize);
    ASSERT_EQ(Open(index), IndexSource::Rebuilt);
    EXPECT_EQ(*index.Handle().Size(), 64u);
    ExpectEntries(index, expected);

    // The further bytes of an entry travel with it, and the copy holds whole 32-byte entries.
    std::array<std::uint8_t, 32> raw{};
    ASSERT_TRUE(index.ReadEntryBytes(2, raw));
    // Bytes 24 to 31 lie behind the fields of a normal entry. The first and the last of them are
    // set to show that the whole tail is kept.
    raw[24] = 1;
    raw[31] = 0x99;
    ASSERT_TRUE(index.WriteEntryBytes(2, raw));
    std::array<std::uint8_t, 24> wrongSize{};
    // A buffer of a normal entry's length is refused, since a partial write would leave the tail
    // of an older entry behind.
    EXPECT_FALSE(index.WriteEntryBytes(2, wrongSize));
    ASSERT_TRUE(index.WriteAppendedCopy(sequence_, header_, 2));
    std::array<std::uint8_t, 32> copied{};
    ASSERT_TRUE(
        sequence_.ReadExactAt(copied.data(), copied.size(), header_.appendedIndexOffset + 5 + 32));
    EXPECT_EQ(copied, raw);
}

TEST_F(SequenceIndexTest, AppendedCopyIsNotWrittenFarPastTheEnd) {
    const auto expected = WriteSequence({{30, Stamp(1)}});
    SequenceIndex index;
    ASSERT_TRUE(index.Create(path_, IndexPlace::SideFile));
    SequenceIndexEntry damaged = expected[0];
    // The place of the copy is computed from the last entry, so a damaged offset would move the
    // write to about 1 TiB and stretch the file up to there.
    damaged.offset = std::int64_t{1} << 40;  // a record beyond the end of the file
    ASSERT_TRUE(index.WriteEntry(1, damaged));
    const auto sizeBefore = sequence_.Size();
    EXPECT_FALSE(index.WriteAppendedCopy(sequence_, header_, 1));
    // Here the sum alone looks harmless: -8 + 30 + 8 = 30, a position inside the header. The
    // negative offset itself has to be refused, or the copy would overwrite header bytes.
    damaged.offset = -8;
    ASSERT_TRUE(index.WriteEntry(1, damaged));
    EXPECT_FALSE(index.WriteAppendedCopy(sequence_, header_, 1));
    EXPECT_EQ(sequence_.Size(), sizeBefore);
    EXPECT_EQ(header_.appendedIndexOffset, 0u);
}

// Without frames there is no last entry to place the copy behind. The call reports success, leaves
// the file size alone and keeps the offset at 0.
TEST_F(SequenceIndexTest, AppendedCopyOfNothingWritesNothing) {
    WriteSequence({});
    const auto sizeBefore = sequence_.Size();
    SequenceIndex index;
    ASSERT_TRUE(index.Create(path_, IndexPlace::SideFile));
    EXPECT_TRUE(index.WriteAppendedCopy(sequence_, header_, 0));
    EXPECT_EQ(sequence_.Size(), sizeBefore);
    EXPECT_EQ(header_.appendedIndexOffset, 0u);
    SequenceIndexEntry entry;
    // Frames count from 1. Frame 0 must be refused, because 0 - 1 would wrap to the largest
    // unsigned number.
    EXPECT_FALSE(index.ReadEntry(0, entry));
}

}  // namespace
}  // namespace seqlib
