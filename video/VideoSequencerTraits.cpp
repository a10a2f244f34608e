/*
 * Holds the constant table that tells the sequencer classes apart and finds a row by codec and
 * storage. Rows are filled by position, so the columns must follow the field order of
 * VideoSequencerTraits exactly. A field added in the middle of the struct needs a value at the
 * same place in every row; swapping two neighbouring bool columns would still compile and change
 * behaviour silently. Nothing here is modified at run time, so lookups need no lock.
 */
#include "video/VideoSequencerTraits.h"

namespace {

// The rows hold spans onto these arrays, not copies, so the arrays must keep static storage. This
// one serves the H.264 and loop rows both as pre-encoded kinds and as kinds whose format check is
// skipped. The kinds are user-data kinds, not compression codes: the loop rows have code 19 yet
// accept 8 and 16.
constexpr std::int32_t kH264Kinds[] = {8, 16};
constexpr std::int32_t kHevcKinds[] = {21};
// The MPEG-4 rows pair this list with kH264Kinds in the skipped-check column, so a row's two lists
// need not agree and must be looked up separately.
constexpr std::int32_t kMpeg4Kinds[] = {22};

using enum VideoCodec;
using enum FrameSizeRule;
using enum PreEncodedMarking;
using enum GpuMapping;
using enum EncodeFailure;
using enum AsyncWriteIndex;
using enum MetadataAttach;
using enum ReadKind;

// The MPEG-4 disk class refuses an empty record like the H.264 one: a record that read as
// zero would otherwise hand the file header to the decoder.
// clang-format off
constexpr VideoSequencerTraits kRows[] = {
  // class                            codec      code  memory  index  size rule                    odd h   pre-encoded   checks skipped  depth 8  mono  marking      sync    create clears  gpu         encode failure           enc   dec   179     fail meta  dec on read  async index    next    latch   notify locked  loop 1  sort    attach            empty 62  single kind        GOP kind           0 on fail
    {"CQuorinSequencerDiskH264",      H264,      8,    false,  32,    Multiple32UnlessPreEncoded,  true,   kH264Kinds,   kH264Kinds,     false,   0,    Kind16Only,  true,   false,         H264Types,  ZeroSkipsNegativeFails,  150,  151,  false,  true,      true,        AtSubmission,  true,   true,   false,         true,   true,   CreatesFile,      true,     PreEncodedOrH264,  PreEncodedOrH264,  false},
    {"CQuorinSequencerRAMH264",       H264,      8,    true,   0,     Multiple32UnlessPreEncoded,  false,  kH264Kinds,   kH264Kinds,     false,   1,    Always,      true,   false,         H264Types,  ZeroSkipsNegativeFails,  150,  151,  false,  false,     false,       InCallback,    false,  false,  true,          true,   false,  TrueWithoutFile,  false,    Unchanged,         PreEncodedOrH264,  false},
    {"CQuorinSequenceDiskHEVC",       Hevc,      21,   false,  32,    Multiple16By8,               true,   kHevcKinds,   kHevcKinds,     false,   0,    Always,      false,  true,          HevcTypes,  BoolResult,              177,  178,  true,   true,      false,       InCallback,    false,  true,   false,         false,  true,   CreatesFile,      true,     HevcKind,          HevcKind,          false},
    {"CQuorinSequenceRAWHEVC",        Hevc,      21,   true,   0,     Multiple16By8,               false,  kHevcKinds,   kHevcKinds,     false,   1,    Always,      false,  true,          HevcTypes,  BoolResult,              177,  178,  true,   true,      false,       InCallback,    false,  false,  true,          true,   false,  Unsupported,      false,    HevcKind,          HevcKind,          false},
    {"CQuorinSequencerDiskMPEG4",     Mpeg4,     22,   false,  32,    Multiple16By8,               true,   kMpeg4Kinds,  kH264Kinds,     false,   0,    Never,       true,   false,         NoGpu,      BoolResult,              150,  151,  false,  true,      false,       NoAsync,       false,  false,  false,         false,  true,   CreatesFile,      true,     Unchanged,         Mpeg4Kind,         false},
    {"CQuorinSequencerRAMMPEG4",      Mpeg4,     22,   true,   0,     Multiple16By8,               false,  kMpeg4Kinds,  kH264Kinds,     false,   1,    Always,      true,   false,         NoGpu,      BoolResult,              150,  151,  false,  false,     false,       NoAsync,       false,  false,  true,          false,  false,  TrueWithoutFile,  false,    Unchanged,         PreEncodedOrH264,  false},
    {"CQuorinSequencerDiskH264Loop",  H264Loop,  19,   false,  24,    Multiple32UnlessPreEncoded,  true,   kH264Kinds,   kH264Kinds,     false,   0,    Kind16Only,  true,   false,         H264Types,  ZeroSkipsNegativeFails,  150,  151,  false,  true,      true,        InCallback,    false,  true,   false,         false,  true,   CreatesFile,      false,    PreEncodedOrH264,  PreEncodedOrH264,  true},
    {"CQuorinSequencerRAMH264Loop",   H264Loop,  19,   true,   0,     Multiple32UnlessPreEncoded,  false,  kH264Kinds,   kH264Kinds,     true,    1,    Kind16Only,  true,   false,         H264Types,  ZeroSkipsNegativeFails,  150,  151,  false,  false,     false,       InCallback,    false,  false,  true,          false,  false,  TrueWithoutFile,  false,    Unchanged,         PreEncodedOrH264,  true},
};
// clang-format on

}  // namespace

// The span points at the static table, so it and references to its rows stay valid while the
// program runs.
std::span<const VideoSequencerTraits> AllVideoSequencerTraits() {
    return kRows;
}

// The codec and the memory flag together pick exactly one row: Hevc with true gives
// CQuorinSequenceRAWHEVC, with false CQuorinSequenceDiskHEVC. The result is a reference into the
// table, which a VideoRecordCore can hold for its whole life. A new codec needs both a disk and a
// memory row, because a pair that is not found ends up with the H.264 disk row instead of an
// error.
const VideoSequencerTraits& VideoSequencerTraitsOf(VideoCodec codec, bool inMemory) {
    for (const VideoSequencerTraits& row : kRows) {
        if (row.codec == codec && row.inMemory == inMemory) return row;
    }
    return kRows[0];  // every codec has both rows
}
