// Shared by the video core tests: a disk recording wired as a sequencer wires the core (header,
// sequence file, index, record core and store), and a reader of the bytes on disk that shares
// nothing with the code under test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "pixmorph/VideoEncoderCallback.h"
#include "platform/File.h"
#include "seqlib/SequenceHeader.h"
#include "video/VideoIndex.h"
#include "video/VideoRecordCore.h"
#include "video/VideoRecordStore.h"
#include "video/VideoSequencerTraits.h"

namespace video_test {

// Builds a small disk recording from predictable frames and picks the resulting bytes apart by
// fixed offsets. A test calls Submit, which queues a timestamp and metadata in the core, then
// Deliver, which passes the payload through OnEncodedFrame to StoreEncodedFrame. FileBytes then
// loads a file, empty if it does not open, and RecordAt and EntryAt cut it up with Field. Payload,
// StampOf and MetadataOf depend on their arguments alone, so a test can compute the expected bytes
// again instead of keeping them.
inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The little-endian unsigned value of `width` bytes at `at` (fails the test when outside).
inline std::uint64_t Field(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
    // EXPECT and not ASSERT, because a fatal assertion can't return from a function with a result;
    // the next line is what keeps the loop inside the vector.
    EXPECT_LE(at + width, bytes.size()) << "field at " << at << " outside " << bytes.size();
    if (at + width > bytes.size()) return 0;
    std::uint64_t value = 0;
    // Starts at the last byte, the most significant one: bytes 34 12 (hex) with width 2 give 12,
    // then 12 << 8 | 34 = 1234.
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

// Byte i is seed * 131 + i * 7 modulo 256: seed 1 gives 131, 138, 145 and seed 2 gives 6, 13, 20.
// As 131 is odd, seeds less than 256 apart differ in every byte.
inline std::vector<std::uint8_t> Payload(std::size_t length, unsigned seed) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes.push_back(static_cast<std::uint8_t>(seed * 131 + i * 7));
    return bytes;
}

// The three fields move at different rates, so a swapped or shifted field shows: frame 400 gives
// 400 milliseconds but 1200 % 1000 = 200 microseconds. The remainders keep both below 1000.
inline FrameTimestamp StampOf(unsigned frame) {
    return {static_cast<std::int32_t>(1'700'000'000 + frame),
            static_cast<std::uint16_t>(frame % 1000), static_cast<std::uint16_t>(frame * 3 % 1000)};
}

// One camera-info item whose bytes tell the frame.
inline MetadataList MetadataOf(unsigned frame) {
    YMetadata item;
    item.SetType(43);
    const std::vector<std::uint8_t> bytes = Payload(6, frame);
    item.SetData(bytes.data(), bytes.size());
    MetadataList metadata;
    EXPECT_TRUE(metadata.Append(item));
    return metadata;
}

// A frame as the independent reader finds it in a record on disk.
struct RecordOnDisk {
    // Counts the 8 leading bytes and the payload but not the 8 timestamp bytes behind them: a
    // payload of 24 gives size 32 and takes 40 bytes of the file.
    std::uint32_t size = 0;
    std::uint16_t keyField = 0;
    std::uint16_t gopOffset = 0;
    std::vector<std::uint8_t> payload;
    FrameTimestamp timestamp;
};

inline RecordOnDisk RecordAt(const std::vector<std::uint8_t>& file, std::size_t at) {
    RecordOnDisk record;
    record.size = static_cast<std::uint32_t>(Field(file, at, 4));
    record.keyField = static_cast<std::uint16_t>(Field(file, at + 4, 2));
    record.gopOffset = static_cast<std::uint16_t>(Field(file, at + 6, 2));
    // A size below 8 would put the payload's end before its start, and the extra 8 make sure the
    // timestamp fits too. On failure only the three leading fields are filled in.
    if (record.size < 8 || at + record.size + 8 > file.size()) {
        ADD_FAILURE() << "record at " << at << " of size " << record.size << " does not fit";
        return record;
    }
    record.payload.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          file.begin() + static_cast<std::ptrdiff_t>(at + record.size));
    record.timestamp.seconds = static_cast<std::int32_t>(Field(file, at + record.size, 4));
    record.timestamp.milliseconds =
        static_cast<std::uint16_t>(Field(file, at + record.size + 4, 2));
    record.timestamp.microseconds =
        static_cast<std::uint16_t>(Field(file, at + record.size + 6, 2));
    return record;
}

// An index entry as the independent reader finds it at byte (frame - 1) * 32 of `index`.
struct EntryOnDisk {
    std::int64_t offset = 0;
    std::uint32_t size = 0;
    FrameTimestamp timestamp;
    std::uint32_t reserved = 0;
    std::uint32_t keyValue = 0;
    std::uint32_t gopOffset = 0;
};

// `at` is a byte position, not a frame number: frame 3 starts at 64. Bounds are left to Field, so
// an entry past the end fails the test and reads as zeros.
inline EntryOnDisk EntryAt(const std::vector<std::uint8_t>& index, std::size_t at) {
    EntryOnDisk entry;
    entry.offset = static_cast<std::int64_t>(Field(index, at, 8));
    entry.size = static_cast<std::uint32_t>(Field(index, at + 8, 4));
    entry.timestamp.seconds = static_cast<std::int32_t>(Field(index, at + 12, 4));
    entry.timestamp.milliseconds = static_cast<std::uint16_t>(Field(index, at + 16, 2));
    entry.timestamp.microseconds = static_cast<std::uint16_t>(Field(index, at + 18, 2));
    entry.reserved = static_cast<std::uint32_t>(Field(index, at + 20, 4));
    entry.keyValue = static_cast<std::uint32_t>(Field(index, at + 24, 4));
    entry.gopOffset = static_cast<std::uint32_t>(Field(index, at + 28, 4));
    return entry;
}

// A disk video sequence recorded the way a disk sequencer records one: frames are submitted
// (queued) and then delivered by the "encoder" through OnEncodedFrame.
class DiskRecording : public CVideoEncoderCallback {
  public:
    // Members are initialised in the order of their declaration, so lock_, header_, sequence_ and
    // index_ must stay declared above core_ and store_, which are given them here.
    explicit DiskRecording(
        const std::wstring& path, bool useIndexFile = false,
        const VideoSequencerTraits& traits = VideoSequencerTraitsOf(VideoCodec::H264, false))
        : path_(path), core_(traits, lock_), store_(sequence_, index_, header_) {
        // The chain stops at the first step that fails, and a constructor has no result to return,
        // so tests ask Created() before they go on.
        created_ = sequence_.Open(path, platform::FileAccess::ReadWrite,
                                  platform::FileCreation::CreateAlways) &&
                   index_.Create(path, useIndexFile) && core_.Record().Reserve(64) && WriteHeader();
        core_.Reset();
    }

    bool Created() const { return created_; }
    VideoRecordCore& Core() { return core_; }
    VideoIndex& Index() { return index_; }
    SequenceHeader& Header() { return header_; }
    platform::File& Sequence() { return sequence_; }
    DiskVideoStore& Store() { return store_; }
    std::uint32_t NextFrame() const { return nextFrame_; }
    int Stored() const { return stored_; }

    bool Submit(const FrameTimestamp& timestamp, const MetadataList& metadata = {}) {
        return core_.QueueSubmittedFrame(timestamp, metadata);
    }
    // Carries no timestamp or metadata, so the matching Submit has to come first. The outcome
    // isn't returned either; Stored() tells whether the frame was accepted.
    void Deliver(bool keyFlag, std::uint32_t keyValue, std::uint16_t gopOffset,
                 std::span<const std::uint8_t> payload) {
        OnEncodedFrame(keyFlag ? 1 : 0, keyValue, gopOffset, payload.data(),
                       static_cast<std::uint32_t>(payload.size()));
    }
    void OnEncodedFrame(std::uint8_t keyFlag, std::uint32_t keyValue, std::uint16_t gopOffset,
                        const std::uint8_t* data, std::uint32_t length) override {
        if (core_.StoreEncodedFrame({keyFlag != 0, keyValue, gopOffset, {data, length}}, store_,
                                    nextFrame_)) {
            ++stored_;
        }
    }
    // The header writer's work: the appended copy when asked, then the header.
    bool WriteHeader(bool appendIndexCopy = false) {
        // Held across both steps, so that the index copy and the header are made under one hold of
        // the core's lock.
        std::lock_guard lock(core_.Lock());
        // The copy runs before the header is encoded, so anything it changes in header_ is in the
        // bytes written. A failed copy doesn't stop the header from being written, but the result
        // is still false.
        bool copied = !appendIndexCopy || index_.AppendIndexCopy(sequence_, header_);
        return WriteHeaderBytes() && copied;
    }

  private:
    bool WriteHeaderBytes() {
        std::array<std::uint8_t, seqlib::kSequenceHeaderSize> bytes{};
        header_.Encode(bytes);
        // Position 0 overwrites the header in place, however many records follow it.
        return sequence_.WriteExactAt(bytes.data(), bytes.size(), 0);
    }

    std::wstring path_;
    std::recursive_mutex lock_;
    SequenceHeader header_;
    platform::File sequence_;
    VideoIndex index_;
    VideoRecordCore core_;
    DiskVideoStore store_;
    std::uint32_t nextFrame_ = 1;
    // Atomic, so Stored() may be polled while another thread delivers; nextFrame_ is a plain
    // integer and should be read once deliveries have ended.
    std::atomic<int> stored_ = 0;
    bool created_ = false;
};

}  // namespace video_test
