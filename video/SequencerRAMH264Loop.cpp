/*
 * Keeps a loop recording in memory, with one byte block per GOP in records_ and one metadata list
 * per frame in slots_. A GOP buffered in writeBuffer_ turns into a block in StoreGop, and LoadGop
 * hands a block to readCache_ when its frames are read. Create has to succeed before frames are
 * accepted, because Ready and WriteRefusal go by the two indices that it sets to 1 and Close sets
 * to 0. The public accessors take the core's lock, while the private overrides take none
 * themselves.
 */
#include "video/SequencerRAMH264Loop.h"

#include <mutex>
#include <new>

#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"

namespace {

const VideoSequencerTraits& MemoryLoopTraits() {
    return VideoSequencerTraitsOf(VideoCodec::H264Loop, true);
}

}  // namespace

CQuorinSequencerRAMH264Loop::CQuorinSequencerRAMH264Loop() : GopLoopSequencer(MemoryLoopTraits()) {}

CQuorinSequencerRAMH264Loop::~CQuorinSequencerRAMH264Loop() {
    StopPlayback();
    // Close does not stop the encoder, so this has to be done separately and before it.
    StopEncoding();  // its last callbacks still find the buffers
    Close();
}

bool CQuorinSequencerRAMH264Loop::Create(std::int32_t gopLength, std::int32_t bitRate,
                                         std::int32_t gpuType, std::int32_t gpuIndex) {
    // Frames a previous recording's asynchronous encoder still holds are delivered (and their
    // queue entries taken) first; the encoder's callback takes the lock, so it is not held here.
    StopEncoding();
    Close();
    std::lock_guard lock(core_.Lock());
    core_.StartRecording(logCompressSize_);  // "LogCompressSize"
    header_.SetDefaults();
    coder_.ResetEncoderState();
    // Frames are numbered into GOPs by this length: it must give whole GOP records.
    if (!StartBuffers(gopLength)) return SetError(kErrNoSequenceOrInvalidImage);
    // Created tests for these values. When StartBuffers fails they stay at the 0 left by Close,
    // and WriteRefusal turns frames away.
    readIndex_ = writeIndex_ = 1;
    coder_.BindEncoder(gpuType, gpuIndex, &relay_);
    header_.gopLength = gopLength;
    header_.bitRate = bitRate;
    return SetError(kErrSuccess);
}

// Goes by the metadata slots, so a sequencer just created reads as not open until StoreMetadata
// has added the first one.
bool CQuorinSequencerRAMH264Loop::IsOpen() {
    std::lock_guard lock(core_.Lock());
    return !slots_.empty();
}

bool CQuorinSequencerRAMH264Loop::SortByTimestamp() {
    return SetError(kErrFunctionUnsupported);
}

// The span points into records_ and outlives the lock, so it must not be used once this GOP is
// recorded again, cut off or closed.
std::span<const std::uint8_t> CQuorinSequencerRAMH264Loop::GopBlock(std::uint32_t k) {
    std::lock_guard lock(core_.Lock());
    if (k >= records_.size()) return {};
    return records_[k];
}

std::uint32_t CQuorinSequencerRAMH264Loop::GopBlockCount() {
    std::lock_guard lock(core_.Lock());
    return static_cast<std::uint32_t>(records_.size());
}

const std::vector<std::uint8_t>* CQuorinSequencerRAMH264Loop::RecordOf(std::uint32_t frame) const {
    const std::size_t k = (frame - 1) / Gop();
    if (frame == 0 || k >= records_.size() || records_[k].empty()) return nullptr;
    return &records_[k];
}

bool CQuorinSequencerRAMH264Loop::StoreGop() {
    // First indices count from 1: at GOP length 15, a buffer starting at frame 31 goes to block 30
    // / 15 = 2.
    const std::size_t k = static_cast<std::size_t>(writeBuffer_.GetFirstIndex() - 1) / Gop();
    std::vector<std::uint8_t> block = writeBuffer_.BuildRecord(FixedSize());
    if (block.empty()) return false;
    try {
        // Blocks passed over by the growth stay empty, which RecordOf treats as not stored.
        if (records_.size() <= k) records_.resize(k + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    records_[k] = std::move(block);  // a GOP recorded again replaces its old record
    return true;
}

bool CQuorinSequencerRAMH264Loop::StoreMetadata(std::uint32_t frame, const MetadataList& metadata) {
    try {
        if (slots_.size() < frame) slots_.resize(frame);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return slots_[frame - 1].Assign(metadata);
}

// The result is true even when no block exists; the cache is then left as it was.
bool CQuorinSequencerRAMH264Loop::LoadGop(std::uint32_t frame) {
    if (const std::vector<std::uint8_t>* record = RecordOf(frame))
        readCache_.LoadRecord(static_cast<std::int32_t>(GopStartOf(frame)), *record, FixedSize());
    return true;
}

std::optional<FrameTimestamp> CQuorinSequencerRAMH264Loop::StoredTimestamp(std::uint32_t frame) {
    const std::vector<std::uint8_t>* record = RecordOf(frame);
    std::uint32_t size = 0;
    FrameTimestamp timestamp;
    // Position within the GOP, from 1: at GOP length 15, frame 17 gives 16 % 15 + 1 = 2.
    const auto position = static_cast<std::int32_t>((frame - 1) % Gop() + 1);
    if (record == nullptr || !LocateFrameInGopRecord(position, *record, size, timestamp))
        return std::nullopt;
    return timestamp;
}

void CQuorinSequencerRAMH264Loop::AttachMetadata(CQuorinImage& image, std::uint32_t frame) {
    if (frame >= 1 && frame <= slots_.size())
        image.GetImageData()->metadata.Assign(slots_[frame - 1]);
}

// Drops frame `start` and all behind it; `start` must be at least 1. At GOP length 15, start 31
// keeps 2 blocks and 30 slots.
void CQuorinSequencerRAMH264Loop::CutStorage(std::uint32_t start) {
    const std::size_t gops = (start - 1) / Gop();
    if (records_.size() > gops) records_.resize(gops);
    if (slots_.size() > start - 1) slots_.resize(start - 1);
}

bool CQuorinSequencerRAMH264Loop::Close() {
    StopPlayback();
    std::lock_guard lock(core_.Lock());
    records_.clear();
    slots_.clear();
    header_.SetDefaults();
    header_.allocatedFrames = 0;
    readIndex_ = writeIndex_ = 0;
    // Without the record buffer a late encoder callback stores nothing.
    core_.Record().Release();
    core_.Planes().Release();
    ReleaseBuffers();
    return SetError(kErrSuccess);
}
