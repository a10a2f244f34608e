// The frame record of the video sequences, on disk and in memory, little-endian:
//
//   offset  size  field
//   0       4     u32 record size = payload length + 8 (head and payload, not the timestamp)
//   4       2     u16 key field: low 16 bits of the encoder's key value for a key frame, else 0
//   6       2     u16 GOP offset: frames since the key frame that opens the frame's GOP
//   8       n     payload, exactly as the encoder delivered it
//   8 + n   8     timestamp: i32 seconds since 1970 UTC, u16 milliseconds, u16 microseconds
//
// A record occupies size + 8 = n + 16 bytes; the next one begins at offset + size + 8. On disk
// the first record follows the 1024-byte sequence header and records follow without a gap.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "seqlib/Timestamps.h"

inline constexpr std::uint32_t kVideoFrameHeaderSize = 8;
// Head, payload and timestamp: the bytes a record takes beyond its payload.
inline constexpr std::uint32_t kVideoRecordOverhead =
    kVideoFrameHeaderSize + FrameTimestamp::kStoredSize;
// The largest payload whose record size still fits the u32 size field.
inline constexpr std::uint32_t kMaxVideoPayload = UINT32_MAX - kVideoFrameHeaderSize;

struct VideoFrameHeader {
    std::uint32_t size = 0;  // payload length + 8
    std::uint16_t keyField = 0;
    std::uint16_t gopOffset = 0;

    static constexpr std::uint32_t kStoredSize = kVideoFrameHeaderSize;
    static VideoFrameHeader Read(platform::ByteReader& reader) {
        platform::ByteReader stored = reader.Sub(kStoredSize);
        VideoFrameHeader header;
        header.size = stored.U32();
        header.keyField = stored.U16();
        header.gopOffset = stored.U16();
        return header;
    }
    void Write(platform::ByteWriter& writer) const {
        platform::ByteWriter stored = writer.Sub(kStoredSize);
        stored.U32(size);
        stored.U16(keyField);
        stored.U16(gopOffset);
    }
    // The key field of a frame an encoder flagged (or not) as a key frame.
    static std::uint16_t KeyField(bool keyFlag, std::uint32_t keyValue) {
        return keyFlag ? static_cast<std::uint16_t>(keyValue & 0xFFFF) : 0;
    }
};

// A record read from bytes: its head, the payload inside those bytes and the timestamp.
struct VideoFrameRecordView {
    VideoFrameHeader header;
    std::span<const std::uint8_t> payload;
    FrameTimestamp timestamp;
};

// The record at the start of `bytes`; empty when its size field is below 8 or the record with
// its timestamp does not fit in `bytes`.
std::optional<VideoFrameRecordView> ReadVideoFrameRecord(std::span<const std::uint8_t> bytes);

// The buffer in which a sequencer builds one record at a time: an encoder writes head and
// payload into it, or BuildFromPayload does, and the timestamp goes behind the payload.
// It is allocated at the first frame and grows, never shrinks, until Release.
class VideoRecordBuffer {
  public:
    bool Exists() const { return exists_; }
    std::uint64_t Capacity() const { return bytes_.size(); }
    std::uint8_t* Data() { return bytes_.data(); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

    // Grows the buffer to at least `capacity` bytes; false when memory runs out (the buffer
    // is then as it was).
    bool Reserve(std::uint64_t capacity);
    void Release();

    // Head and payload of a frame from an encoder, growing the buffer as needed; false, with
    // the buffer unchanged, when the payload is too long for a record or memory runs out.
    bool BuildFromPayload(bool keyFlag, std::uint32_t keyValue, std::uint16_t gopOffset,
                          std::span<const std::uint8_t> payload);
    // The head of the record now in the buffer; empty when the buffer has no room for it or
    // its size field leaves no room for the timestamp.
    std::optional<VideoFrameHeader> Header() const;
    // Puts the timestamp behind the payload of the record now in the buffer and returns the
    // whole record; empty when Header() is.
    std::optional<std::span<const std::uint8_t>> Seal(const FrameTimestamp& timestamp);

  private:
    std::vector<std::uint8_t> bytes_;
    bool exists_ = false;
};
