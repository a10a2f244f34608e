// Arbitrary bytes as a sequence's event-marker XML file: loading it (TinyXML parse, attribute
// reads, sorting), the list texts of every marker, and saving the list back. Nothing in the
// file may crash the viewer, overrun a buffer or hang it.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/DebugOutput.h"
#include "platform/testing/TestSupport.h"
#include "viewer/core/EventMarkers.h"

namespace {

// The files of every input, removed at exit.
const testing_support::TempDir& Folder() {
    static const testing_support::TempDir folder;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDebugSink([](std::wstring_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::FILE* out = std::fopen((Folder().Path() / "markers.xml").c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    CSequenceEventMarkers markers;
    markers.Load(Folder().File(L"markers.xml"));
    std::uint32_t number = 1;
    for (const auto& marker : markers.Markers())
        viewer::MarkerListText(marker, number++, 0, 0);
    markers.Add({});
    markers.Save(Folder().File(L"saved.xml"));
    return 0;
}
