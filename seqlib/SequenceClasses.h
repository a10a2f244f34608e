// The sequencer classes that the sequence facade makes, in one table keyed by compression code:
// for each code the class that creates a sequence on disk (with a path), the one that creates it
// in memory (without a path) and the one that opens a file whose header carries the code. A
// code without an entry, or an entry without the needed maker, is a sequence the library cannot
// create or open.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "seqlib/Sequencer.h"

namespace seqlib {

// Options that the facade stores and hands to the classes it makes. Some are set and read
// without the facade's lock, hence atomic.
struct SequenceOptions {
    std::atomic<std::int32_t> bitRate{500000};
    std::atomic<std::int32_t> gopLength{30};
    std::atomic<std::int32_t> gpuDeviceType{1};
    std::atomic<std::int32_t> gpuDeviceIndex{-1};
    std::atomic<std::int32_t> jpegEncodingMode{0};
    std::atomic<std::int32_t> jpegDecoderType{0};
    std::atomic<bool> jpegColorEncoding{false};
    std::atomic<bool> gpuColorProcessing{false};
    std::atomic<bool> useIndexFile{true};
    std::atomic<bool> appendIndexCopy{false};
    std::atomic<bool> allowIndexRebuild{true};
    std::atomic<bool> asyncDiskWriter{false};
    std::atomic<std::int32_t> bixorMode{1};
    std::atomic<std::int32_t> encoderBayerPattern{0};
    std::atomic<std::int32_t> asyncPreallocCount{0};
};

// One create or open as the facade asks for it.
struct SequenceRequest {
    std::wstring_view path;  // empty for a memory sequence
    std::int32_t compression = 0;
    std::int32_t jpegQuality = 0;
    bool unbuffered = false;
    bool useIndexFile = true;
    bool allowIndexRebuild = true;
    bool* readOnly = nullptr;  // open only: in/out
    const SequenceOptions* options = nullptr;
};

// Makes the class's sequencer into `made` and runs its Create or Open; the result is that
// operation's. `made` stays null only when the object could not be made.
using SequenceMaker = bool (*)(const SequenceRequest& request, std::unique_ptr<YSequencer>& made);

struct SequenceClass {
    std::int32_t firstCode;
    std::int32_t lastCode;
    SequenceMaker createOnDisk;    // null: no sequence of these codes on disk
    SequenceMaker createInMemory;  // null: none in memory
    SequenceMaker open;            // null: files of these codes do not open
};

// The entry of `compression`; null when the library has no class for it.
const SequenceClass* FindSequenceClass(std::int32_t compression);

// Classes of the folders built on this library (the video sequencers) join the table at run
// time: their folder registers them once, before the first sequence of their codes is made.
// An entry is found after the built-in ones; registering the same codes again replaces it.
void RegisterSequenceClass(const SequenceClass& entry);

}  // namespace seqlib
