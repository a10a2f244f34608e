// Arbitrary bytes as a sequence header: decoding, validation and upgrade, the raw-frame layout
// that follows from the header, the format-1001 part table behind it, and the display order and
// time searches driven by the header's frame count and loop start. None of it may read or
// write outside a buffer, divide by zero, allocate without bound or fail to end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "fuzz/FuzzFolder.h"
#include "platform/ByteReader.h"
#include "seqlib/SequenceHeader.h"
#include "tests/support/FakeSequencer.h"

using namespace seqlib;

namespace {

// The word at `at`: 0 when the input ends before it.
std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
    platform::ByteReader in(bytes);
    in.Skip(at);
    return in.U32();
}

// Timestamps derived from the frame number, mostly rising and sometimes not: the searches must
// end either way. Frames exist up to the header's count.
FakeSequencer::TimestampSource DerivedTimestamps(std::uint32_t frames, std::uint32_t seed) {
    return
        [frames, seed, reads = 0u](std::uint32_t frame) mutable -> std::optional<FrameTimestamp> {
            if (++reads > 10000) std::abort();  // a search that does not end
            if (frame == 0 || frame > frames) return std::nullopt;
            const std::uint32_t mixed = frame * 2654435761u ^ seed;
            return FrameTimestamp{static_cast<std::int32_t>((seed & 1) ? frame : mixed >> 8),
                                  static_cast<std::uint16_t>(mixed % 1000),
                                  static_cast<std::uint16_t>((mixed >> 10) % 1000)};
        };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The sequencer's constructor opens the settings store: kept in the target's own folder.
    fuzz_support::PrepareFuzzFolder("sequence-header");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    SequenceHeader header = SequenceHeader::Decode(input);

    // Stored bytes survive a decode and encode unchanged, reserved bytes apart.
    std::uint8_t encoded[kSequenceHeaderSize];
    header.Encode(encoded);
    const std::size_t compared = size < 0x2A8 ? size : 0x2A8;
    if (std::memcmp(encoded, data, compared) != 0) std::abort();

    bool changed = false;
    const bool valid = ValidateHeader(header, changed);

    const std::uint32_t sector = SectorSizeOf(header);
    (void)TrueImageSizeFor(header.imageInfo.imageSize, sector);
    (void)HasValidRawFrameStride(header);
    (void)FirstFrameOffset(header);
    (void)RawFrameOffset(header, header.allocatedFrames);
    (void)RawFrameCountInFile(header,
                              (std::uint64_t{Word(input, 0x2A8)} << 32) | Word(input, 0x2AC));
    if (size > kSequenceHeaderSize) {
        (void)ReadPartedFrameLayout(input.subspan(kSequenceHeaderSize), sector,
                                    header.trueImageSize);
    }

    if (valid || (Word(input, 0x2B0) & 1)) {
        // The base searches run on the header's own count and loop start.
        static FakeSequencer sequencer;
        const auto load = [&] {
            sequencer.Load(header, Word(input, 0x2B4),
                           DerivedTimestamps(header.allocatedFrames, Word(input, 0x2B8)));
        };
        load();
        const std::uint32_t count = sequencer.GetFrameCount();
        const std::uint32_t probe = Word(input, 0x2BC);
        const std::uint32_t position = sequencer.GetDisplayPosition(probe);
        const std::uint32_t frame = sequencer.GetFrameAtPosition(probe);
        if (position > count && position != probe) std::abort();
        if (frame > count && frame != probe) std::abort();
        std::uint32_t found = 0;
        sequencer.FindFrameAtTime(static_cast<std::int32_t>(Word(input, 0x2C0)), 500, 500, found);
        if (count != 0 && (found == 0 || found > count)) std::abort();
        load();
        sequencer.FindNearestFrame(static_cast<std::int32_t>(Word(input, 0x2C0)), 0, 0, found);
        if (count != 0 && (found == 0 || found > count)) std::abort();
    }
    return 0;
}
