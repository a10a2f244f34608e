/*
 * Checks positioned reads and writes, opening, disk reservation, path queries and the index
 * sibling against real files. The transfer test sends a list of writes through one File, repeats
 * each on a model in memory and compares the two after every step, then reads back with a second
 * list. Helpers built on standard streams prepare and inspect contents, so File is not judged by
 * its own reads alone. A File reports failures through LastError, while the free functions leave
 * theirs in errno.
 */
#include "platform/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/AlignedBuffer.h"
#include "platform/Text.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

using testing_support::PrintTo;

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path) {
    std::ifstream in(WideToUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening the stream this way cuts an existing file to nothing first, so the file ends up with
// exactly these bytes.
void WriteWholeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(WideToUtf8(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A transfer at `offset` of `size` bytes from a buffer that starts `skew` bytes past a sector
// boundary.
struct Transfer {
    const char* name;
    std::uint64_t offset;
    std::size_t size;
    // Matters together with the offset: if both lie equally far past a boundary, they reach the
    // next one together. With 4096-byte sectors, a skew of 7 and an offset of 4103 both get there
    // after 4089 bytes, so the middle of the transfer is aligned in memory and on disk.
    std::size_t skew;
};

constexpr std::size_t kBig = (3 << 20) + 123;  // more than one bounce buffer

// Applied in order to an empty file; each step is checked against a model of the contents.
const Transfer kWrites[] = {
    {"aligned", 0, 8192, 0},
    {"inside_unaligned_offset", 100, 50, 0},
    {"unaligned_buffer", 4096, 4096, 3},
    {"same_skew_buffer_and_offset", 4096 + 7, 3 * 4096, 7},
    {"extends_to_unaligned_end", 20000, 1000, 0},
    {"leaves_hole_past_end", 30000, 10, 5},
    {"inside_last_partial_sector", 29990, 5, 0},
    {"aligned_start_unaligned_size", 28672, 100, 0},
    {"empty", 12345, 0, 1},
    {"large_skewed", 5, kBig, 1},
    {"large_same_skew_extends", kBig + 4096 + 9, kBig, 9},
};

// These offsets rest on the length the writes leave, 2 * kBig + 4096 + 9, so a change to the last
// write must be carried over here. The first read asks for 4087 bytes more than the file has, and
// crossing_end starts 10 bytes before the end.
const Transfer kReads[] = {
    {"whole_file_aligned_buffer", 0, 2 * kBig + 8192, 0},
    {"small_unaligned", 1, 100, 5},
    {"same_skew", 4096 + 7, 3 * 4096 + 11, 7},
    {"aligned_sector", 8192, 4096, 0},
    {"crossing_end", 2 * kBig + 4096 + 9 - 10, 100, 0},
    {"at_end", 2 * kBig + 4096 + 9, 4096, 0},
    {"past_end", 2 * kBig + 8192 * 4, 10, 3},
    {"large_skewed", 3, kBig, 2},
};

// The pattern repeats every 251 bytes, which does not divide a 4096-byte sector, so data misplaced
// by one sector shows up. The seed shifts the pattern, so leftovers of an earlier write are told
// apart from the next one.
std::uint8_t PatternByte(std::size_t i, std::size_t seed) {
    return static_cast<std::uint8_t>((i * 131 + seed * 7 + 1) % 251);
}

// How the file is opened and where it lies: the test folder is on a real disk, where O_DIRECT
// works; /dev/shm is memory, where large reads run in pieces on the pixel pool.
struct FileMode {
    const char* name;
    // What is asked of Open; the file may still end up buffered where O_DIRECT is refused.
    bool unbuffered;
    bool inMemory;
};

class FileIoTest : public testing::TestWithParam<FileMode> {};

TEST_P(FileIoTest, TransfersMatchAModelOfTheFile) {
    const FileMode& mode = GetParam();
    std::error_code error;
    if (mode.inMemory && !std::filesystem::is_directory("/dev/shm", error)) {
        GTEST_SKIP() << "no /dev/shm";
    }
    const testing_support::TempDir dir =
        mode.inMemory ? testing_support::TempDir("/dev/shm") : testing_support::TempDir();
    const std::wstring path = dir.File(L"data.seq");
    File file;
    ASSERT_TRUE(
        file.Open(path, FileAccess::ReadWrite, FileCreation::CreateAlways, mode.unbuffered));
    // Checked on disk only, because a file system in memory may refuse O_DIRECT.
    if (!mode.inMemory) {
        EXPECT_EQ(file.IsUnbuffered(), mode.unbuffered);
    }

    std::vector<std::uint8_t> model;
    // Has to hold the longest transfer plus its skew. With 4096-byte sectors, the read of 2 * kBig
    // + 8192 bytes leaves one sector to spare.
    AlignedBuffer buffer(2 * kBig + 3 * kSectorAlignment);
    std::size_t seed = 0;
    for (const Transfer& w : kWrites) {
        SCOPED_TRACE(w.name);
        ++seed;
        std::uint8_t* data = buffer.data() + w.skew;
        for (std::size_t i = 0; i < w.size; ++i)
            data[i] = PatternByte(i, seed);
        ASSERT_EQ(file.WriteAt(data, w.size, w.offset), static_cast<std::int64_t>(w.size));
        EXPECT_EQ(file.LastError(), 0);
        // A write past the end leaves a gap that reads as zeros: the file is 21000 bytes long when
        // 10 bytes go to 30000, so bytes 21000 to 29999 become zero. An empty write must not
        // lengthen the file.
        if (w.size > 0 && model.size() < w.offset + w.size) model.resize(w.offset + w.size, 0);
        std::copy(data, data + w.size, model.begin() + static_cast<std::ptrdiff_t>(w.offset));
        ASSERT_EQ(file.Size(), model.size());
        // Reads through a second, ordinary handle while the first is open, so each write must be
        // visible at once. Comparing inside ASSERT_TRUE keeps a mismatch from printing megabytes
        // of bytes.
        ASSERT_TRUE(ReadWholeFile(path) == model);
    }

    for (const Transfer& r : kReads) {
        SCOPED_TRACE(r.name);
        std::uint8_t* data = buffer.data() + r.skew;
        // Wipes what the writes left in the buffer, which could otherwise pass for data that was
        // read.
        std::fill(data, data + r.size, std::uint8_t{0xEE});
        // A read is cut at the end of the file: crossing_end asks for 100 bytes and gets 10, and
        // one that starts at or past the end gets 0.
        const std::size_t expected =
            r.offset >= model.size() ? 0 : std::min<std::size_t>(r.size, model.size() - r.offset);
        ASSERT_EQ(file.ReadAt(data, r.size, r.offset), static_cast<std::int64_t>(expected));
        EXPECT_TRUE(std::equal(data, data + expected,
                               model.begin() + static_cast<std::ptrdiff_t>(r.offset)));
        // ReadExactAt turns a short read into a failure, so it succeeds only where the whole size
        // was available.
        EXPECT_EQ(file.ReadExactAt(data, r.size, r.offset), expected == r.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FileIoTest,
                         testing::Values(FileMode{"Unbuffered", true, false},
                                         FileMode{"Buffered", false, false},
                                         FileMode{"UnbufferedInMemory", true, true},
                                         FileMode{"BufferedInMemory", false, true}),
                         testing_support::CaseName());

TEST(FileTest, ThreadsShareAHandleForPositionedReads) {
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"shared");
    std::vector<std::uint8_t> content(1 << 16);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = PatternByte(i, 0);
    WriteWholeFile(path, content);
    File file;
    ASSERT_TRUE(file.Open(path, FileAccess::Read, FileCreation::OpenExisting, true));
    std::vector<std::thread> readers;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            std::uint8_t chunk[777];
            // Each thread starts 13 bytes after the one before, so the threads read overlapping
            // ranges at different alignments. The condition keeps every chunk inside the file, so
            // a short read counts as a mismatch.
            for (std::size_t offset = 13 * t; offset + sizeof chunk < content.size();
                 offset += 1000) {
                // Each read carries its own offset, so the threads need no lock around a shared
                // file position.
                if (!file.ReadExactAt(chunk, sizeof chunk, offset) ||
                    !std::equal(chunk, chunk + sizeof chunk, content.begin() + offset)) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(file.LastError(), 0);
}

TEST(FileTest, FallsBackToBufferedWhereODirectIsRefused) {
    std::error_code error;
    if (!std::filesystem::is_directory("/dev/shm", error)) GTEST_SKIP() << "no /dev/shm";
    // The process id keeps test runs that overlap from using the same file.
    const std::wstring path = L"/dev/shm/tarnel-fallback-" + std::to_wstring(::getpid());
    File file;
    ASSERT_TRUE(file.Open(path, FileAccess::ReadWrite, FileCreation::CreateAlways, true));
    // A refusal does not fail Open; it shows only in IsUnbuffered.
    const bool refused = !file.IsUnbuffered();
    const char text[] = "buffered";
    // Neither the offset of 3 nor the size of 9 is a multiple of a sector, so the file must accept
    // any alignment. It ends up 12 bytes long.
    EXPECT_TRUE(file.WriteExactAt(text, sizeof text, 3));
    char back[sizeof text] = {};
    EXPECT_TRUE(file.ReadExactAt(back, sizeof back, 3));
    EXPECT_STREQ(back, text);
    EXPECT_EQ(file.Size(), 3 + sizeof text);
    file.Close();
    DeleteFile(path);
    // Comes after the checks and the deletion, so a kernel that accepts O_DIRECT still runs them,
    // but the test is marked as not having seen the fallback.
    if (!refused) GTEST_SKIP() << "this kernel's tmpfs accepts O_DIRECT";
}

// Bytes of disk space the file holds.
std::uint64_t AllocatedBytes(const std::wstring& path) {
    struct stat info {};
    EXPECT_EQ(::stat(WideToUtf8(path).c_str(), &info), 0);
    // st_blocks counts units of 512 bytes, whatever block size the file system uses.
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

// The space is reserved while the length grows only with the bytes written, so that a crash
// leaves no unwritten zeros inside the file; cutting the file gives the reservation back.
TEST(FileTest, PreallocateReservesSpaceWithoutLengthening) {
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"pre");
    constexpr std::uint64_t kReserved = 1 << 20;
    for (const bool unbuffered : {false, true}) {
        SCOPED_TRACE(unbuffered ? "unbuffered" : "buffered");
        // Puts the file back to 10 bytes, so the second pass does not inherit the first one's
        // length or reservation.
        WriteWholeFile(path, std::vector<std::uint8_t>(10, 0x55));
        File file;
        ASSERT_TRUE(file.Open(path, FileAccess::ReadWrite, FileCreation::OpenExisting, unbuffered));
        ASSERT_TRUE(file.Preallocate(kReserved));
        EXPECT_EQ(file.Size(), 10u);
        EXPECT_GE(AllocatedBytes(path), kReserved);
        EXPECT_TRUE(file.Preallocate(5));  // already held
        AlignedBuffer block(kSectorAlignment);
        std::fill_n(block.data(), block.size(), std::uint8_t{0x66});
        // Writes the fifth sector and leaves a gap after byte 10, so the length becomes five
        // sectors although far more is reserved.
        ASSERT_TRUE(file.WriteExactAt(block.data(), block.size(), 4 * kSectorAlignment));
        EXPECT_EQ(file.Size(), 5 * kSectorAlignment);
        // The length is already this, yet the call must still free the blocks reserved beyond the
        // end.
        ASSERT_TRUE(file.SetLength(5 * kSectorAlignment));
        EXPECT_LT(AllocatedBytes(path), kReserved);
        file.Close();
        // Ten old bytes, then zeros up to the fifth sector, which holds the new data.
        std::vector<std::uint8_t> expected(5 * kSectorAlignment, 0);
        std::fill_n(expected.begin(), 10, std::uint8_t{0x55});
        std::fill(expected.end() - kSectorAlignment, expected.end(), std::uint8_t{0x66});
        EXPECT_EQ(ReadWholeFile(path), expected);
    }
}

TEST(FileTest, PreallocationThatFailsLeavesTheFileAsItWas) {
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"pre");
    WriteWholeFile(path, std::vector<std::uint8_t>(10, 0x55));
    // Taken before the attempt, so that a reservation made in part and not given back would show.
    const std::uint64_t allocated = AllocatedBytes(path);
    File file;
    ASSERT_TRUE(file.Open(path, FileAccess::ReadWrite, FileCreation::OpenExisting));
    // More than any disk here holds (and past some file systems' largest file).
    EXPECT_FALSE(file.Preallocate(std::uint64_t{1} << 60));
    // The exact code is left open because the cause depends on the file system: no space, or too
    // large a file.
    EXPECT_NE(file.LastError(), 0);
    EXPECT_EQ(file.Size(), 10u);
    EXPECT_EQ(AllocatedBytes(path), allocated);
    File closed;
    EXPECT_FALSE(closed.Preallocate(100));
    EXPECT_EQ(closed.LastError(), EBADF);
}

TEST(FileTest, OpenModes) {
    testing_support::TempDir dir;
    // The accented letter takes the name through the conversion from wide characters to UTF-8.
    const std::wstring path = dir.File(L"modes \u00E9");
    File file;
    EXPECT_TRUE(file.Open(path, FileAccess::ReadWrite, FileCreation::OpenAlways));
    EXPECT_TRUE(file.WriteExactAt("abc", 3, 0));
    // Opening again on the same object replaces the file it held. OpenAlways keeps the contents,
    // so the 3 bytes are still there, whereas CreateAlways below empties the file.
    EXPECT_TRUE(file.Open(path, FileAccess::Read, FileCreation::OpenAlways));
    EXPECT_EQ(file.Size(), 3u);
    EXPECT_TRUE(file.Open(path, FileAccess::ReadWrite, FileCreation::CreateAlways));
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_TRUE(FileExists(path));

    File moved(std::move(file));
    // Ownership of the open file passes to the new object, so just one of the two will close it.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
}

TEST(FileTest, FailuresReportTheirCause) {
    testing_support::TempDir dir;
    const std::wstring existing = dir.File(L"existing");
    WriteWholeFile(existing, {1, 2, 3});
    struct OpenCase {
        const char* name;
        std::wstring path;
        FileAccess access;
        FileCreation creation;
        int error;
    };
    // The system lets a folder be opened for reading, so File has to detect that case itself. In
    // the path with a null, the part before it names a real file, and cutting the path there would
    // open the wrong one instead of failing.
    const OpenCase cases[] = {
        {"missing", dir.File(L"missing"), FileAccess::Read, FileCreation::OpenExisting, ENOENT},
        {"missing_folder", dir.File(L"no/such"), FileAccess::ReadWrite, FileCreation::OpenAlways,
         ENOENT},
        {"folder", dir.File(L""), FileAccess::Read, FileCreation::OpenExisting, EISDIR},
        {"nul_in_path", existing + std::wstring(1, L'\0') + L"x", FileAccess::Read,
         FileCreation::OpenExisting, EINVAL},
    };
    for (const OpenCase& c : cases) {
        // Both modes must give the same code, so a retry without O_DIRECT may not hide the real
        // cause.
        for (const bool unbuffered : {false, true}) {
            File file;
            EXPECT_FALSE(file.Open(c.path, c.access, c.creation, unbuffered)) << c.name;
            EXPECT_EQ(file.LastError(), c.error) << c.name;
            EXPECT_FALSE(file.IsOpen()) << c.name;
        }
    }

    File file;
    char byte = 0;
    EXPECT_EQ(file.ReadAt(&byte, 1, 0), -1);
    EXPECT_EQ(file.LastError(), EBADF);
    EXPECT_FALSE(file.Size().has_value());

    ASSERT_TRUE(file.Open(existing, FileAccess::Read, FileCreation::OpenExisting, true));
    // The file is open but for reading only, and the system reports that with EBADF as well.
    EXPECT_EQ(file.WriteAt(&byte, 1, 1), -1);
    EXPECT_EQ(file.LastError(), EBADF);
    EXPECT_FALSE(file.SetLength(0));
    // The largest 64-bit offset does not fit the signed offsets the system uses, so it must be
    // refused and not wrap to a negative one.
    EXPECT_EQ(file.ReadAt(&byte, 1, ~std::uint64_t{0}), -1);
    EXPECT_EQ(file.LastError(), EFBIG);
    EXPECT_EQ(file.ReadAt(&byte, 1, 2), 1);
    // A successful call clears the error left by the one before.
    EXPECT_EQ(file.LastError(), 0);
    EXPECT_EQ(byte, 3);
}

TEST(FileTest, FolderAndPathQueries) {
    testing_support::TempDir dir;
    const std::wstring folder = dir.File(L"sub");
    EXPECT_FALSE(IsFolder(folder));
    EXPECT_TRUE(CreateFolder(folder));
    // Creating a folder that is already there counts as success, unlike the case below where a
    // file has the name.
    EXPECT_TRUE(CreateFolder(folder));
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_FALSE(FileExists(folder));

    const std::wstring file = folder + L"/f";
    WriteWholeFile(file, {1});
    EXPECT_FALSE(CreateFolder(file));
    EXPECT_EQ(errno, EEXIST);
    // Only the last folder of a path is created, so a missing parent makes the call fail.
    EXPECT_FALSE(CreateFolder(dir.File(L"a/b")));
    EXPECT_TRUE(RenameFile(file, folder + L"/g"));
    EXPECT_FALSE(FileExists(file));
    EXPECT_TRUE(DeleteFile(folder + L"/g"));
    EXPECT_FALSE(DeleteFile(folder + L"/g"));
    // errno is read straight after the call, since later library calls may overwrite it.
    EXPECT_EQ(errno, ENOENT);
}

class IndexStreamTest : public testing::Test {
  protected:
    // Gives each file a single distinct byte, which later tells whose contents ended up under
    // which name.
    std::wstring Put(const std::wstring& name, std::uint8_t content) {
        const std::wstring path = dir_.File(name);
        WriteWholeFile(path, {content});
        return path;
    }
    testing_support::TempDir dir_;
};

TEST_F(IndexStreamTest, SiblingIsNamedLiterally) {
    // The colon is an ordinary character in a Linux file name, so the index is a separate file
    // next to the data.
    EXPECT_EQ(IndexStreamPath(L"/data/run 1.seq"), L"/data/run 1.seq:index");
}

TEST_F(IndexStreamTest, DeleteTakesTheSiblingAlongWhenThereIsOne) {
    const std::wstring withIndex = Put(L"a.seq", 1);
    Put(L"a.seq:index", 2);
    const std::wstring alone = Put(L"b.seq", 3);
    EXPECT_TRUE(DeleteWithIndexStream(withIndex));
    // A missing index is no error; the result follows the main file, as the second delete of the
    // same path shows.
    EXPECT_TRUE(DeleteWithIndexStream(alone));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
    EXPECT_FALSE(DeleteWithIndexStream(alone));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(IndexStreamTest, RenameMovesBothAndDropsAStaleTargetIndex) {
    const std::wstring from = Put(L"a.seq", 1);
    Put(L"a.seq:index", 2);
    const std::wstring to = dir_.File(L"b.seq");
    ASSERT_TRUE(RenameWithIndexStream(from, to));
    EXPECT_EQ(ReadWholeFile(to), std::vector<std::uint8_t>{1});
    EXPECT_EQ(ReadWholeFile(IndexStreamPath(to)), std::vector<std::uint8_t>{2});
    EXPECT_FALSE(FileExists(from));
    EXPECT_FALSE(FileExists(IndexStreamPath(from)));

    // The target still has an index from the first rename and this source has none. The old index
    // must go, or it would sit beside data it does not describe.
    const std::wstring plain = Put(L"c.seq", 3);
    ASSERT_TRUE(RenameWithIndexStream(plain, to));
    EXPECT_EQ(ReadWholeFile(to), std::vector<std::uint8_t>{3});
    EXPECT_FALSE(FileExists(IndexStreamPath(to)));

    // A missing source fails with the cause of the main file's rename.
    EXPECT_FALSE(RenameWithIndexStream(dir_.File(L"missing"), to));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace platform
