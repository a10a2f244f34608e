// The event markers of a sequence: named moments (a frame index and its time) kept in an XML
// file beside the sequence, root element "SequenceEventMarkers", one "EVENTMARKER" element per
// marker. Text in the file is UTF-8; paths are UTF-8 at the file boundary.
#pragma once

#include <cstdint>
#include <list>
#include <string>

class TiXmlElement;

namespace viewer {

struct EventMarker {
    std::wstring name;
    std::uint32_t frameIndex = 0;
    std::int32_t timestamp = 0;  // seconds since 1970-01-01 UTC
    std::uint16_t timestampMilliseconds = 0;
    std::uint16_t reserved = 0;
    std::wstring timeString;
    std::wstring description;
    bool valid = false;
    std::wstring syncId;
};

// The marker file of a sequence: beside the sequence (its folder, the file name with every
// ".seq" replaced by ".xml") when that file exists, else the same name in the current folder.
std::wstring LocateMarkerFile(const std::wstring& sequencePath);

// The text of one marker in the marker list: number, name, frame, time string with the time
// from the first frame (`originSeconds`, `originMilliseconds`) in brackets, and description.
std::wstring MarkerListText(const EventMarker& marker, std::uint32_t number,
                            std::int32_t originSeconds, std::uint16_t originMilliseconds);

}  // namespace viewer

// The markers in ascending frame-index order; equal indexes keep their order of insertion.
class CSequenceEventMarkers {
  public:
    using Marker = viewer::EventMarker;

    virtual ~CSequenceEventMarkers() = default;

    // Replaces the list by the markers of the file; a missing or unreadable file, one nested
    // deeper than the format needs (logged), or a root element of another name leaves the
    // list empty.
    void Load(const std::wstring& path);
    // Writes the list when it changed since the last load or save; an empty list deletes the
    // file. False when the file could not be written or deleted.
    bool Save(const std::wstring& path);
    void Add(const Marker& marker);
    void Clear();
    void Sort();

    const std::list<Marker>& Markers() const { return markers_; }
    bool IsModified() const { return modified_; }

  private:
    // Reads one element as a marker, appended to the list (Load sorts once all are read); the
    // next sibling element, or null at the end.
    const TiXmlElement* ReadMarker(const TiXmlElement& element);

    std::list<Marker> markers_;
    bool modified_ = false;
};
