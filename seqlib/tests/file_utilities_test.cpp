/*
 * Tests the file helpers against real files in temporary folders. One group creates the folders
 * that lead to a path and compares the resulting tree, including the path length limit. The other
 * reads and patches a scale and rate pair at a fixed place in a video file and compares values or
 * whole file contents. The folder or file is set up first, then the helper runs, then the disk is
 * inspected.
 */
#include "seqlib/FileUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Every folder and file under `root`, relative to it, sorted.
std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // The trailing slash tells a folder from a file of the same name, so a file.seq created as
        // a folder would show up.
        entries.push_back(fs::relative(entry.path(), root).string() +
                          (entry.is_directory() ? "/" : ""));
    }
    // Directory iteration has no specified order, so the entries are sorted before they are
    // compared with a list.
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(CreatePathDirectories, CreatesEveryFolderButNotTheFile) {
    struct Case {
        std::wstring relative;
        std::vector<std::string> tree;
    };
    for (const Case& c : {
             Case{L"a/b/file.seq", {"a/", "a/b/"}},
             Case{L"a/b/", {"a/", "a/b/"}},
             Case{L"file.seq", {}},
             Case{L"x\\y\\file.seq", {}},  // "\" is an ordinary character here
             // No folder is made at a separator after ":" (a drive root elsewhere), so the
             // folders below it cannot be made either.
             Case{L"c:/d/file", {}},
         }) {
        // A new folder for each row keeps the tree free of entries from the row before.
        testing_support::TempDir dir;
        CreatePathDirectories(dir.File(c.relative));
        EXPECT_EQ(Tree(dir.Path()), c.tree) << platform::WideToUtf8(c.relative);
    }
}

TEST(CreatePathDirectories, APathOverTheLimitCreatesNothing) {
    testing_support::TempDir dir;
    const std::wstring base = dir.File(L"");
    for (std::size_t total : {kMaxPathLength, kMaxPathLength + 1}) {
        // The length is part of the folder name, so the second pass cannot find the folder made by
        // the first.
        const std::wstring folder = L"n" + std::to_wstring(total) + L"/";
        // The padding goes into the file name, which is never created, so the file system's own
        // limit on a name does not come into play.
        const std::wstring path =
            base + folder + std::wstring(total - base.size() - folder.size(), L'f');
        ASSERT_EQ(path.size(), total);
        CreatePathDirectories(path);
        EXPECT_EQ(fs::exists(dir.Path() / platform::WideToUtf8(folder)), total <= kMaxPathLength);
    }
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> FileWithPair(std::int32_t scale, std::int32_t rate) {
    // The filler differs from the pair's bytes, so a read or write at a wrong offset changes the
    // result.
    std::vector<std::uint8_t> bytes(200, 0xEE);
    std::memcpy(&bytes[128], &scale, 4);
    std::memcpy(&bytes[132], &rate, 4);
    return bytes;
}

TEST(RateRatio, ReadsThePairAtByte128) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        double ratio;
    };
    const std::vector<std::uint8_t> onlyScale(132, 0);  // rate missing: 0
    std::vector<std::uint8_t> onlyRate(136, 0);         // scale present: read as it is
    std::vector<std::uint8_t> tooShort(100, 0);         // neither: scale 1, rate 0
    // The ratio is rate over scale: 29970000 / 1000000 = 29.97. A scale of 0 must give 0.0 and not
    // an infinite value.
    for (const Case& c :
         {Case{FileWithPair(1000000, 29970000), 29.97},
          Case{FileWithPair(1001, 30000), 30000.0 / 1001}, Case{FileWithPair(0, 25), 0.0},
          Case{onlyScale, 0.0}, Case{tooShort, 0.0}}) {
        testing_support::TempDir dir;
        WriteBytes(dir.Path() / "v.avi", c.bytes);
        EXPECT_DOUBLE_EQ(ReadRateRatio(dir.File(L"v.avi")), c.ratio);
    }
    testing_support::TempDir dir;
    // A missing file gives the same 0.0 as a missing rate, so a caller cannot tell the two apart.
    EXPECT_EQ(ReadRateRatio(dir.File(L"missing.avi")), 0.0);
}

TEST(RateRatio, WriteStoresScaleAndRoundedRate) {
    testing_support::TempDir dir;
    const fs::path file = dir.Path() / "v.avi";
    WriteBytes(file, std::vector<std::uint8_t>(200, 0xEE));
    WriteRateRatio(dir.File(L"v.avi"), 29.97);
    // 29.97 is stored as 29970000 over 1000000. Comparing the whole file also proves that the
    // write happens in place: the length stays 200 and the bytes around the pair keep their
    // filler.
    std::vector<std::uint8_t> expected = FileWithPair(1000000, 29970000);
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, expected);
    EXPECT_DOUBLE_EQ(ReadRateRatio(dir.File(L"v.avi")), 29.97);

    WriteRateRatio(dir.File(L"missing.avi"), 25.0);
    // Writing to a missing file must not create it.
    EXPECT_FALSE(fs::exists(dir.Path() / "missing.avi"));
}

}  // namespace
