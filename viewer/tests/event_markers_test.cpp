/*
 * Checks the event marker list of a sequence from its XML file to the jumps made with it. The
 * fixture writes XML into a temporary folder and loads it into one marker list, so the tests can
 * look at order, field values, refused files, speed and what saving writes. The later tests need
 * no files: they check the text shown for a marker, the choice of the next, previous, first and
 * last marker frame, and the reading of a typed frame number.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "viewer/core/EventMarkers.h"
#include "viewer/core/Navigation.h"

namespace {

using Marker = viewer::EventMarker;

// googletest builds a new fixture for each test, so each starts with an empty list and a folder of
// its own.
class EventMarkersTest : public testing::Test {
  protected:
    // Puts `xml` into a file of this name, replacing one written before, and returns the path that
    // Load takes.
    std::wstring Write(const std::wstring& name, const std::string& xml) {
        const std::wstring path = dir_.File(name);
        // The stream is a temporary: it is destroyed at the end of this statement, which flushes
        // and closes the file before the caller loads it.
        std::ofstream(std::filesystem::path(dir_.Path()) / std::filesystem::path(name)) << xml;
        return path;
    }
    std::vector<std::uint32_t> Frames() const {
        std::vector<std::uint32_t> frames;
        for (const Marker& m : markers_.Markers())
            frames.push_back(m.frameIndex);
        return frames;
    }

    testing_support::TempDir dir_;
    CSequenceEventMarkers markers_;
};

TEST_F(EventMarkersTest, LoadsInFrameOrderKeepingFileOrderOfEqualFrames) {
    markers_.Load(Write(L"a.xml", R"(<?xml version="1.0" ?>
<SequenceEventMarkers>
  <EVENTMARKER Name="late" FrameIndex="300" Timestamp="1555232707" TimestampMS="70001"
               TimeString="t1" Description="first at 300" Valid="1" SyncID="s"/>
  <EVENTMARKER Name="early" FrameIndex="10" Valid="7"/>
  <EVENTMARKER Name="later" FrameIndex="300" Description="second at 300"/>
  <OTHER Name="other" FrameIndex="4000000000" Valid="1"/>
</SequenceEventMarkers>)"));
    EXPECT_FALSE(markers_.IsModified());
    // OTHER is in the list as well: a child of the root counts as a marker whatever its element is
    // called. Its frame, 4000000000, is above the largest signed 32-bit number, so it comes last
    // only if read and compared as unsigned.
    EXPECT_EQ(Frames(), (std::vector<std::uint32_t>{10, 300, 300, 4000000000u}));
    const auto& list = markers_.Markers();
    auto it = list.begin();
    EXPECT_EQ(it->name, L"early");
    // The file says Valid="7": a number other than 1 counts as valid too.
    EXPECT_TRUE(it->valid);
    ++it;
    EXPECT_EQ(it->description, L"first at 300");
    EXPECT_EQ(it->timestamp, 1555232707);
    // The milliseconds keep their low 16 bits: 70001 becomes 70001 - 65536 = 4465.
    EXPECT_EQ(it->timestampMilliseconds, 70001 & 0xFFFF);
    EXPECT_EQ(it->timeString, L"t1");
    EXPECT_EQ(it->syncId, L"s");
    ++it;
    EXPECT_EQ(it->description, L"second at 300");
    EXPECT_FALSE(it->valid) << "a marker without Valid is invalid";
}

TEST_F(EventMarkersTest, BadFilesLeaveTheListEmpty) {
    // In turn: no text at all, a tag cut off, a well-formed file whose root has another name, and
    // a declaration without a root.
    const std::vector<std::string> files = {
        "", "<notxml", "<?xml version=\"1.0\" ?><Other><EVENTMARKER FrameIndex=\"1\"/></Other>",
        "<?xml version=\"1.0\" ?>"};
    for (const std::string& xml : files) {
        // With a marker already in the list, an empty list afterwards shows that Load cleared it,
        // even though the file gave nothing. The missing file below is tried the same way.
        markers_.Add(Marker{});
        markers_.Load(Write(L"bad.xml", xml));
        EXPECT_TRUE(markers_.Markers().empty()) << xml;
    }
    markers_.Add(Marker{});
    markers_.Load(dir_.File(L"missing.xml"));
    EXPECT_TRUE(markers_.Markers().empty());
}

// Files nested far deeper than the format needs would run the parser out of stack: they are
// refused before it sees them, the nesting hidden or not, and the refusal is logged. Files a
// little deeper than the format load.
TEST_F(EventMarkersTest, FileNestedTooDeepIsRefusedBeforeParsing) {
    const auto repeat = [](const std::string& text, int count) {
        std::string repeated;
        for (int i = 0; i < count; ++i)
            repeated += text;
        return repeated;
    };
    const std::string root = "<?xml version=\"1.0\" ?><SequenceEventMarkers>";
    struct Case {
        const char* name;
        std::string xml;
    };
    // In the last three, a scan that merely looked for tags would come back up a level at each
    // repeat: the "/>" or "</a>" stands inside a value, an entity or a comment, where the parser
    // does not close the element. Each text really nests 50 000 elements under the root.
    const Case refused[] = {
        {"nested elements", root + repeat("<a>", 50'000)},
        {"a '/>' inside each start tag's value", root + repeat("<a x=\"/>\">", 50'000)},
        {"each end tag inside an entity", root + repeat("<a>&#</a>#1;", 50'000)},
        {"each end tag inside a comment", root + repeat("<a><!--</a>-->", 50'000)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that the message of an earlier refusal cannot pass for
        // this one's.
        testing_support::DebugCapture capture;
        markers_.Load(Write(L"deep.xml", c.xml));
        EXPECT_TRUE(markers_.Markers().empty());
        EXPECT_NE(capture.Joined().find(L"nests elements more than 8 levels deep"),
                  std::wstring::npos);
    }
    // This nests four levels: the root, EVENTMARKER, Extra and More. That is within the 8 allowed,
    // and the inner elements must neither stop the load nor become markers.
    markers_.Load(Write(L"extra.xml", root + R"(<EVENTMARKER Name="a" FrameIndex="3">
        <Extra><More/></Extra></EVENTMARKER></SequenceEventMarkers>)"));
    ASSERT_EQ(markers_.Markers().size(), 1u);
    EXPECT_EQ(markers_.Markers().front().name, L"a");
}

// 100 000 markers in falling frame order, two at each frame: loaded in rising order with each
// pair in file order, and in a time that only a load without a walk per marker keeps to.
TEST_F(EventMarkersTest, HundredThousandMarkersLoadInFrameOrderAtOnce) {
    constexpr int kMarkers = 100'000;
    std::string xml = "<?xml version=\"1.0\" ?>\n<SequenceEventMarkers>\n";
    // Marker i stands at frame (100000 - i - 1) / 2: 0 and 1 at frame 49999, 99998 and 99999 at
    // frame 0.
    for (int i = 0; i < kMarkers; ++i) {
        xml += "<EVENTMARKER Name=\"" + std::to_string(i) + "\" FrameIndex=\"" +
               std::to_string((kMarkers - i - 1) / 2) + "\" Valid=\"1\" />\n";
    }
    xml += "</SequenceEventMarkers>\n";
    const std::wstring path = Write(L"many.xml", xml);
    // The clock starts after the file is written, so just the load is timed.
    const auto start = std::chrono::steady_clock::now();
    markers_.Load(path);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(markers_.Markers().size(), static_cast<std::size_t>(kMarkers));
    std::uint32_t expectedFrame = 0;
    int position = 0;
    for (const Marker& marker : markers_.Markers()) {
        ASSERT_EQ(marker.frameIndex, expectedFrame) << "position " << position;
        // The first of a pair in the file has the lower number.
        const int first = kMarkers - 2 * static_cast<int>(expectedFrame) - 2;
        // At frame 0 `first` is 100000 - 0 - 2 = 99998, so positions 0 and 1 must hold the names
        // 99998 and 99999; at frame 1 it is 99996.
        ASSERT_EQ(marker.name, std::to_wstring(first + position % 2)) << "position " << position;
        // Moves to the next frame after the second marker of a pair, when `position` is odd.
        expectedFrame += position % 2;
        ++position;
    }
    // A walk of the list per marker takes minutes here.
    EXPECT_LT(took.count(), 20.0);
}

TEST_F(EventMarkersTest, SaveRoundTripsAndAnEmptyListDeletesTheFile) {
    const std::wstring path = dir_.File(L"round.xml");
    // The umlaut has to survive the encoding of the file, and "<&>" has to be escaped in the
    // attribute and turned back on loading.
    Marker a{L"Ä name", 42, -5, 999, 0, L"09:05", L"desc <&>", true, L"sync"};
    Marker b{L"b", 7, 1, 2, 0, L"", L"", false, L""};
    // Added with frame 42 before frame 7; after the round trip frame 7 must be in front.
    markers_.Add(a);
    markers_.Add(b);
    ASSERT_TRUE(markers_.Save(path));
    EXPECT_FALSE(markers_.IsModified());

    CSequenceEventMarkers loaded;
    loaded.Load(path);
    ASSERT_EQ(loaded.Markers().size(), 2u);
    const Marker& first = loaded.Markers().front();
    EXPECT_EQ(first.frameIndex, 7u);
    const Marker& second = loaded.Markers().back();
    EXPECT_EQ(second.name, a.name);
    EXPECT_EQ(second.description, a.description);
    EXPECT_EQ(second.timestamp, -5);
    EXPECT_EQ(second.timestampMilliseconds, 999);
    EXPECT_TRUE(second.valid);
    EXPECT_EQ(second.syncId, L"sync");

    // The raw text is read too, because a load would not notice a change in the order of the
    // attributes, in the spacing or in how empty and false values are written.
    std::ifstream in(dir_.Path() / "round.xml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<EVENTMARKER Name=\"b\" Description=\"\" FrameIndex=\"7\" Timestamp=\"1\" "
                        "TimestampMS=\"2\" TimeString=\"\" Valid=\"0\" SyncID=\"\" />"),
              std::string::npos)
        << text;

    // The file is still there from the first save, so its absence below is the work of saving an
    // empty list.
    loaded.Clear();
    ASSERT_TRUE(loaded.Save(path));
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "round.xml"));
}

TEST_F(EventMarkersTest, MarkerFileIsLookedForBesideTheSequenceFirst) {
    const std::filesystem::path folder = dir_.Path() / "rec";
    std::filesystem::create_directories(folder);
    // With ".seq" twice in the name, the expected "take.xml.xml" shows that each one is replaced,
    // not just the extension.
    const std::wstring sequence = (folder / "take.seq.seq").wstring();
    EXPECT_EQ(viewer::LocateMarkerFile(sequence), L"take.xml.xml") << "not beside: current folder";
    std::ofstream(folder / "take.xml.xml") << "x";
    EXPECT_EQ(viewer::LocateMarkerFile(sequence), (folder / "take.xml.xml").wstring());
}

TEST(MarkerListText, NumberNameFrameTimesAndDescription) {
    const Marker late{L"start", 12, 190, 500, 0, L"09:05:07", L"gate open", true, L""};
    // The sequence starts at 100 s and 0 ms, so 190 s and 500 ms lie 90.5 s after it: 0:01:30.500.
    EXPECT_EQ(viewer::MarkerListText(late, 3, 100, 0),
              L"3. start\nFrame 12\n09:05:07 (0:01:30.500)\ngate open");
    // A marker from before the start gets a minus sign: 98 - 100 = -2 s. An empty description
    // still leaves the line break in front of it.
    const Marker early{L"e", 1, 98, 0, 0, L"t", L"", true, L""};
    EXPECT_EQ(viewer::MarkerListText(early, 1, 100, 0), L"1. e\nFrame 1\nt (-0:00:02.000)\n");
}

TEST(MarkerNavigation, JumpsSkipFrameZeroAndCompareUnsigned) {
    CSequenceEventMarkers markers;
    // Added out of order; the list holds them as 0, 20, 50, which is why index 2 below is frame
    // 50.
    for (std::uint32_t frame : {0u, 50u, 20u}) {
        Marker m;
        m.frameIndex = frame;
        markers.Add(m);
    }
    EXPECT_EQ(viewer::NextMarkerFrame(markers, 30), 50u);
    EXPECT_EQ(viewer::PreviousMarkerFrame(markers, 30), 20u);
    EXPECT_EQ(viewer::FirstMarkerFrame(markers), 20u);
    EXPECT_EQ(viewer::LastMarkerFrame(markers), 50u);
    // The comparison is strict: a marker at the current frame is neither the next nor the previous
    // one, or repeated jumps would stay where they are.
    EXPECT_EQ(viewer::NextMarkerFrame(markers, 50), std::nullopt);
    EXPECT_EQ(viewer::PreviousMarkerFrame(markers, 20), std::nullopt);
    EXPECT_EQ(viewer::MarkerFrameAt(markers, 0), std::nullopt) << "frame 0 is never a target";
    EXPECT_EQ(viewer::MarkerFrameAt(markers, 2), 50u);
    EXPECT_EQ(viewer::MarkerFrameAt(markers, 3), std::nullopt);
    EXPECT_EQ(viewer::MarkerFrameAt(markers, -1), std::nullopt);

    Marker huge;
    // Read as a signed 32-bit number this frame would be negative and sort before the others; it
    // has to be the last, and the next one after 50.
    huge.frameIndex = 0x80000000u;
    markers.Add(huge);
    EXPECT_EQ(viewer::LastMarkerFrame(markers), 0x80000000u);
    EXPECT_EQ(viewer::NextMarkerFrame(markers, 50), 0x80000000u);
    EXPECT_EQ(viewer::FirstMarkerFrame(CSequenceEventMarkers()), std::nullopt);
}

TEST(FrameNavigation, FramesBelowOneReadFrameOne) {
    EXPECT_EQ(viewer::FrameToRead(0), 1u);
    EXPECT_EQ(viewer::FrameToRead(-5), 1u);
    EXPECT_EQ(viewer::FrameToRead(17), 17u);
}

TEST(FrameNavigation, FrameDialogTakesOnlyUnsignedNumbers) {
    // The text must be one number that fits 32 bits, with blanks allowed around it but not within.
    // 4294967295 is the largest; 4294967296 is refused rather than wrapped to 0, and a sign is
    // refused even in "+1".
    EXPECT_EQ(viewer::ParseFrameNumber(L"42"), 42u);
    EXPECT_EQ(viewer::ParseFrameNumber(L"  7 "), 7u);
    EXPECT_EQ(viewer::ParseFrameNumber(L"4294967295"), 4294967295u);
    for (const wchar_t* refused :
         {L"", L"  ", L"abc", L"12a", L"-1", L"+1", L"4294967296", L"1 2"}) {
        EXPECT_EQ(viewer::ParseFrameNumber(refused), std::nullopt) << refused;
    }
}

}  // namespace
