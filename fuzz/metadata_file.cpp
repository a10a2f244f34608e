// Arbitrary bytes as a per-frame metadata file and its index stream: opening (header checks,
// the info area's custom-type descriptors, which are registered, and the index rebuild),
// reading the lead block and every frame, formatting every item read, and closing. Sizes,
// counts and offsets all come from the input; none may cause an overrun, an unbounded
// allocation or an endless walk.
//
// Input: byte 0 bit 0 set = an index stream follows, its length in bytes 1-2 (little-endian);
// the rest is the metadata file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "seqlib/MetadataFile.h"
#include "seqlib/MetadataManager.h"

namespace {

constexpr std::int32_t kMaxFramesRead = 512;

std::wstring gMetadataPath;
std::string gRegistryFile;
std::string gPristineRegistry;  // an empty catalogue

void FormatItems(const YMetadataManager& catalogue, FrameMetadata& metadata) {
    for (std::int32_t i = 0; i < metadata.GetCount(); ++i) {
        catalogue.FormatMetadata(*metadata.GetItem(i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory-backed: every registration syncs the registry store.
    const std::string folder = fuzz_support::PrepareFuzzFolder("metadata-file");
    gMetadataPath = platform::Utf8ToWide(folder + "/input.seq.metadata");
    gRegistryFile = folder + "/registry";
    gPristineRegistry = gRegistryFile + ".pristine";
    if (!platform::Registry::CurrentUser().CreateKey(L"Software\\Tessal\\Metadata")) std::abort();
    std::filesystem::copy_file(gRegistryFile, gPristineRegistry);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Types registered by one input do not carry over to the next.
    std::filesystem::copy_file(gPristineRegistry, gRegistryFile,
                               std::filesystem::copy_options::overwrite_existing);
    std::size_t at = 1;
    platform::DeleteFile(platform::IndexStreamPath(gMetadataPath));
    if (size >= 3 && (data[0] & 1)) {
        const std::size_t indexLength = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
        fuzz_support::WriteInputFile(platform::IndexStreamPath(gMetadataPath), data + 3,
                                     indexLength);
        at = 3 + indexLength;
    }
    at = std::min(at, size);
    fuzz_support::WriteInputFile(gMetadataPath, data + at, size - at);

    YMetadataFile file;
    if (!file.Open(gMetadataPath)) return 0;
    const YMetadataManager catalogue;
    FrameMetadata metadata;
    if (file.ReadLeadMetadata(metadata)) FormatItems(catalogue, metadata);
    const std::int32_t frames = std::min(file.GetFrameCount(), kMaxFramesRead);
    for (std::int32_t n = 0; n <= frames; ++n) {
        if (file.ReadFrame(n, metadata)) FormatItems(catalogue, metadata);
    }
    if (file.ReadFrame(file.GetFrameCount() - 1, metadata)) FormatItems(catalogue, metadata);
    file.Close();
    return 0;
}
