/*
 * Parses stored frame records and builds them in a reusable buffer. A record is a header, its
 * payload and a timestamp, where the header's size covers header and payload but not the
 * timestamp. The buffer is filled by BuildFromPayload or from outside after Reserve, and Seal then
 * adds the timestamp behind the payload.
 */
#include "video/VideoFrameRecord.h"

#include <new>

std::optional<VideoFrameRecordView> ReadVideoFrameRecord(std::span<const std::uint8_t> bytes) {
    platform::ByteReader reader(bytes);
    VideoFrameRecordView record;
    record.header = VideoFrameHeader::Read(reader);
    // A smaller size would wrap in the subtraction below and ask for a huge payload.
    if (!reader.Ok() || record.header.size < kVideoFrameHeaderSize) return std::nullopt;
    record.payload = reader.Bytes(std::uint64_t{record.header.size} - kVideoFrameHeaderSize);
    record.timestamp = FrameTimestamp::Read(reader);
    if (!reader.Ok()) return std::nullopt;
    return record;
}

bool VideoRecordBuffer::Reserve(std::uint64_t capacity) {
    if (capacity > bytes_.max_size()) return false;
    try {
        // Only grows, so a smaller request keeps the larger buffer and its bytes.
        if (capacity > bytes_.size()) bytes_.resize(static_cast<std::size_t>(capacity));
    } catch (const std::bad_alloc&) {
        return false;
    }
    exists_ = true;
    return true;
}

void VideoRecordBuffer::Release() {
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<std::uint8_t>().swap(bytes_);
    exists_ = false;
}

bool VideoRecordBuffer::BuildFromPayload(bool keyFlag, std::uint32_t keyValue,
                                         std::uint16_t gopOffset,
                                         std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxVideoPayload) return false;
    if (!Reserve(std::uint64_t{payload.size()} + kVideoRecordOverhead)) return false;
    // Writes header and payload only; the space reserved beyond them is left for Seal.
    platform::ByteWriter writer(bytes_);
    VideoFrameHeader{static_cast<std::uint32_t>(payload.size() + kVideoFrameHeaderSize),
                     VideoFrameHeader::KeyField(keyFlag, keyValue), gopOffset}
        .Write(writer);
    writer.Bytes(payload);
    return writer.Ok();
}

std::optional<VideoFrameHeader> VideoRecordBuffer::Header() const {
    platform::ByteReader reader(bytes_);
    const VideoFrameHeader header = VideoFrameHeader::Read(reader);
    // Summed in 64 bits, so a size near 2^32 cannot wrap and pass.
    if (!reader.Ok() || header.size < kVideoFrameHeaderSize ||
        std::uint64_t{header.size} + FrameTimestamp::kStoredSize > bytes_.size()) {
        return std::nullopt;
    }
    return header;
}

std::optional<std::span<const std::uint8_t>> VideoRecordBuffer::Seal(
    const FrameTimestamp& timestamp) {
    const std::optional<VideoFrameHeader> header = Header();
    if (!header) return std::nullopt;
    const std::uint64_t length = std::uint64_t{header->size} + FrameTimestamp::kStoredSize;
    platform::ByteWriter writer{std::span(bytes_).first(static_cast<std::size_t>(length))};
    writer.Skip(header->size);
    timestamp.Write(writer);
    // Cut to this record's length, since older bytes may follow. The span points into the buffer
    // and is invalid once Reserve grows it or Release frees it.
    return std::span<const std::uint8_t>(bytes_).first(static_cast<std::size_t>(length));
}
