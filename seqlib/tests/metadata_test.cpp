/*
 * Checks how metadata items are stored, looked up, copied and turned into text, from lists down to
 * single GPS records. The lookup tests share a fixture whose five-item image is built afresh for
 * each test, with a one-byte value in each item to tell it apart. The GPS tests build raw bytes
 * with GpsRecord, shorten some with Resized and wrap them with GpsItem. From there the bytes go
 * through GpsText to the formatter or straight into FillFrom, so both are held to the same record
 * layouts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "seqlib/Image.h"

namespace {

YMetadata Item(std::int32_t type, std::uint8_t value) {
    YMetadata item;
    item.SetType(type);
    item.SetData(&value, 1);
    return item;
}

class MetadataLookup : public testing::Test {
  protected:
    void SetUp() override {
        // Types in order: 36, 43, 36, -2, 36 (values 0..4).
        const std::int32_t types[] = {36, 43, 36, -2, 36};
        // The value equals the item's position, so a lookup result shows by its first byte which
        // of the three type-36 items it is.
        for (std::uint8_t i = 0; i < 5; ++i)
            image.AddMetadata(Item(types[i], i));
    }
    CQuorinImage image;
};

TEST_F(MetadataLookup, PositionsOutsideTheListGiveNull) {
    EXPECT_EQ(image.GetMetadataCount(), 5);
    // -1 and 5 sit just outside the two ends of the valid range 0..4.
    for (int index : {-1, 5, 100})
        EXPECT_EQ(image.GetMetadata(index), nullptr) << index;
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(image.GetMetadata(index)->Data()[0], index);
}

TEST_F(MetadataLookup, FindWalksOccurrencesOfOneType) {
    struct Case {
        std::int32_t type;
        int occurrence;
        int expectedValue;  // -1: null
    };
    // Occurrences count from 0 within one type: {36, 1} skips the items of types 36 and 43 and
    // lands on position 2. One past the last match, an absent type and a negative occurrence give
    // null, while the negative type -2 is found like the others.
    for (const Case& c : {Case{36, 0, 0}, Case{36, 1, 2}, Case{36, 2, 4}, Case{36, 3, -1},
                          Case{43, 0, 1}, Case{-2, 0, 3}, Case{7, 0, -1}, Case{36, -1, -1}}) {
        const YMetadata* item = image.FindMetadata(c.type, c.occurrence);
        if (c.expectedValue < 0) {
            EXPECT_EQ(item, nullptr) << c.type << " #" << c.occurrence;
        } else {
            // This must be an ASSERT, because the next line dereferences the pointer.
            ASSERT_NE(item, nullptr) << c.type << " #" << c.occurrence;
            EXPECT_EQ(item->Data()[0], c.expectedValue);
        }
    }
    EXPECT_EQ(image.GetMetadataCountOfType(36), 3);
    EXPECT_EQ(image.GetMetadataCountOfType(7), 0);
    image.ClearMetadata();
    EXPECT_EQ(image.GetMetadataCount(), 0);
}

TEST(MetadataList, CopiesAreDeepAndSelfAssignmentKeepsTheList) {
    MetadataList list;
    YMetadata item = Item(34, 9);
    // Only the first item gets text, so the copy is checked both with a text and with a null one.
    item.SetText(L"text");
    list.Append(item);
    list.Append(Item(35, 10));
    MetadataList copy(list);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_NE(copy.At(0), list.At(0));
    EXPECT_STREQ(copy.At(0)->Text(), L"text");
    EXPECT_EQ(copy.At(1)->Text(), nullptr);
    // The source is changed after the copy was made; a copy sharing its bytes would now report
    // length 2.
    list.At(1)->SetData("\x05\x06", 2);
    EXPECT_EQ(copy.At(1)->Length(), 1);
    // An Assign that cleared its target before reading the source would lose both items here.
    EXPECT_TRUE(list.Assign(list));
    EXPECT_EQ(list.Count(), 2);
    copy.Assign(MetadataList{});
    EXPECT_EQ(copy.Count(), 0);
}

TEST(Metadata, NewItemCopyFromAndSetText) {
    YMetadata item;
    EXPECT_EQ(item.Type(), 0);
    EXPECT_EQ(item.Length(), 0);
    EXPECT_EQ(item.Data(), nullptr);
    EXPECT_EQ(item.Text(), nullptr);
    item.SetText(nullptr);
    EXPECT_EQ(item.Text(), nullptr);
    item.SetText(L"a");
    item.SetText(nullptr);  // ignored
    EXPECT_STREQ(item.Text(), L"a");

    // `item` still holds the text "a" from above, so CopyFrom has to drop it and not merely skip a
    // null source text.
    YMetadata source = Item(44, 3);
    item.CopyFrom(source);  // the source has no text: the copy has none either
    EXPECT_EQ(item.Type(), 44);
    EXPECT_EQ(item.Length(), 1);
    EXPECT_EQ(item.Text(), nullptr);
}

// Builds a type-36 record field by field.
std::vector<std::uint8_t> GpsRecord(int version, double latitude, double longitude,
                                    std::int32_t seconds, std::uint16_t ms = 0,
                                    std::uint16_t us = 0) {
    std::vector<std::uint8_t> bytes;
    // Appends the value's bytes in the machine's own order. Fields go in one at a time, so no
    // padding gets between them as it could in a struct.
    const auto put = [&bytes](const auto& value) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
    };
    // Version 0 has no version field, which makes its record 44 bytes; version 1 has 46, version 2
    // has 48, version 3 has 50 and version 4 has 66.
    if (version > 0) put(static_cast<std::int16_t>(version));
    for (double value : {latitude, longitude, 123.456, 7.5, 270.0})
        put(value);
    put(seconds);
    // Each version only adds fields at the end, so `ms` and `us` are silently dropped when the
    // version is too low to hold them.
    if (version >= 2) put(ms);
    if (version >= 3) put(us);
    if (version >= 4) {
        put(1.25);
        put(-2.5);
    }
    return bytes;
}

YMetadata GpsItem(const std::vector<std::uint8_t>& bytes) {
    YMetadata item;
    item.SetType(YMetadataTessalGPSExtended::kType);
    item.SetData(bytes.data(), bytes.size());
    return item;
}

std::wstring GpsText(const std::vector<std::uint8_t>& bytes) {
    YMetadata item = GpsItem(bytes);
    YMetadataTessalGPSExtended::FormatText(item);
    // The text belongs to the local item, so it is copied into the returned string before the item
    // goes away. "(none)" stands for a null text, from which a wstring must not be built.
    return item.Text() ? item.Text() : L"(none)";
}

// Takes the bytes by value, so the caller's record is unchanged; a larger size would pad with
// zeros.
std::vector<std::uint8_t> Resized(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// TZ=UTC: 1000000000 s is Sun Sep  9 01:46:40 2001.
TEST(GpsText, TextOfEachVersion) {
    const std::wstring tail = L" Altitude:123.46 Speed:7.50 Bearing:270.00";
    const std::wstring date = L"Sun Sep  9 01:46:40";
    struct Case {
        std::vector<std::uint8_t> record;
        std::wstring text;
    };
    // The sign picks the letter and the rest is split by 60: 73.57 is 73 degrees, 0.57 * 60 = 34.2
    // gives 34 minutes, and 0.2 * 60 gives 12.000 seconds. Microseconds are shown as a signed
    // 16-bit number three characters wide, so 65535 becomes -1 and prints as "-01". Pitch and roll
    // come before the date in the text, although they follow the time in the record.
    const Case cases[] = {
        {GpsRecord(0, -45.5, 73.57, 1000000000),
         L"45\u00b030'0.000\"S 73\u00b034'12.000\"E" + tail + L" " + date},
        {GpsRecord(1, 45.5, -73.57, 1000000000),
         L"45\u00b030'0.000\"N 73\u00b034'12.000\"W" + tail + L" " + date},
        {GpsRecord(2, 0.0, 0.0, 1000000000, 7),
         L"0\u00b00'0.000\"N 0\u00b00'0.000\"E" + tail + L" " + date + L".007"},
        {GpsRecord(3, 0.0, 0.0, 1000000000, 7, 65535),
         L"0\u00b00'0.000\"N 0\u00b00'0.000\"E" + tail + L" " + date + L".007.-01"},
        {GpsRecord(4, 0.0, 0.0, 1000000000, 999, 1), L"0\u00b00'0.000\"N 0\u00b00'0.000\"E" + tail +
                                                         L" Pitch:1.25 Roll:-2.50 " + date +
                                                         L".999.001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GpsText(c.record), c.text);
}

TEST(GpsText, UnknownVersionsAndShortRecordsAreNotRead) {
    std::vector<std::uint8_t> version5 = GpsRecord(4, 1.0, 1.0, 0);
    // The low byte of the version comes first, so this changes 4 to 5 and leaves the length at a
    // valid 66.
    version5[0] = 5;
    std::vector<std::uint8_t> negative = GpsRecord(4, 1.0, 1.0, 0);
    // Both bytes 0xFF make the 16-bit version -1.
    negative[0] = negative[1] = 0xFF;
    // The version 4 record cut to 50 bytes has lost just pitch and roll. It would be long enough
    // for version 3, so the length must be judged by the version it states.
    const std::vector<std::uint8_t> records[] = {
        version5,
        negative,
        Resized(GpsRecord(4, 1.0, 1.0, 0), 50),  // version 4 needs 66 bytes
        Resized(GpsRecord(3, 1.0, 1.0, 0), 49),  // version 3 needs 50
        Resized(GpsRecord(2, 1.0, 1.0, 0), 47),  // version 2 needs 48
        Resized(GpsRecord(1, 1.0, 1.0, 0), 45),  // version 1 needs 46
        Resized(GpsRecord(0, 1.0, 1.0, 0), 43),  // read as version field 0x0000: needs 46
        Resized(GpsRecord(0, 1.0, 1.0, 0), 1),
        {},
    };
    for (const auto& record : records) {
        EXPECT_EQ(GpsText(record), L"Unknown GPS data version") << record.size();
        EXPECT_FALSE(seqlib::ParseGpsExtendedRecord(record).has_value());
    }
}

TEST(GpsText, HugeValuesStayInsideTheTextBuffer) {
    const std::wstring text = GpsText(GpsRecord(4, 1e308, -1e308, 0));
    // 1e308 has 309 digits before the decimal point, so the two angles alone exceed the limit and
    // the text is cut at 511 characters.
    EXPECT_EQ(text.size(), 511u);
    EXPECT_EQ(text.substr(0, 3), L"100");
}

TEST(GpsExtended, FillFromParsesTheRecordOfEachVersion) {
    YMetadataTessalGPSExtended gps;
    ASSERT_TRUE(gps.FillFrom(GpsItem(GpsRecord(4, -12.5, 33.25, 1234, 56, 78))));
    EXPECT_EQ(gps.Type(), 36);
    EXPECT_EQ(gps.Length(), 66);
    EXPECT_EQ(gps.version, 4);
    EXPECT_EQ(gps.latitude, -12.5);
    EXPECT_EQ(gps.longitude, 33.25);
    EXPECT_EQ(gps.altitude, 123.456);
    EXPECT_EQ(gps.speed, 7.5);
    EXPECT_EQ(gps.bearing, 270.0);
    EXPECT_EQ(gps.pitch, 1.25);
    EXPECT_EQ(gps.roll, -2.5);
    EXPECT_EQ(gps.seconds, 1234);
    EXPECT_EQ(gps.milliseconds, 56);
    EXPECT_EQ(gps.microseconds, 78);
    // 255 is eight flags set; the version 0 record below sets only the low six, 63.
    EXPECT_EQ(gps.validFields, 255u);

    // The same object is filled again, so the milliseconds and pitch left from version 4 must
    // return to 0.
    ASSERT_TRUE(gps.FillFrom(GpsItem(GpsRecord(0, 1.0, 2.0, 99))));
    EXPECT_EQ(gps.version, 0);
    EXPECT_EQ(gps.latitude, 1.0);
    EXPECT_EQ(gps.milliseconds, 0);
    EXPECT_EQ(gps.pitch, 0.0);
    EXPECT_EQ(gps.validFields, 63u);

    // A failed parse still takes over the item's 50 bytes, but the parsed fields are reset and
    // none is flagged valid.
    EXPECT_FALSE(gps.FillFrom(GpsItem(Resized(GpsRecord(4, 1.0, 1.0, 0), 50))));
    EXPECT_EQ(gps.Length(), 50);
    EXPECT_EQ(gps.latitude, 0.0);
    EXPECT_EQ(gps.validFields, 0u);
}

}  // namespace
