/*
 * Keeps a sequence's event markers in frame order and moves them between memory and an XML file.
 * LocateMarkerFile derives that file's path from the sequence's, Load parses the file into the
 * list and Save writes the list back, while MarkerListText formats one marker for display. Add and
 * Sort keep the same order, with markers of equal frame in order of arrival. The flag modified_
 * ties the calls together: changes set it, and Save does no work while it is clear.
 */
#include "viewer/core/EventMarkers.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "platform/Text.h"
#include "viewer/core/DebugPrint.h"
#include "viewer/core/TimestampText.h"
#include "viewer/core/detail/XmlDepth.h"

namespace viewer {
namespace {

constexpr const char* kRootName = "SequenceEventMarkers";
constexpr const char* kMarkerName = "EVENTMARKER";
// The format nests two levels (the root and its markers); a few more are let through for what
// other writers put inside a marker. The parser recurses into every level, so a file nested
// far deeper would run it out of stack: such a file is not parsed at all.
constexpr std::size_t kMaxNesting = 8;

// Changes each ".seq" in the name, not just the last: a.seq.seq becomes a.xml.xml. The match is
// case-sensitive. The search goes on behind each replacement.
std::wstring WithXmlExtension(std::wstring name) {
    constexpr std::wstring_view kFrom = L".seq";
    constexpr std::wstring_view kTo = L".xml";
    for (std::size_t at = name.find(kFrom); at != std::wstring::npos;
         at = name.find(kFrom, at + kTo.size())) {
        name.replace(at, kFrom.size(), kTo);
    }
    return name;
}

// The error_code form turns a failed look-up, such as one in a folder without access, into false
// instead of an exception.
bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::filesystem::path NarrowPath(const std::wstring& path) {
    return std::filesystem::path(platform::WideToUtf8(path));
}

std::wstring TextAttribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value ? platform::Utf8ToWide(value) : std::wstring();
}

// A decimal integer attribute as TinyXML's integer query reads it (leading blanks and a sign
// accepted, digits up to the first other character); 0 when missing or not a number. Read
// 64 bits wide so that frame indexes above 2^31 keep their value.
std::int64_t IntegerAttribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    if (value == nullptr) return 0;
    std::string_view text(value);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    // from_chars takes a minus sign but neither blanks nor a plus, so those are removed first.
    // "12ab" gives 12; without a digit, or beyond 64 bits, the result stays 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

}  // namespace

std::wstring LocateMarkerFile(const std::wstring& sequencePath) {
    const std::filesystem::path sequence = NarrowPath(sequencePath);
    // Only the file name is rewritten, so a folder called x.seq keeps its name. /data/run.seq
    // gives /data/run.xml when that exists and otherwise the bare run.xml, which is relative to
    // the working folder.
    const std::wstring fileName =
        WithXmlExtension(platform::Utf8ToWide(sequence.filename().string()));
    const std::filesystem::path beside = sequence.parent_path() / platform::WideToUtf8(fileName);
    if (sequence.has_parent_path() && Exists(beside)) {
        return platform::Utf8ToWide(beside.string());
    }
    return fileName;
}

// Marker 3, named Start, at frame 120 gives the lines "3. Start" and "Frame 120", then the stored
// time string with the offset from the origin in parentheses, then the description. The bound of
// 1024 applies to the whole text.
std::wstring MarkerListText(const EventMarker& marker, std::uint32_t number,
                            std::int32_t originSeconds, std::uint16_t originMilliseconds) {
    const TimeDifference offset =
        DiffTimestamps({originSeconds, originMilliseconds, 0},
                       {marker.timestamp, marker.timestampMilliseconds, 0});
    const std::wstring relative =
        FormatDuration(offset.seconds, offset.milliseconds, !offset.notBefore);
    return platform::FormatBounded(
        1024, L"%u. %ls\nFrame %u\n%ls (%ls)\n%ls", number, marker.name.c_str(), marker.frameIndex,
        marker.timeString.c_str(), relative.c_str(), marker.description.c_str());
}

}  // namespace viewer

// Replaces the list with the file's markers. A file that is missing, unreadable, nested too deep,
// malformed or under another root leaves the list empty. The caller gets no result that tells
// these cases apart; only the nesting case writes a debug line.
void CSequenceEventMarkers::Load(const std::wstring& path) {
    markers_.clear();
    modified_ = true;
    const std::string narrow = platform::WideToUtf8(path);
    if (!viewer::Exists(narrow)) return;
    std::ifstream in(narrow, std::ios::binary);
    if (!in) return;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The parser is given the very text whose nesting was measured.
    const viewer::detail::XmlParserText text(bytes);
    if (viewer::detail::XmlElementDepth(text, viewer::kMaxNesting) > viewer::kMaxNesting) {
        viewer::DebugPrint(L"Event markers not loaded: " + path + L" nests elements more than " +
                           std::to_wstring(viewer::kMaxNesting) + L" levels deep");
        return;
    }
    TiXmlDocument document;
    document.Parse(text.Get(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) return;
    const TiXmlElement* root = TiXmlHandle(&document).FirstChildElement().ToElement();
    // The null test has to come first, as Value is called on the pointer. The string_view makes
    // this a comparison of characters, not of addresses.
    if (root == nullptr || std::string_view(root->Value()) != viewer::kRootName) return;
    // ReadMarker appends the marker and returns the element to go on with, so the loop needs no
    // body.
    for (const TiXmlElement* element = root->FirstChildElement(viewer::kMarkerName); element;
         element = ReadMarker(*element)) {
    }
    // One stable sort puts the markers read in file order into frame order, as inserting
    // each in its place would, without a walk of the list per marker.
    Sort();
    // Has to follow Sort, which sets the flag. A Save right after a complete load then returns
    // without writing.
    modified_ = false;
}

// A missing attribute is no error: texts become empty and numbers 0, so a marker without "Valid"
// is read as not valid.
const TiXmlElement* CSequenceEventMarkers::ReadMarker(const TiXmlElement& element) {
    Marker marker;
    marker.valid = viewer::IntegerAttribute(element, "Valid") != 0;
    marker.name = viewer::TextAttribute(element, "Name");
    marker.description = viewer::TextAttribute(element, "Description");
    marker.timeString = viewer::TextAttribute(element, "TimeString");
    marker.frameIndex = static_cast<std::uint32_t>(viewer::IntegerAttribute(element, "FrameIndex"));
    marker.timestamp = static_cast<std::int32_t>(viewer::IntegerAttribute(element, "Timestamp"));
    marker.timestampMilliseconds =
        static_cast<std::uint16_t>(viewer::IntegerAttribute(element, "TimestampMS"));
    marker.syncId = viewer::TextAttribute(element, "SyncID");
    markers_.push_back(std::move(marker));
    return element.NextSiblingElement();
}

// The flag is cleared only once the file has been removed or written, so a failed call can be
// repeated.
bool CSequenceEventMarkers::Save(const std::wstring& path) {
    if (!modified_) return true;
    const std::string narrow = platform::WideToUtf8(path);
    // An empty list is stored as no file at all. Removing a file that does not exist sets no
    // error, so that case succeeds too.
    if (markers_.empty()) {
        std::error_code error;
        std::filesystem::remove(narrow, error);
        if (error) return false;
        modified_ = false;
        return true;
    }
    Sort();
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    // The document owns the nodes linked into it and deletes them with itself, so there is no
    // delete here for this element or its children.
    auto* root = new TiXmlElement(viewer::kRootName);
    document.LinkEndChild(root);
    for (const Marker& marker : markers_) {
        auto* element = new TiXmlElement(viewer::kMarkerName);
        element->SetAttribute("Name", platform::WideToUtf8(marker.name));
        element->SetAttribute("Description", platform::WideToUtf8(marker.description));
        // Passed as text because TinyXML's integer overload takes an int, which cannot hold an
        // index such as 3000000000.
        element->SetAttribute("FrameIndex", std::to_string(marker.frameIndex));
        element->SetAttribute("Timestamp", std::to_string(marker.timestamp));
        element->SetAttribute("TimestampMS", std::to_string(marker.timestampMilliseconds));
        element->SetAttribute("TimeString", platform::WideToUtf8(marker.timeString));
        element->SetAttribute("Valid", marker.valid ? "1" : "0");
        element->SetAttribute("SyncID", platform::WideToUtf8(marker.syncId));
        root->LinkEndChild(element);
    }
    if (!document.SaveFile(narrow.c_str())) return false;
    modified_ = false;
    return true;
}

// Relies on the list being in frame order already. The new marker goes before the first one with a
// higher index, so behind those of its own frame: adding 7 to 3, 7, 9 puts it between 7 and 9.
void CSequenceEventMarkers::Add(const Marker& marker) {
    const auto after = std::find_if(markers_.begin(), markers_.end(), [&](const Marker& m) {
        return m.frameIndex > marker.frameIndex;
    });
    markers_.insert(after, marker);
    modified_ = true;
}

// Setting the flag makes the next Save remove the marker file.
void CSequenceEventMarkers::Clear() {
    markers_.clear();
    modified_ = true;
}

// The list's sort is stable, so markers on the same frame keep their order.
void CSequenceEventMarkers::Sort() {
    markers_.sort([](const Marker& a, const Marker& b) { return a.frameIndex < b.frameIndex; });
    modified_ = true;
}
