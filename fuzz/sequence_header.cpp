// Arbitrary bytes as a sequence header: decoding, validation and upgrade, the raw-frame layout
// that follows from the header, the format-1001 part table behind it, and the display order and
// time searches driven by the header's frame count and loop start. None of it may read or
// write outside a buffer, divide by zero, allocate without bound or fail to end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/ByteReader.h"

#include "fuzz/FuzzFolder.h"
#include "seqlib/SequenceHeader.h"
#include "seqlib/Sequencer.h"

using namespace seqlib;

namespace {

// A sequencer whose frames exist only as timestamps derived from the frame number, so that the
// base searches run on the header's own count and loop start.
class HeaderOnlySequencer : public YSequencer {
  public:
    void Load(const SequenceHeader& header, std::uint32_t readIndex, std::uint32_t seed) {
        header_ = header;
        readIndex_ = readIndex;
        seed_ = seed;
        reads_ = 0;
    }

    bool IsOpen() override { return header_.allocatedFrames != 0; }
    bool IsInMemory() override { return true; }
    std::int32_t GetCompressionType() override { return header_.compression; }
    bool CanRewrite() override { return false; }
    bool ReadCurrentFrame(CQuorinImage*) override { return false; }
    bool ReadFrame(CQuorinImage*, std::uint32_t) override { return false; }
    bool WriteFrame(CQuorinImage*) override { return false; }
    bool Close() override { return true; }
    void Flush() override {}
    void Truncate(std::uint32_t) override {}
    void SetReadIndex(std::uint32_t index) override { readIndex_ = index; }
    std::uint32_t GetReadIndex() override { return readIndex_; }
    void SetWriteIndex(std::uint32_t index) override { writeIndex_ = index; }
    std::uint32_t GetWriteIndex() override { return writeIndex_; }
    void SetFrameRate(double rate) override { header_.frameRate = rate; }
    double GetFrameRate() override { return header_.frameRate; }
    bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds, std::uint16_t& milliseconds,
                           std::uint16_t& microseconds) override {
        if (++reads_ > 10000) std::abort();  // a search that does not end
        // Mostly rising, sometimes not: the searches must end either way.
        const std::uint32_t mixed = frame * 2654435761u ^ seed_;
        seconds = static_cast<std::int32_t>((seed_ & 1) ? frame : mixed >> 8);
        milliseconds = static_cast<std::uint16_t>(mixed % 1000);
        microseconds = static_cast<std::uint16_t>((mixed >> 10) % 1000);
        return frame != 0 && frame <= header_.allocatedFrames;
    }

  private:
    std::uint32_t seed_ = 0;
    std::uint32_t reads_ = 0;
};

// The word at `at`: 0 when the input ends before it.
std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
    platform::ByteReader in(bytes);
    in.Skip(at);
    return in.U32();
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
        static HeaderOnlySequencer sequencer;
        sequencer.Load(header, Word(input, 0x2B4), Word(input, 0x2B8));
        const std::uint32_t count = sequencer.GetFrameCount();
        const std::uint32_t probe = Word(input, 0x2BC);
        const std::uint32_t position = sequencer.GetDisplayPosition(probe);
        const std::uint32_t frame = sequencer.GetFrameAtPosition(probe);
        if (position > count && position != probe) std::abort();
        if (frame > count && frame != probe) std::abort();
        std::uint32_t found = 0;
        sequencer.FindFrameAtTime(static_cast<std::int32_t>(Word(input, 0x2C0)), 500, 500, found);
        if (count != 0 && (found == 0 || found > count)) std::abort();
        sequencer.Load(header, Word(input, 0x2B4), Word(input, 0x2B8));
        sequencer.FindNearestFrame(static_cast<std::int32_t>(Word(input, 0x2C0)), 0, 0, found);
        if (count != 0 && (found == 0 || found > count)) std::abort();
    }
    return 0;
}
