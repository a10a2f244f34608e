// Arbitrary bytes as a sequence's event-marker XML file: the nesting measured before parsing,
// which must never be shallower than what the parser builds, then loading (TinyXML parse,
// attribute reads, sorting), the list texts of every marker, and saving the list back. Nothing
// in the file may crash the viewer, overrun a buffer, exhaust the stack or hang it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzFolder.h"
#include "platform/Text.h"
#include "viewer/core/EventMarkers.h"
#include "viewer/core/detail/XmlDepth.h"
#include "viewer/tests/parsed_xml_depth.h"

namespace {

// Nesting up to which the parser is run beside the measure (its recursion stays shallow).
constexpr std::size_t kComparedDepth = 64;

std::string gFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFolder = fuzz_support::PrepareFuzzFolder("event-markers");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const viewer::detail::XmlParserText text(
        std::string_view(reinterpret_cast<const char*>(data), size));
    const std::size_t measured = viewer::detail::XmlElementDepth(text, kComparedDepth);
    if (measured <= kComparedDepth && xml_test::ParsedDepth(text) > measured) std::abort();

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
