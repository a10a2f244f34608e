// What sets the eight video sequencer classes apart, one row per class, so that each class
// configures the shared core instead of repeating it. The rows are in VideoSequencerTraits.cpp.
#pragma once

#include <cstdint>
#include <span>

enum class VideoCodec { H264, H264Loop, Hevc, Mpeg4 };

// The frame size rule behind error 149.
enum class FrameSizeRule {
    Multiple32UnlessPreEncoded,  // width and height multiples of 32, unless pre-encoded
    Multiple16By8,               // width a multiple of 16, height of 8, for every frame
};

// When pre-encoded input sets header flag 0x08 and decoded format 400.
enum class PreEncodedMarking { Kind16Only, Always, Never };

// How GPU types map onto the encoder's: H.264 keeps 4 and 5, HEVC keeps 5, MPEG-4 has none.
enum class GpuMapping { H264Types, HevcTypes, NoGpu };

// How an encode failure becomes an error code.
enum class EncodeFailure {
    ZeroSkipsNegativeFails,  // result 0: 162 (key frame not found), below 0: 150
    BoolResult,              // false: the codec's encoding error
};

// Where the write index moves for a frame handed to an asynchronous encoder.
enum class AsyncWriteIndex { AtSubmission, InCallback, NoAsync };

// What AttachMetadataFile does.
enum class MetadataAttach { CreatesFile, TrueWithoutFile, Unsupported };

// The user-data kind an image has after a read.
enum class ReadKind {
    Unchanged,
    PreEncodedOrH264,  // 16 when header flag 0x08 is set, else 8
    HevcKind,          // 21
    Mpeg4Kind,         // 22
};

struct VideoSequencerTraits {
    const char* className;
    VideoCodec codec;
    std::int32_t compressionCode;  // 8, 19, 21 or 22
    bool inMemory;
    std::uint32_t indexEntrySize;  // 32, 24 for the GOP records, 0 in memory
    FrameSizeRule sizeRule;
    bool oddHeightRefused;
    std::span<const std::int32_t> preEncodedKinds;
    std::span<const std::int32_t> formatCheckSkippedKinds;  // error 58 not checked for these
    bool preEncodedNeedsDepth8;  // formats 200-500 need a real depth of 8 even pre-encoded
    std::int32_t monoSourceFormat;
    PreEncodedMarking preEncodedMarking;
    bool synchronousAtStart;  // the synchronous-encoder flag after construction
    bool createClearsSynchronous;
    GpuMapping gpuMapping;
    EncodeFailure encodeFailure;
    std::uint32_t encodeErrorCode;     // 150 or 177
    std::uint32_t decodeErrorCode;     // 151 or 178
    bool singleDecodeNeedsMoreFrames;  // a single-frame decode below 0 gives 179
    bool metadataOnFailedDecode;       // a single-frame read gives the frame's items either way
    bool decodeOnReadConsulted;
    AsyncWriteIndex asyncWriteIndex;
    bool nextEncodedFrameCounter;   // asynchronous frames numbered apart from the write index
    bool latchesWriteError;         // a failed asynchronous record write latches 48
    bool frameWrittenBeforeUnlock;  // the synchronous path notifies while it holds the lock
    bool loopStartForcedToOne;
    bool sortsByTimestamp;  // SortByTimestamp true, else error 135
    MetadataAttach metadataAttach;
    bool emptyRecordRefused;  // a record of size <= 8 read gives 62
    ReadKind singleReadKind;
    ReadKind gopReadKind;
    bool readKindZeroOnFailure;
};

// The eight rows.
std::span<const VideoSequencerTraits> AllVideoSequencerTraits();
// The row of a codec, on disk or in memory.
const VideoSequencerTraits& VideoSequencerTraitsOf(VideoCodec codec, bool inMemory);
