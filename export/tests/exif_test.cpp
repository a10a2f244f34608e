/*
 * Checks the APP1 payload that CExif builds, byte by byte. A test sets tags on a CExif, lets Build
 * turn them into a byte vector and reads directory entries back with EntryAt. Positions in the
 * tests count from the start of the payload, whereas offsets stored in the entries count from the
 * TIFF header, which comes after the six identifier bytes; hence the + 6. Build gives an empty
 * vector when the payload is refused, so the size is asserted before entries are read.
 */
#include "export/Exif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/Endian.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::LoadLE;

// BuildApp1 hands over a new[] array, which `owned` frees once its bytes have been copied into the
// returned vector.
std::vector<std::uint8_t> Build(const CExif& exif) {
    std::uint8_t* payload = nullptr;
    std::uint16_t length = 0;
    if (!exif.BuildApp1(payload, length)) return {};
    std::unique_ptr<std::uint8_t[]> owned(payload);
    return {payload, payload + length};
}

// One 12-byte directory entry. `value` holds the data itself when that takes four bytes or fewer,
// otherwise the data's offset from the TIFF header.
struct Entry {
    std::uint16_t id;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;
};

Entry EntryAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return {LoadLE<std::uint16_t>(&bytes[offset]), LoadLE<std::uint16_t>(&bytes[offset + 2]),
            LoadLE<std::uint32_t>(&bytes[offset + 4]), LoadLE<std::uint32_t>(&bytes[offset + 8])};
}

TEST(ExifTest, OneAsciiTagGivesTheDocumentedBytes) {
    CExif exif;
    ASSERT_TRUE(exif.SetTag(305, 2, 10, "Tarnel 1\0\0"));
    const std::vector<std::uint8_t> bytes = Build(exif);
    // 6 identifier bytes + 8 of TIFF header + 2 of entry count + 12 of entry + 4 of next-directory
    // offset + 10 of text, which is too long for the entry's own four.
    ASSERT_EQ(bytes.size(), 42u);
    EXPECT_EQ(std::memcmp(bytes.data(), "Exif\0\0II", 8), 0);
    EXPECT_EQ(LoadLE<std::uint16_t>(&bytes[8]), 42);
    EXPECT_EQ(LoadLE<std::uint32_t>(&bytes[10]), 8u);
    EXPECT_EQ(LoadLE<std::uint16_t>(&bytes[14]), 1);
    const Entry entry = EntryAt(bytes, 16);
    EXPECT_EQ(entry.id, 305);
    EXPECT_EQ(entry.type, 2);
    EXPECT_EQ(entry.count, 10u);
    EXPECT_EQ(entry.value, 26u);                       // relative to the TIFF header
    EXPECT_EQ(LoadLE<std::uint32_t>(&bytes[28]), 0u);  // no next IFD
    // The stored 26 plus the 6 identifier bytes gives position 32.
    EXPECT_EQ(std::memcmp(&bytes[32], "Tarnel 1", 8), 0);
}

TEST(ExifTest, ShortValuesSitInTheLowBytesAndReplacingKeepsThePosition) {
    CExif exif;
    const std::uint16_t first = 1;
    const std::uint16_t second = 0x0306;
    const std::uint32_t width = 640;
    ASSERT_TRUE(exif.SetTag(274, 3, 1, &first));
    ASSERT_TRUE(exif.SetTag(256, 4, 1, &width));
    // Setting 274 again overwrites it in place: the count stays at 2 and 274 still comes before
    // 256.
    ASSERT_TRUE(exif.SetTag(274, 3, 1, &second));
    const std::vector<std::uint8_t> bytes = Build(exif);
    ASSERT_EQ(bytes.size(), 20u + 24u);
    EXPECT_EQ(LoadLE<std::uint16_t>(&bytes[14]), 2);
    const Entry orientation = EntryAt(bytes, 16);
    EXPECT_EQ(orientation.id, 274);
    EXPECT_EQ(orientation.value, 0x0306u);  // upper half of the word is zero
    EXPECT_EQ(EntryAt(bytes, 28).id, 256);
}

TEST(ExifTest, SubDirectoriesFollowIfd0WithTheirOwnData) {
    CExif exif;
    const std::uint32_t exposure[2] = {1, 250};  // RATIONAL: data outside the entry
    const std::uint32_t latitude[6] = {48, 1, 51, 1, 24, 1};
    ASSERT_TRUE(exif.SetTag(33434, 5, 1, exposure));
    ASSERT_TRUE(exif.SetTag(2, 5, 3, latitude));
    ASSERT_TRUE(exif.SetTag(33432, 2, 6, "Owner"));
    const std::vector<std::uint8_t> bytes = Build(exif);
    // IFD0: copyright + two pointers (m = 3), its 6 data bytes; EXIF IFD: one entry with 8
    // data bytes; GPS IFD: one entry with 24.
    const std::size_t ifd0End = 20 + 12 * 3 + 6;
    // A directory with n entries takes 2 + 12 n + 4 bytes before its data. IFD0 ends at 62 and the
    // EXIF directory at 62 + 26 = 88, so the pointers checked below hold 56 and 82.
    const std::size_t exifEnd = ifd0End + 6 + 12 + 8;
    ASSERT_EQ(bytes.size(), exifEnd + 6 + 12 + 24);
    EXPECT_EQ(LoadLE<std::uint16_t>(&bytes[14]), 3);
    EXPECT_EQ(EntryAt(bytes, 16).id, 33432);
    const Entry exifPointer = EntryAt(bytes, 28);
    const Entry gpsPointer = EntryAt(bytes, 40);
    EXPECT_EQ(exifPointer.id, 34665);
    EXPECT_EQ(exifPointer.type, 4);
    EXPECT_EQ(exifPointer.value + 6, ifd0End);
    EXPECT_EQ(gpsPointer.id, 34853);
    EXPECT_EQ(gpsPointer.value + 6, exifEnd);

    const Entry exposureEntry = EntryAt(bytes, ifd0End + 2);
    EXPECT_EQ(exposureEntry.id, 33434);
    // The data follows the directory's 18 bytes: position 62 + 18 = 80, stored as 74. The
    // denominator 250 is four bytes further on.
    EXPECT_EQ(exposureEntry.value + 6, ifd0End + 18);
    EXPECT_EQ(LoadLE<std::uint32_t>(&bytes[ifd0End + 18 + 4]), 250u);
    const Entry latitudeEntry = EntryAt(bytes, exifEnd + 2);
    EXPECT_EQ(latitudeEntry.id, 2);
    EXPECT_EQ(latitudeEntry.count, 3u);
    // Byte 16 of the data starts the fifth number, the 24 of the third rational.
    EXPECT_EQ(LoadLE<std::uint32_t>(&bytes[latitudeEntry.value + 6 + 16]), 24u);
}

TEST(ExifTest, GpsOnlyHasJustThePointerInIfd0) {
    CExif exif;
    const std::uint8_t version[4] = {2, 2, 0, 0};
    ASSERT_TRUE(exif.SetTag(0, 1, 4, version));
    const std::vector<std::uint8_t> bytes = Build(exif);
    ASSERT_EQ(bytes.size(), 20u + 12u + 6u + 12u);
    EXPECT_EQ(LoadLE<std::uint16_t>(&bytes[14]), 1);
    EXPECT_EQ(EntryAt(bytes, 16).id, 34853);
    // The GPS directory starts at 32, so its first entry is at 34. Four one-byte values fit the
    // entry, and 2, 2, 0, 0 read as a little-endian word give 0x0202.
    EXPECT_EQ(EntryAt(bytes, 34).value, 0x0202u);
}

TEST(ExifTest, RoutingRefusesUnknownIdsWithADebugLine) {
    testing_support::DebugCapture capture;
    CExif exif;
    const std::uint32_t value = 1;
    EXPECT_FALSE(exif.SetTag(31, 4, 1, &value));
    EXPECT_FALSE(exif.SetTag(34665, 4, 1, &value));  // pointers are the builder's own
    EXPECT_FALSE(exif.RemoveTag(31));
    EXPECT_TRUE(exif.RemoveTag(305));  // routable, even when not set
    const std::wstring log = capture.Joined();
    EXPECT_NE(log.find(L": Could not add tagID: 31"), std::wstring::npos);
    EXPECT_NE(log.find(L": Could not remove tagID: 31"), std::wstring::npos);

    std::uint8_t* payload = nullptr;
    std::uint16_t length = 7;
    EXPECT_FALSE(exif.BuildApp1(payload, length));  // nothing set
    EXPECT_EQ(payload, nullptr);
}

TEST(ExifTest, RemovedTagsLeaveTheirDirectory) {
    CExif exif;
    const std::uint32_t iso = 200;
    ASSERT_TRUE(exif.SetTag(34855, 3, 1, &iso));
    ASSERT_TRUE(exif.SetTag(305, 2, 2, "x"));
    // This was the one tag in the EXIF directory, so the directory and its pointer in IFD0 go with
    // it.
    ASSERT_TRUE(exif.RemoveTag(34855));
    const std::vector<std::uint8_t> bytes = Build(exif);
    ASSERT_EQ(bytes.size(), 20u + 12u);  // no EXIF pointer any more; "x\0" fits the entry
    EXPECT_EQ(EntryAt(bytes, 16).value, 'x');
}

TEST(ExifTest, UnknownTypesCountOneByteAndOversizedPayloadsAreRefused) {
    testing_support::DebugCapture capture;
    CExif exif;
    // An unknown type is logged yet accepted. At one byte a value the data takes 3 bytes and stays
    // inside the entry.
    ASSERT_TRUE(exif.SetTag(270, 12, 3, "abc"));
    EXPECT_NE(capture.Joined().find(L": Unknown tagType=12"), std::wstring::npos);
    EXPECT_EQ(Build(exif).size(), 20u + 12u);

    const std::vector<std::uint8_t> large(40000, 'a');
    // Replaces the three bytes set above. Either text fits 65535 bytes alone, so the limit is met
    // when BuildApp1 puts both together.
    ASSERT_TRUE(exif.SetTag(270, 2, 40000, large.data()));
    ASSERT_TRUE(exif.SetTag(33432, 2, 40000, large.data()));
    std::uint8_t* payload = nullptr;
    std::uint16_t length = 0;
    EXPECT_FALSE(exif.BuildApp1(payload, length));  // 80 KB cannot fit a u16 length
    // Type 5 takes 8 bytes a value, so this asks for 80000 bytes and SetTag itself refuses.
    // `large` holds 40000, so the size has to be judged before data is copied.
    EXPECT_FALSE(exif.SetTag(305, 5, 10000, large.data()));
}

}  // namespace
