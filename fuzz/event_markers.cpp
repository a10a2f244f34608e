// Arbitrary bytes as a sequence's event-marker XML file: loading it (TinyXML parse, attribute
// reads, sorting), the list texts of every marker, and saving the list back. Nothing in the
// file may crash the viewer, overrun a buffer or hang it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/Text.h"
#include "viewer/core/EventMarkers.h"

namespace {

std::string gFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/tarnel-fuzz-markers-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    gFolder = pattern;
    platform::SetDebugSink([](std::wstring_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = gFolder + "/markers.xml";
    if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    CSequenceEventMarkers markers;
    markers.Load(platform::Utf8ToWide(file));
    std::uint32_t number = 1;
    for (const auto& marker : markers.Markers())
        viewer::MarkerListText(marker, number++, 0, 0);
    markers.Add({});
    markers.Save(platform::Utf8ToWide(gFolder + "/saved.xml"));
    return 0;
}
