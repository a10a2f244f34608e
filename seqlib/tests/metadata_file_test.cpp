// The per-frame metadata file: layout bytes, fixed and variable records, the index stream and its
// rebuild, custom-type descriptors, and the checks on what is read back.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Endian.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/MetadataFile.h"
#include "seqlib/MetadataManager.h"
#include "seqlib/tests/metadata_test_support.h"

namespace {

using metadata_test::Bytes;
using metadata_test::MakeItem;

// A file that cannot be opened gives an empty vector, the same as an empty file. Tests that care
// about the difference check for existence separately.
std::vector<std::uint8_t> ReadAll(const std::wstring& path) {
    std::ifstream in(platform::WideToUtf8(path), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content; with no bytes it leaves an existing file of length zero, which is
// how the tests make an empty index.
void WriteAll(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(platform::WideToUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::int32_t I32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    // at() checks the last of the four bytes before the pointer steps back to the first, so a file
    // that is too short throws instead of being read past its end. In 256 bytes, offset 252 is the
    // last that works.
    return platform::LoadLE<std::int32_t>(&bytes.at(offset + 3) - 3);
}

std::int64_t I64At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    // Same check for eight bytes: offset + 7 has to lie inside.
    return platform::LoadLE<std::int64_t>(&bytes.at(offset + 7) - 7);
}

// Overwrites four bytes in place and does not lengthen the data; an offset too near the end
// throws.
void PutI32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
    platform::StoreLE<std::int32_t>(&bytes.at(offset + 3) - 3, value);
}

// One frame's items: {type, value} pairs.
FrameMetadata Frame(
    std::initializer_list<std::pair<std::int32_t, std::vector<std::uint8_t>>> items) {
    // Items keep the order of the list, which is also the order of their bytes in a record.
    FrameMetadata frame;
    for (const auto& [type, value] : items)
        frame.AddItem(MakeItem(type, value));
    return frame;
}

// The items of a frame as {type, value} pairs, for comparisons.
std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> Items(const FrameMetadata& frame) {
    // Takes type and value but not the item's text, so a frame compares equal to its copy read
    // from a file, which holds no text.
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> items;
    for (std::int32_t i = 0; i < frame.GetCount(); ++i) {
        const YMetadata& item = *frame.GetItem(i);
        items.emplace_back(item.Type(),
                           std::vector<std::uint8_t>(item.Bytes().begin(), item.Bytes().end()));
    }
    return items;
}

// Makes a file or folder unwritable for the test's lifetime, even for root (immutable flag);
// false when the system does not allow it.
class Unwritable {
  public:
    // folder_ is worked out from path_, so path_ has to stay declared before it.
    explicit Unwritable(const std::wstring& path)
        : path_(platform::WideToUtf8(path)), folder_(std::filesystem::is_directory(path_)) {
        // Permission bits do not hold back root, so root needs the immutable flag. For other
        // users, 0555 keeps a folder readable and searchable while refusing new entries, and 0444
        // does the same for a file's content.
        if (getuid() != 0) {
            made_ = chmod(path_.c_str(), folder_ ? 0555 : 0444) == 0;
            return;
        }
        made_ = SetImmutable(true);
    }
    ~Unwritable() {
        // Undoes only what was done. Without this the temporary folder could not be removed after
        // the test.
        if (!made_) return;
        if (getuid() != 0) {
            chmod(path_.c_str(), folder_ ? 0755 : 0644);
        } else {
            SetImmutable(false);
        }
    }
    bool Made() const { return made_; }

  private:
    bool SetImmutable(bool on) {
        // Opening for reading is enough to change the flags. It also works on folders, and on a
        // file that is already immutable, which could not be opened for writing.
        const int fd = open(path_.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        // The present flags are read first, so that setting or clearing the one bit keeps the
        // others. A file system without such flags makes this fail, and the caller then finds
        // Made() false.
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return done;
    }
    std::string path_;
    bool folder_;
    bool made_ = false;
};

class MetadataFileTest : public ::testing::Test {
  protected:
    std::wstring Index() const { return platform::IndexStreamPath(path_); }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    // Built from dir_, so it has to stay below it in the class.
    std::wstring path_ = dir_.File(L"take.seq.metadata");
    // A member, not a local: a lock that lives on the stack and is never destroyed explicitly
    // looks, to ThreadSanitizer, like the next test's lock at the same address.
    testing_support::DebugCapture log_;
};

TEST_F(MetadataFileTest, VariableFileLayoutAndIndexEntries) {
    const FrameMetadata frames[] = {
        Frame({{4, Bytes().I32(7)}}),
        Frame({{4, Bytes().I32(8)}, {7, Bytes().Utf16(L"ab")}}),
        Frame({{1, Bytes().U8(9)}}),
    };
    {
        YMetadataFile file;
        // A fixed size of 0 selects records of varying length, whose positions are kept in the
        // index stream.
        ASSERT_TRUE(file.Create(path_, 0, 0));
        EXPECT_EQ(file.GetFileName(), path_);
        for (int n = 0; n < 3; ++n)
            ASSERT_TRUE(file.WriteFrame(n, frames[n]));
        EXPECT_EQ(file.GetFrameCount(), 3);
        ASSERT_TRUE(file.Close());
    }
    const std::vector<std::uint8_t> bytes = ReadAll(path_);
    // Header: version, header size, frame count, fixed size, info size, lead size, zeros.
    EXPECT_EQ(I32At(bytes, 0), 1);
    EXPECT_EQ(I32At(bytes, 4), 256);
    EXPECT_EQ(I32At(bytes, 8), 3);
    EXPECT_EQ(I32At(bytes, 12), 0);
    EXPECT_EQ(I32At(bytes, 16), 0);
    EXPECT_EQ(I32At(bytes, 20), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 24, bytes.begin() + 256),
              std::vector<std::uint8_t>(232, 0));
    // Record 0: size 8 + 12, one item {4, 4, 7}.
    const std::vector<std::uint8_t> record0(bytes.begin() + 256, bytes.begin() + 276);
    // A record starts with its total size, these four bytes included, and its item count. Then
    // come type, length and value for each item: 4 + 4 + 4 + 4 + 4 = 20.
    EXPECT_EQ(record0, Bytes().I32(20).I32(1).I32(4).I32(4).I32(7).Get());
    // Record 1: 8 + 12 + (8 + 6) = 34 bytes.
    EXPECT_EQ(I32At(bytes, 276), 34);
    EXPECT_EQ(I32At(bytes, 280), 2);
    // The last record holds a single byte: 8 + 8 + 1 = 17. The records follow each other without
    // padding, so the file has 327 bytes.
    EXPECT_EQ(bytes.size(), 256u + 20 + 34 + 17);

    const std::vector<std::uint8_t> index = ReadAll(Index());
    ASSERT_EQ(index.size(), 24u);
    // The index has no header, just one 64-bit offset per frame: 256, then 256 + 20 = 276, then
    // 276 + 34 = 310.
    EXPECT_EQ(I64At(index, 0), 256);
    EXPECT_EQ(I64At(index, 8), 276);
    EXPECT_EQ(I64At(index, 16), 310);

    YMetadataFile file;
    ASSERT_TRUE(file.Open(path_));
    EXPECT_EQ(file.GetFrameCount(), 3);
    for (int n = 0; n < 3; ++n) {
        FrameMetadata read;
        ASSERT_TRUE(file.ReadFrame(n, read));
        EXPECT_EQ(Items(read), Items(frames[n])) << n;
        // The formatted text is not part of the record; it stays null until the item is formatted.
        EXPECT_EQ(read.GetItem(0)->Text(), nullptr);
    }
    FrameMetadata last;
    ASSERT_TRUE(file.ReadFrame(10, last));  // beyond the count: the last frame
    EXPECT_EQ(Items(last), Items(frames[2]));
}

TEST_F(MetadataFileTest, VariableRecordsAreOnlyAppended) {
    YMetadataFile file;
    ASSERT_TRUE(file.Create(path_, 0, 0));
    // Starting at frame 5 makes the count 6, the highest frame number plus one, although only one
    // record exists.
    ASSERT_TRUE(file.WriteFrame(5, Frame({{4, Bytes().I32(5)}})));
    EXPECT_EQ(file.GetFrameCount(), 6);
    FrameMetadata read;
    // Frame 3 lies below the count, but its index entry is 0. That cannot be a record's offset, as
    // the header takes the first 256 bytes, so the read fails.
    EXPECT_FALSE(file.ReadFrame(3, read));
    EXPECT_TRUE(file.ReadFrame(5, read));
    // Refused although frame 2 has no record yet: a variable file takes frames in ascending order
    // only.
    EXPECT_FALSE(file.WriteFrame(2, Frame({{4, Bytes().I32(2)}})));
    EXPECT_TRUE(file.WriteFrame(7, FrameMetadata()));  // no items: nothing written
    EXPECT_EQ(file.GetFrameCount(), 6);
    // Brings the index up to date on disk, so that it can be looked at while the file is still
    // open.
    file.Flush();
    const std::vector<std::uint8_t> index = ReadAll(Index());
    // Six entries of eight bytes. The skipped frames 0 to 4 have zeros, and the entry of frame 5
    // at 8 * 5 = 40 points to the first record.
    ASSERT_EQ(index.size(), 48u);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(I64At(index, 8 * n), 0) << n;
    EXPECT_EQ(I64At(index, 40), 256);
}

TEST_F(MetadataFileTest, FixedRecordsArePaddedRewritableAndLeaveOutWhatDoesNotFit) {
    YMetadataFile file;
    ASSERT_TRUE(file.Create(path_, 32, 0));
    // Records of one size need no index: frame n starts at 256 + n * 32.
    EXPECT_FALSE(std::filesystem::exists(platform::WideToUtf8(Index())));
    // The item needs 8 + 40 bytes and the record head another 8, which is 56 against 32. The write
    // still succeeds and stores a record without items, and the loss is logged.
    ASSERT_TRUE(file.WriteFrame(0, Frame({{8, std::vector<std::uint8_t>(40, 1)}})));
    EXPECT_EQ(log_.Lines(),
              std::vector<std::wstring>{
                  L"Quorin: Fixed metadata size is too small to accomodate the metadata"});
    // Frame 2 comes before frame 1, which fixed records allow. Its large item is left out while
    // the small one behind it is still stored, so a misfit does not end the record.
    ASSERT_TRUE(
        file.WriteFrame(2, Frame({{8, std::vector<std::uint8_t>(40, 1)}, {4, Bytes().I32(3)}})));
    ASSERT_TRUE(file.WriteFrame(1, Frame({{4, Bytes().I32(1)}})));
    ASSERT_TRUE(file.WriteFrame(1, Frame({{4, Bytes().I32(11)}})));  // rewritten
    ASSERT_TRUE(file.Close());

    const std::vector<std::uint8_t> bytes = ReadAll(path_);
    ASSERT_EQ(bytes.size(), 256u + 3 * 32);
    std::vector<std::uint8_t> record0(bytes.begin() + 256, bytes.begin() + 288);
    // An empty record has size 8, just its head, and is filled with zeros to 32 bytes.
    EXPECT_EQ(record0, Bytes().I32(8).I32(0).Zeros(24).Get());
    std::vector<std::uint8_t> record1(bytes.begin() + 288, bytes.begin() + 320);
    // The size word says 20, the bytes in use, not the 32 the record takes up. The value 11 shows
    // that the second write replaced the first in place.
    EXPECT_EQ(record1, Bytes().I32(20).I32(1).I32(4).I32(4).I32(11).Zeros(12).Get());

    ASSERT_TRUE(file.Open(path_));
    FrameMetadata read;
    EXPECT_TRUE(file.ReadFrame(0, read));
    EXPECT_EQ(read.GetCount(), 0);
    ASSERT_TRUE(file.ReadFrame(2, read));
    EXPECT_EQ(Items(read), Items(Frame({{4, Bytes().I32(3)}})));
}

TEST_F(MetadataFileTest, OpeningRaisesTheFrameCountToTheRecordsOfAFixedFile) {
    {
        YMetadataFile file;
        // Each record needs 8 + 8 + 1 = 17 bytes and is padded to 20, so five of them fill 100
        // bytes after the header.
        ASSERT_TRUE(file.Create(path_, 20, 0));
        for (int n = 0; n < 5; ++n)
            ASSERT_TRUE(file.WriteFrame(n, Frame({{1, Bytes().U8(1)}})));
        ASSERT_TRUE(file.Close());
    }
    std::vector<std::uint8_t> bytes = ReadAll(path_);
    // Offset 8 holds the frame count. Setting it to 2 makes the header lag behind the five records
    // in the file.
    PutI32(bytes, 8, 2);
    WriteAll(path_, bytes);
    YMetadataFile file;
    ASSERT_TRUE(file.Open(path_));
    EXPECT_EQ(file.GetFrameCount(), 5);
    ASSERT_TRUE(file.Close());
    // Close writes the raised count back, so the header is right again although no frame was
    // added.
    EXPECT_EQ(I32At(ReadAll(path_), 8), 5);
}

// A fixed-size record past 4 GiB lands there, not on an earlier record.
TEST_F(MetadataFileTest, RecordPositionsAreSixtyFourBit) {
    constexpr std::int32_t kRecord = 1 << 20;
    constexpr std::int32_t kFar = 5000;  // 5000 MiB; wrapped at 4 GiB it would be frame 904
    YMetadataFile file;
    ASSERT_TRUE(file.Create(path_, kRecord, 0));
    ASSERT_TRUE(file.WriteFrame(kFar, Frame({{4, Bytes().I32(5000)}})));
    // The nearer frame is written second: with offsets cut to 32 bits both would share one
    // position, 5000 - 4096 = 904 MiB in, and this write would destroy the far record.
    ASSERT_TRUE(file.WriteFrame(904, Frame({{4, Bytes().I32(904)}})));
    ASSERT_TRUE(file.Close());
    // The size comes from the highest frame alone, as the frames in between were not written. On
    // file systems with sparse files the gaps take up next to no disk space.
    ASSERT_EQ(std::filesystem::file_size(platform::WideToUtf8(path_)),
              256u + std::uint64_t{kRecord} * (kFar + 1));
    ASSERT_TRUE(file.Open(path_));
    FrameMetadata read;
    ASSERT_TRUE(file.ReadFrame(kFar, read));
    EXPECT_EQ(Items(read), Items(Frame({{4, Bytes().I32(5000)}})));
    ASSERT_TRUE(file.ReadFrame(904, read));
    EXPECT_EQ(Items(read), Items(Frame({{4, Bytes().I32(904)}})));
}

TEST_F(MetadataFileTest, LeadBlockPrecedesTheRecordsAndOnlyBeforeTheFirstFrame) {
    const FrameMetadata lead = Frame({{7, Bytes().Utf16(L"camera 1")}});
    // 0 stands for variable records and 48 for fixed ones; the lead block must sit between header
    // and records in both.
    for (std::int32_t fixed : {0, 48}) {
        YMetadataFile file;
        ASSERT_TRUE(file.Create(path_, fixed, 0));
        ASSERT_TRUE(file.WriteLeadMetadata(lead));
        ASSERT_TRUE(file.WriteFrame(0, Frame({{4, Bytes().I32(1)}})));
        // Frame 0 already starts right behind the lead block, so the block can no longer change
        // its size.
        EXPECT_FALSE(file.WriteLeadMetadata(lead));
        ASSERT_TRUE(file.Close());

        const std::vector<std::uint8_t> bytes = ReadAll(path_);
        // In a variable file the block is as long as its content: 8 for the head, 8 for the item
        // head and 18 for nine UTF-16 characters with the NUL, 34 in all. In a fixed file it takes
        // a full record of 48.
        const std::int32_t leadSize = fixed == 0 ? 8 + 8 + 18 : fixed;
        EXPECT_EQ(I32At(bytes, 20), leadSize) << fixed;
        EXPECT_EQ(I32At(bytes, 256 + leadSize), 20) << fixed;  // frame 0's record follows
        ASSERT_TRUE(file.Open(path_));
        FrameMetadata read;
        ASSERT_TRUE(file.ReadLeadMetadata(read));
        EXPECT_EQ(Items(read), Items(lead));
        ASSERT_TRUE(file.ReadFrame(0, read));
        EXPECT_EQ(Items(read), Items(Frame({{4, Bytes().I32(1)}})));
        ASSERT_TRUE(file.Close());
    }
}

// A shorter lead block written over a longer one leaves no gap before the first record, so
// that a rebuilt index still finds every record.
TEST_F(MetadataFileTest, RewrittenLeadBlockLeavesNoGapBeforeTheRecords) {
    {
        YMetadataFile file;
        ASSERT_TRUE(file.Create(path_, 0, 0));
        // This block takes 8 + 8 + 100 = 116 bytes, the next one 17. The first record then has to
        // start at 256 + 17 = 273, not at 372.
        ASSERT_TRUE(file.WriteLeadMetadata(Frame({{8, std::vector<std::uint8_t>(100, 7)}})));
        ASSERT_TRUE(file.WriteLeadMetadata(Frame({{1, Bytes().U8(1)}})));
        for (int n = 0; n < 2; ++n)
            ASSERT_TRUE(file.WriteFrame(n, Frame({{4, Bytes().I32(n)}})));
        ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadAll(path_).size(), 256u + 17 + 2 * 20);
    // Without an index, Open has to walk the records from the end of the lead block. Leftover
    // bytes there would be taken for a record size.
    std::filesystem::remove(platform::WideToUtf8(Index()));
    YMetadataFile file;
    ASSERT_TRUE(file.Open(path_));
    FrameMetadata read;
    ASSERT_TRUE(file.ReadFrame(1, read));
    EXPECT_EQ(Items(read), Items(Frame({{4, Bytes().I32(1)}})));
}

TEST_F(MetadataFileTest, CloseDeletesOnlyAnEmptyFileItCreated) {
    YMetadataFile file;
    ASSERT_TRUE(file.Create(path_, 0, 0));
    // A lead block does not count as a frame, so the file is still empty when it is closed, and
    // both it and its index are removed.
    ASSERT_TRUE(file.WriteLeadMetadata(Frame({{1, Bytes().U8(1)}})));
    ASSERT_TRUE(file.Close());
    EXPECT_FALSE(std::filesystem::exists(platform::WideToUtf8(path_)));
    EXPECT_FALSE(std::filesystem::exists(platform::WideToUtf8(Index())));

    // The same kind of file, made by another writer that stopped before any frame.
    WriteAll(path_, Bytes().I32(1).I32(256).Zeros(248));
    WriteAll(Index(), {});
    ASSERT_TRUE(file.Open(path_));
    EXPECT_EQ(file.GetFrameCount(), 0);
    // This object opened the file and did not create it, so closing it leaves the file in place
    // although it has no frames.
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(std::filesystem::exists(platform::WideToUtf8(path_)));
}

TEST_F(MetadataFileTest, RefusesFilesWhoseHeaderDoesNotHold) {
    // Each case starts from a sound header and spoils one thing. Except in the short one, the
    // bytes add up to exactly 256, so the size of the file is not what gets it refused.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } kCases[] = {
        {"version_2", Bytes().I32(2).I32(256).Zeros(248)},
        {"short_header", Bytes().I32(1).I32(256).Zeros(200)},
        {"header_size_below_256", Bytes().I32(1).I32(16).Zeros(248)},
        {"negative_frame_count", Bytes().I32(1).I32(256).I32(-1).Zeros(244)},
        {"negative_fixed_size", Bytes().I32(1).I32(256).I32(0).I32(-8).Zeros(240)},
        {"info_past_the_end", Bytes().I32(1).I32(256).I32(0).I32(8).I32(100).Zeros(236)},
        {"lead_past_the_end", Bytes().I32(1).I32(256).I32(0).I32(8).I32(0).I32(9).Zeros(232)},
    };
    for (const auto& c : kCases) {
        WriteAll(path_, c.bytes);
        log_.Clear();
        YMetadataFile file;
        EXPECT_FALSE(file.Open(path_)) << c.name;
        EXPECT_FALSE(file.IsOpen()) << c.name;
        // The last line is compared, which leaves room for more detailed messages before it.
        EXPECT_EQ(log_.Lines().back(), L"Quorin: Failed to open '" + path_ + L"'.") << c.name;
        // A refused file must stay where it is; the clean-up of empty files does not apply to it.
        EXPECT_TRUE(std::filesystem::exists(platform::WideToUtf8(path_))) << c.name;
    }
    YMetadataFile file;
    EXPECT_FALSE(file.Open(dir_.File(L"missing.metadata")));
    EXPECT_FALSE(file.Open(L""));
}

TEST_F(MetadataFileTest, RecordsAreBoundedByTheirSizes) {
    {
        YMetadataFile file;
        ASSERT_TRUE(file.Create(path_, 32, 0));
        for (int n = 0; n < 4; ++n) {
            // Two items of 12 bytes and the head of 8 fill the 32 bytes exactly, so a size one
            // larger already leaves the record.
            ASSERT_TRUE(file.WriteFrame(n, Frame({{4, Bytes().I32(n)}, {4, Bytes().I32(n)}})));
        }
        ASSERT_TRUE(file.Close());
    }
    std::vector<std::uint8_t> bytes = ReadAll(path_);
    PutI32(bytes, 256 + 0 * 32, 33);       // frame 0: larger than the fixed size
    PutI32(bytes, 256 + 1 * 32, 4);        // frame 1: below the record head
    PutI32(bytes, 256 + 2 * 32 + 12, -1);  // frame 2: first item of negative length
    // The second item starts at 8 + 12 = 20 and has its length at 24. Its value starts at 28, so a
    // length of 5 would end at 33, one byte past the record.
    PutI32(bytes, 256 + 3 * 32 + 24, 5);   // frame 3: second item runs past the record
    WriteAll(path_, bytes);
    YMetadataFile file;
    ASSERT_TRUE(file.Open(path_));
    FrameMetadata read;
    EXPECT_FALSE(file.ReadFrame(0, read));
    EXPECT_FALSE(file.ReadFrame(1, read));
    // A wrong record size fails the whole read, while a wrong item length only ends the list.
    // Frame 2 therefore reads as empty, and frame 3 below keeps the item before the damaged one.
    ASSERT_TRUE(file.ReadFrame(2, read));
    EXPECT_EQ(read.GetCount(), 0);
    ASSERT_TRUE(file.ReadFrame(3, read));
    EXPECT_EQ(Items(read), Items(Frame({{4, Bytes().I32(3)}})));
}

class MetadataIndexRebuildTest : public MetadataFileTest {
  protected:
    // Leaves three records of 8 + 12 + 9 = 29 bytes, at 256, 285 and 314, next to an empty index.
    // The index as first written is kept in expectedIndex_ for comparing with the rebuilt one.
    void SetUp() override {
        YMetadataFile file;
        ASSERT_TRUE(file.Create(path_, 0, 0));
        for (int n = 0; n < 3; ++n) {
            ASSERT_TRUE(file.WriteFrame(n, Frame({{4, Bytes().I32(n)}, {1, Bytes().U8(1)}})));
        }
        ASSERT_TRUE(file.Close());
        expectedIndex_ = ReadAll(Index());
        WriteAll(Index(), {});
    }
    std::vector<std::uint8_t> expectedIndex_;
};

TEST_F(MetadataIndexRebuildTest, EmptyIndexIsRebuiltWhenWritable) {
    YMetadataFile file;
    ASSERT_TRUE(file.Open(path_));
    // The log is compared as a whole, so a further message from the rebuild would fail the test
    // too.
    EXPECT_EQ(log_.Lines(),
              (std::vector<std::wstring>{L"Quorin: Attempting to rebuild the metadata index file",
                                         L"Metadata index stream recreated"}));
    EXPECT_EQ(ReadAll(Index()), expectedIndex_);
    FrameMetadata read;
    ASSERT_TRUE(file.ReadFrame(2, read));
    EXPECT_EQ(Items(read), Items(Frame({{4, Bytes().I32(2)}, {1, Bytes().U8(1)}})));
}

TEST_F(MetadataIndexRebuildTest, MissingIndexIsRebuilt) {
    // A missing index has to give the same bytes as an empty one.
    std::filesystem::remove(platform::WideToUtf8(Index()));
    YMetadataFile file;
    ASSERT_TRUE(file.Open(path_));
    EXPECT_EQ(ReadAll(Index()), expectedIndex_);
}

TEST_F(MetadataIndexRebuildTest, RebuildStopsAtARecordSizeBelowEight) {
    std::vector<std::uint8_t> bytes = ReadAll(path_);
    // The index entry at 8 gives the place of the second record, 285, and the zero goes into its
    // size word. A walk that accepted size 0 would stay at this record for good.
    PutI32(bytes, static_cast<std::size_t>(I64At(expectedIndex_, 8)), 0);
    WriteAll(path_, bytes);
    YMetadataFile file;
    ASSERT_TRUE(file.Open(path_));
    const std::vector<std::uint8_t> index = ReadAll(Index());
    ASSERT_EQ(index.size(), 8u);
    EXPECT_EQ(I64At(index, 0), 256);
    FrameMetadata read;
    EXPECT_TRUE(file.ReadFrame(0, read));
    EXPECT_FALSE(file.ReadFrame(1, read));
    // The record of frame 2 is undamaged, but it can be found only through the size of the one
    // before it, so it is lost to the walk as well.
    EXPECT_FALSE(file.ReadFrame(2, read));
}

// A recording that ended after its first flush, with its last record cut short: the header
// counts one frame and the index holds one entry. The records behind it are recovered, and the
// next record takes the place of the cut one, so that a later walk finds it.
TEST_F(MetadataIndexRebuildTest, RecordsBehindTheIndexAreRecovered) {
    // One entry of eight bytes is left, for frame 0.
    WriteAll(Index(), {expectedIndex_.begin(), expectedIndex_.begin() + 8});
    std::vector<std::uint8_t> bytes = ReadAll(path_);
    PutI32(bytes, 8, 1);
    const std::size_t cut = bytes.size();
    // Claims 40 bytes but has 12, so it runs past the end of the file and must not be counted as a
    // frame.
    const std::vector<std::uint8_t> cutRecord = Bytes().I32(40).I32(1).I32(4);
    bytes.insert(bytes.end(), cutRecord.begin(), cutRecord.end());
    WriteAll(path_, bytes);
    {
        YMetadataFile file;
        ASSERT_TRUE(file.Open(path_));
        EXPECT_EQ(file.GetFrameCount(), 3);
        EXPECT_EQ(log_.Lines(), (std::vector<std::wstring>{
                                    L"Quorin: Metadata records end at offset " +
                                        std::to_wstring(cut) + L", before the end of the file",
                                    L"Quorin: Metadata records of frames 1 to 2 recovered"}));
        EXPECT_EQ(ReadAll(Index()), expectedIndex_);
        FrameMetadata read;
        for (int n = 0; n < 3; ++n) {
            ASSERT_TRUE(file.ReadFrame(n, read)) << n;
            EXPECT_EQ(Items(read), Items(Frame({{4, Bytes().I32(n)}, {1, Bytes().U8(1)}})));
        }
        // Goes to offset 343, where the cut record began. Appending behind the leftover instead
        // would leave the walk stuck at the cut record, and frame 3 would be lost at the next
        // rebuild.
        ASSERT_TRUE(file.WriteFrame(3, Frame({{4, Bytes().I32(3)}})));
        ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(I32At(ReadAll(path_), 8), 4);
    // The entry of frame 3 lies at 3 * 8 = 24 and has to name the place where the cut record
    // started.
    EXPECT_EQ(I64At(ReadAll(Index()), 24), static_cast<std::int64_t>(cut));
    // Cut back to the first entry again, the walk now ends at the new record.
    WriteAll(Index(), {expectedIndex_.begin(), expectedIndex_.begin() + 8});
    YMetadataFile file;
    // Opened read-only this time, so the missing entries are worked out in memory, and finding
    // frame 3 proves that the records form an unbroken chain.
    ASSERT_TRUE(file.Open(path_, true));
    FrameMetadata read;
    ASSERT_TRUE(file.ReadFrame(3, read));
    EXPECT_EQ(Items(read), Items(Frame({{4, Bytes().I32(3)}})));
}

// What the folder holds: every file's bytes and modification time.
std::map<std::string, std::pair<std::vector<std::uint8_t>, std::filesystem::file_time_type>>
FolderState(const std::filesystem::path& folder) {
    // Keyed by file name, so an added or removed file shows as well. The times reveal a rewrite
    // with the same bytes, which comparing the content alone would miss.
    std::map<std::string, std::pair<std::vector<std::uint8_t>, std::filesystem::file_time_type>>
        state;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        state[entry.path().filename().string()] = {
            ReadAll(platform::Utf8ToWide(entry.path().string())), entry.last_write_time()};
    }
    return state;
}

// A read-only file whose index is missing, empty or behind its records is indexed in memory:
// every frame reads its own items, and nothing is written to the file or beside it, whether
// read-only access was asked for or was all the file and its folder allowed.
TEST_F(MetadataIndexRebuildTest, ReadOnlyFileIsIndexedInMemoryAndLeftAsItWas) {
    // kBehind has to come last: it also lowers the frame count in the header, and the other two
    // states expect the count of 3 that SetUp left.
    enum class IndexState { kEmpty, kMissing, kBehind };
    for (const IndexState state : {IndexState::kEmpty, IndexState::kMissing, IndexState::kBehind}) {
        for (const bool asked : {true, false}) {
            SCOPED_TRACE(testing::Message() << "index " << static_cast<int>(state)
                                            << (asked ? ", read-only asked" : ", unwritable"));
            // Each round sets up its own index; the one from the round before is cleared first,
            // which also serves as the whole set-up for kMissing.
            std::filesystem::remove(platform::WideToUtf8(Index()));
            if (state == IndexState::kEmpty) WriteAll(Index(), {});
            if (state == IndexState::kBehind) {
                // As a recording leaves it that ended after its first flush.
                WriteAll(Index(), {expectedIndex_.begin(), expectedIndex_.begin() + 8});
                std::vector<std::uint8_t> bytes = ReadAll(path_);
                PutI32(bytes, 8, 1);
                WriteAll(path_, bytes);
            }
            const auto before = FolderState(dir_.Path());
            // Declared inside the loop, so the restrictions are lifted at the end of a round,
            // folder first. The next round could not remove or write the index otherwise.
            std::optional<Unwritable> file, index, folder;
            if (!asked) {
                file.emplace(path_);
                if (state != IndexState::kMissing) index.emplace(Index());
                // Locking the folder too keeps an index from being created beside the file, which
                // an unwritable file would not prevent by itself.
                folder.emplace(dir_.File(L""));
                // Comes after the locks were tried. Skipping is per round, so the rounds that ask
                // for read-only access run on systems without these locks too.
                if (!file->Made() || !folder->Made()) continue;  // nothing refuses writes here
            }
            {
                YMetadataFile metadata;
                ASSERT_TRUE(metadata.Open(path_, asked));
                // With kBehind the header says 1, so the 3 has to come from the records
                // themselves.
                EXPECT_EQ(metadata.GetFrameCount(), 3);
                FrameMetadata read;
                for (int n = 0; n < 3; ++n) {
                    ASSERT_TRUE(metadata.ReadFrame(n, read)) << n;
                    EXPECT_EQ(Items(read), Items(Frame({{4, Bytes().I32(n)}, {1, Bytes().U8(1)}})));
                }
                EXPECT_FALSE(metadata.WriteFrame(3, read));
                EXPECT_TRUE(metadata.Close());
            }
            // Compared after Close, since closing a writable file updates its header. Locking does
            // not disturb the comparison: it leaves modification times as they are.
            EXPECT_EQ(FolderState(dir_.Path()), before);
        }
    }
}

TEST_F(MetadataIndexRebuildTest, ReadOnlyFileWithItsIndexIsRead) {
    WriteAll(Index(), expectedIndex_);
    // Only the data file is locked here. Open is not asked for read-only access and has to fall
    // back to it by itself.
    Unwritable unwritable(path_);
    if (!unwritable.Made()) GTEST_SKIP() << "cannot make the file unwritable here";
    YMetadataFile file;
    ASSERT_TRUE(file.Open(path_));
    FrameMetadata read;
    ASSERT_TRUE(file.ReadFrame(1, read));
    EXPECT_EQ(Items(read), Items(Frame({{4, Bytes().I32(1)}, {1, Bytes().U8(1)}})));
    // `read` holds valid items, so the two refusals come from the read-only state and not from the
    // content.
    EXPECT_FALSE(file.WriteFrame(3, read));
    EXPECT_FALSE(file.WriteLeadMetadata(read));
    EXPECT_TRUE(file.Close());
    // Closing must not take a file that it merely read for an empty one to be removed.
    EXPECT_TRUE(std::filesystem::exists(platform::WideToUtf8(path_)));
}

class MetadataCustomTypeTest : public MetadataFileTest {
  protected:
    void SetUp() override {
        // The catalogue is gone after SetUp, but the types stay in the temporary registry, where
        // the metadata file finds their descriptions.
        YMetadataManager catalogue;
        ASSERT_TRUE(catalogue.RegisterType(tilt_));
        ASSERT_TRUE(catalogue.RegisterType(label_));
    }
    // The tests use negative ids for the types that get a descriptor in the file. Type 4, stored
    // in the same frames, gets none.
    const MetadataTypeInfo tilt_{0, -7, L"Tilt", L"Tilt angle", kMetadataInteger, 4, L"T=%d"};
    const MetadataTypeInfo label_{0, -2, L"Label", L"", kMetadataString, 0, L"%s"};
};

// The descriptors reach the file even when the flush thread wrote the header last.
TEST_F(MetadataCustomTypeTest, DescriptorsAreWrittenAtCloseAndRegisteredByReaders) {
    {
        YMetadataFile file;
        ASSERT_TRUE(file.Create(path_, 0, 0));
        ASSERT_TRUE(file.WriteFrame(0, Frame({{-7, Bytes().I32(5)}, {4, Bytes().I32(1)}})));
        // The info area gets its size with the first frame, as the records follow it directly: 4
        // bytes for the count plus 58 for the descriptor, 62 in all.
        EXPECT_EQ(file.GetInfoSize(), 4 + seqlib::ComputeDescriptorSize(tilt_));
        ASSERT_TRUE(file.WriteFrame(1, Frame({{-7, Bytes().I32(6)}})));
        file.Flush();
        ASSERT_TRUE(file.Close());
    }
    const std::vector<std::uint8_t> bytes = ReadAll(path_);
    const std::int32_t infoSize = I32At(bytes, 16);
    // 16 bytes of numbers, then the texts of 4, 10 and 4 characters with three NULs at two bytes
    // each.
    ASSERT_EQ(infoSize, 4 + 16 + 2 * (4 + 10 + 4 + 3));
    const std::vector<std::uint8_t> area(bytes.begin() + 256, bytes.begin() + 256 + infoSize);
    // The area starts with the number of descriptors. Each one gives its own size, id, base format
    // and value size, followed by name, description and format string, which end in NULs.
    EXPECT_EQ(area, Bytes()
                        .I32(1)
                        .I32(infoSize - 4)
                        .I32(-7)
                        .I32(kMetadataInteger)
                        .I32(4)
                        .Utf16(L"Tilt")
                        .Utf16(L"Tilt angle")
                        .Utf16(L"T=%d")
                        .Get());
    // The first record is pushed back by the info area, to 256 + 62 = 318.
    EXPECT_EQ(I64At(ReadAll(Index()), 0), 256 + infoSize);

    // A reader with a catalogue that lacks the type gets it from the file.
    testing_support::TempRegistry otherUser;
    YMetadataFile file;
    ASSERT_TRUE(file.Open(path_));
    // Built after Open, because a catalogue reads the store when it is constructed and Open is
    // what puts the type there.
    YMetadataManager catalogue;
    const MetadataTypeInfo* tilt = catalogue.FindType(-7);
    ASSERT_NE(tilt, nullptr);
    EXPECT_EQ(tilt->name, L"Tilt");
    EXPECT_EQ(tilt->formatString, L"T=%d");
    FrameMetadata read;
    ASSERT_TRUE(file.ReadFrame(1, read));
    catalogue.FormatMetadata(*read.GetItem(0));
    // The format string T=%d came from the file too, so a reader can show values of a type it did
    // not know before.
    EXPECT_STREQ(read.GetItem(0)->Text(), L"T=6");
}

TEST_F(MetadataCustomTypeTest, TooSmallInfoAreaIsReportedAtClose) {
    YMetadataFile file;
    ASSERT_TRUE(file.Create(path_, 0, 0));
    ASSERT_TRUE(file.WriteFrame(0, Frame({{-7, Bytes().I32(5)}})));
    // The area was sized by frame 0 for type -7 alone. The descriptor of -2 would need another 16
    // + 2 * (5 + 0 + 2 + 3) = 36 bytes, and the area cannot grow once records follow it.
    ASSERT_TRUE(file.WriteFrame(1, Frame({{-2, Bytes().Utf16(L"x")}})));  // not reserved for
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(log_.Lines().back(),
              L"Quorin: Metadata info size is not large enough to save all metadata info");
    const std::vector<std::uint8_t> bytes = ReadAll(path_);
    // The count covers what was really stored, so a reader does not look for the missing second
    // descriptor.
    EXPECT_EQ(I32At(bytes, 256), 1);       // the descriptor that fitted
    EXPECT_EQ(I32At(bytes, 256 + 8), -7);  // is the first in ascending id order
}

TEST_F(MetadataCustomTypeTest, DamagedDescriptorsAreNotRegistered) {
    {
        YMetadataFile file;
        ASSERT_TRUE(file.Create(path_, 0, 0));
        ASSERT_TRUE(file.WriteFrame(0, Frame({{-7, Bytes().I32(5)}})));
        ASSERT_TRUE(file.Close());
    }
    std::vector<std::uint8_t> bytes = ReadAll(path_);
    // The descriptor begins behind the four-byte count, and its first word is its size, which four
    // of the cases change.
    const std::size_t descriptor = 256 + 4;
    const struct {
        const char* name;
        std::size_t offset;
        std::int32_t value;
        bool registered;
    } kCases[] = {
        {"size_zero_means_computed", descriptor, 0, true},
        {"size_below_16", descriptor, 12, false},
        {"size_past_the_area", descriptor, 1000, false},
        {"size_cuts_the_texts", descriptor, 16 + 2 * 5, false},
        {"no_nul_in_format", descriptor + 16 + 2 * 15 + 8, 0x00410041, false},
    };
    for (const auto& c : kCases) {
        // Works on a copy, so that the damage of one case does not carry over to the next.
        std::vector<std::uint8_t> damaged = bytes;
        PutI32(damaged, c.offset, c.value);
        WriteAll(path_, damaged);
        // A fresh registry for each case; the type registered by the first case would otherwise be
        // found in the later ones.
        testing_support::TempRegistry reader;
        {
            YMetadataFile file;
            // Damaged descriptors do not stop the file from opening; they are left out and the
            // frames stay readable.
            ASSERT_TRUE(file.Open(path_)) << c.name;
        }
        YMetadataManager catalogue;
        EXPECT_EQ(catalogue.FindType(-7) != nullptr, c.registered) << c.name;
    }
}

TEST_F(MetadataFileTest, FlushThreadWritesTheChangedHeader) {
    YMetadataFile file;
    // One item with a four-byte value fills a record exactly.
    ASSERT_TRUE(file.Create(path_, 8 + 12, 0));
    ASSERT_TRUE(file.WriteFrame(0, Frame({{4, Bytes().I32(0)}})));
    EXPECT_EQ(I32At(ReadAll(path_), 8), 1);  // written at once after the first record
    ASSERT_TRUE(file.WriteFrame(1, Frame({{4, Bytes().I32(1)}})));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Neither Flush nor Close is called, so the new count can reach the disk only through the
    // flush thread. The loop gives up after five seconds, and the check below then fails with the
    // count it found.
    while (I32At(ReadAll(path_), 8) != 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(I32At(ReadAll(path_), 8), 2);
}

TEST(MetadataFileClosedTest, CallsWithoutAFileFail) {
    YMetadataFile file;
    FrameMetadata frame = Frame({{4, Bytes().I32(1)}});
    EXPECT_FALSE(file.IsOpen());
    // Closing without an open file counts as success, unlike the reads and writes below.
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.WriteFrame(0, frame));
    EXPECT_FALSE(file.ReadFrame(0, frame));
    // The failed read must leave the caller's frame as it was, with its item still in it.
    EXPECT_EQ(frame.GetCount(), 1);
    EXPECT_FALSE(file.WriteLeadMetadata(frame));
    EXPECT_FALSE(file.ReadLeadMetadata(frame));
    EXPECT_EQ(file.GetFrameCount(), 0);
    EXPECT_EQ(file.GetFixedRecordSize(), 0);
    EXPECT_EQ(file.GetInfoSize(), 0);
    EXPECT_EQ(file.GetFileName(), L"");
    // Returns nothing to check; the test is that it comes back without a file.
    file.Flush();
}

TEST(FrameMetadataTest, CopiesAreDeepAndTotalsFollowTheItems) {
    FrameMetadata frame = Frame({{4, Bytes().I32(1)}, {7, Bytes().Utf16(L"abc")}});
    frame.GetItem(0)->SetText(L"one");
    // Every item counts its value plus 8 bytes for type and length; "abc" with its NUL is 8 bytes
    // in UTF-16. The total is 28, without the 8-byte record head.
    EXPECT_EQ(frame.GetTotalSize(), (4 + 8) + (8 + 8));
    FrameMetadata copy(frame);
    // Changes the original after the copy was made. A copy that shared its items would now show 2
    // instead of 1.
    frame.GetItem(0)->SetData("\x02\0\0\0", 4);
    EXPECT_EQ(Items(copy)[0].second, Bytes().I32(1).Get());
    EXPECT_STREQ(copy.GetItem(0)->Text(), L"one");
    // Assigning a frame to itself has to keep its items; clearing the target before copying would
    // lose them.
    copy.Assign(copy);
    EXPECT_EQ(copy.GetCount(), 2);
    copy.Clear();
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(copy.GetTotalSize(), 0);
    EXPECT_EQ(copy.GetItem(0), nullptr);
    // The original still has two items, so -1 and 2 are just outside its range on either side.
    EXPECT_EQ(frame.GetItem(-1), nullptr);
    EXPECT_EQ(frame.GetItem(2), nullptr);
}

}  // namespace
