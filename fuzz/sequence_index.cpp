// Arbitrary bytes as a compressed sequence file without its index: the lookup on opening
// (appended copy, then the rebuild by scanning), reading every entry found, and writing the
// appended copy back. Offsets, sizes and counts in the header, the records and the copy come
// from the input; none may cause an overrun, an unbounded allocation or an endless walk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "seqlib/SequenceIndex.h"

using namespace seqlib;

namespace {

std::wstring gSequencePath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gSequencePath =
        platform::Utf8ToWide(fuzz_support::PrepareFuzzFolder("sequence-index") + "/input.seq");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::File sequence = fuzz_support::WriteInputFile(gSequencePath, data, size);
    platform::DeleteFile(IndexFilePath(gSequencePath, IndexPlace::Stream));
    platform::DeleteFile(IndexFilePath(gSequencePath, IndexPlace::SideFile));

    // One reserved header byte picks the configuration: entry size, record gap, place.
    const std::uint8_t choice = size > 0x2A8 ? data[0x2A8] : 0;
    SequenceHeader header = SequenceHeader::Decode({data, size});
    SequenceIndex index((choice & 1) ? kVideoIndexEntrySize : kIndexEntrySize);
    IndexOpenOptions options;
    options.placeForNew = (choice & 2) ? IndexPlace::SideFile : IndexPlace::Stream;
    const RecordLayout layout = RecordLayout::FromHeader(header, (choice & 4) ? 8 : 0);

    const std::optional<IndexSource> source =
        OpenSequenceIndex(index, gSequencePath, sequence, header, layout, options);
    if (!source) return 0;
    if (*source == IndexSource::Rebuilt && header.allocatedFrames > size / 8 + 1) std::abort();

    // Whatever was found is backed by the file, so reading it all stays bounded.
    const std::uint64_t indexSize = index.Handle().Size().value_or(0);
    if (indexSize != std::uint64_t{header.allocatedFrames} * index.EntrySize()) std::abort();
    SequenceIndexEntry entry;
    for (std::uint32_t frame = 1; frame <= header.allocatedFrames; ++frame) {
        if (!index.ReadEntry(frame, entry)) std::abort();
    }
    index.WriteAppendedCopy(sequence, header, header.allocatedFrames);
    return 0;
}
