/*
 * Packs the encoded frames of one GOP into a single record and unpacks such records into a cache
 * that hands single frames to images. Append fills the write buffer's items in order, and
 * BuildRecord lays them back to back behind the head. On the reading side LoadRecord,
 * LocateFrameInGopRecord and SplitGopRecord share one bounded walk over the frame records. In both
 * buffers item i holds frame first_ + i. Allocate has to come before the first Append, since a
 * buffer without items counts as full.
 */
#include "video/GopRecord.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <limits>
#include <new>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/DebugOutput.h"
#include "video/VideoFrameRecord.h"

namespace {

constexpr std::int32_t kH264RecordKind = 8;

// The count is signed, so a stored value above 32767 reads as negative and the walks then visit no
// frame.
struct GopRecordHead {
    std::uint32_t total = 0;
    std::int16_t count = 0;
};

GopRecordHead ReadHead(std::span<const std::uint8_t> record) {
    platform::ByteReader reader(record);
    platform::ByteReader head = reader.Sub(kGopRecordHeadSize);
    GopRecordHead result;
    result.total = head.U32();
    result.count = head.I16();
    return result;
}

// Calls visit(position, view) for the frame records of `record`, at most `count` of them, that
// lie wholly inside its first `bound` bytes; returns how many were visited.
template <typename Visit>
std::int32_t WalkFrames(std::span<const std::uint8_t> record, std::uint64_t bound,
                        std::int32_t count, Visit&& visit) {
    // The bound may come from the record's own total field or from a caller, so it is cut to the
    // bytes present: first() with a larger count is undefined behaviour.
    const std::span<const std::uint8_t> inside =
        record.first(static_cast<std::size_t>(std::min<std::uint64_t>(bound, record.size())));
    std::uint64_t position = kGopRecordHeadSize;
    std::int32_t visited = 0;
    while (visited < count && position < inside.size()) {
        const std::optional<VideoFrameRecordView> frame =
            ReadVideoFrameRecord(inside.subspan(static_cast<std::size_t>(position)));
        if (!frame) break;
        if (!visit(visited, inside.subspan(static_cast<std::size_t>(position)), *frame)) break;
        ++visited;
        // The size field covers head and payload but not the timestamp behind them. Frames of
        // sizes 100 and 50 take 108 and 58 bytes, so the walk stands at 6, then 114, and ends at
        // 172.
        position += std::uint64_t{frame->header.size} + FrameTimestamp::kStoredSize;
    }
    return visited;
}

// Swapping with an empty vector gives the memory back, where clear() would keep it. The items
// themselves stay, so the capacity in frames does not change.
void FreeItems(std::vector<GopFrame>& items) {
    for (GopFrame& item : items)
        std::vector<std::uint8_t>().swap(item.data);
}

}  // namespace

void GopWriteBuffer::Allocate(std::int32_t n) {
    items_.resize(items_.size() + static_cast<std::size_t>(std::max(n, 0)));
    first_ = 1;
    count_ = 0;
}

void GopWriteBuffer::Reset(std::int32_t firstIndex) {
    FreeItems(items_);
    count_ = 0;
    first_ = firstIndex;
}

bool GopWriteBuffer::Append(std::span<const std::uint8_t> record, const FrameTimestamp& timestamp) {
    if (IsFull() ||
        record.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    GopFrame& item = items_[static_cast<std::size_t>(count_)];
    try {
        item.data.assign(record.begin(), record.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    item.timestamp = timestamp;
    // Raised only once the copy has succeeded: after a failed one the next call fills the same
    // item.
    ++count_;
    return true;
}

bool GopWriteBuffer::GetFrameInfo(std::int32_t index, std::uint32_t& size,
                                  FrameTimestamp& timestamp) const {
    // With first_ 11 and three frames buffered, 11 to 13 are accepted. The 64-bit sum cannot
    // overflow for a high first index.
    if (index < first_ || std::int64_t{index} >= std::int64_t{first_} + count_) return false;
    const GopFrame& item = items_[static_cast<std::size_t>(index - first_)];
    size = static_cast<std::uint32_t>(std::max(item.Length() - 8, 0));
    timestamp = item.timestamp;
    return true;
}

std::vector<std::uint8_t> GopWriteBuffer::BuildRecord(std::int32_t fixedSize) const {
    const bool fixed = fixedSize > 0;
    const bool room = !fixed || fixedSize >= static_cast<std::int32_t>(kGopRecordMinimumSize);
    // Starts at 8 although the head takes 6 bytes, because the total counts two more; a fixed size
    // must hold those two as well.
    std::uint64_t total = kGopRecordMinimumSize;
    std::int32_t taken = 0;
    bool overflow = false;
    for (const GopFrame& item : items_) {
        // The first empty item ends the GOP, not count_, so Reset must have freed the previous
        // GOP's data or its leftover frames would be packed too. The cap keeps the count within
        // its 16-bit field.
        if (item.Length() <= 0 || taken == std::numeric_limits<std::int16_t>::max()) break;
        // With a fixed size of 170 and frame records of 108 and 58 bytes, the first brings the
        // total to 116 and the second would make it 174, so the record counts one frame. The
        // frames behind it are dropped too, which keeps the stored ones consecutive.
        if (fixed && (!room || total + item.data.size() > static_cast<std::uint64_t>(fixedSize))) {
            overflow = true;
            break;
        }
        total += item.data.size();
        ++taken;
    }
    if (overflow) {
        wchar_t text[96];
        std::swprintf(text, std::size(text), L"Fix size (%d) too small overflow at frame %d",
                      fixedSize, taken);
        platform::DebugOutput(text);
    }
    // A total past the u32 field cannot be stored: such a GOP gives no record.
    if (total > std::numeric_limits<std::uint32_t>::max()) return {};
    const std::uint64_t size = fixed && room ? static_cast<std::uint64_t>(fixedSize) : total;
    std::vector<std::uint8_t> record;
    try {
        record.resize(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    platform::ByteWriter writer(record);
    // The total tells the bytes in use, not the fixed size: 116 in the 170-byte record, so a
    // reader can tell frames from zero fill.
    writer.U32(static_cast<std::uint32_t>(total));
    writer.I16(static_cast<std::int16_t>(taken));
    for (std::int32_t i = 0; i < taken; ++i)
        writer.Bytes(items_[static_cast<std::size_t>(i)].data);
    return record;
}

std::int64_t GopWriteBuffer::WriteRecord(platform::File& file, std::uint64_t offset,
                                         std::int32_t fixedSize) const {
    const std::vector<std::uint8_t> record = BuildRecord(fixedSize);
    // BuildRecord gives at least 8 bytes when it succeeds, so an empty record means failure and
    // nothing is written.
    if (record.empty() || !file.WriteExactAt(record.data(), record.size(), offset)) return -1;
    return static_cast<std::int64_t>(record.size());
}

void GopReadCache::Allocate(std::int32_t n) {
    items_.resize(items_.size() + static_cast<std::size_t>(std::max(n, 0)));
    first_ = 1;
    count_ = 0;
}

void GopReadCache::Clear() {
    FreeItems(items_);
    first_ = 1;
    count_ = 0;
}

void GopReadCache::LoadRecord(std::int32_t firstIndex, std::span<const std::uint8_t> record,
                              std::int32_t limit) {
    FreeItems(items_);
    const GopRecordHead head = ReadHead(record);
    first_ = firstIndex;
    reserved_ = 0;
    count_ = head.count;
    const std::uint64_t bound = limit > 0 ? static_cast<std::uint64_t>(limit) : head.total;
    // Capped at the capacity because the visitor indexes items_ by position, and the record may
    // count more frames than the cache has items.
    WalkFrames(record, bound, std::min<std::int32_t>(head.count, Capacity()),
               [&](std::int32_t i, std::span<const std::uint8_t> bytes,
                   const VideoFrameRecordView& frame) {
                   GopFrame& item = items_[static_cast<std::size_t>(i)];
                   try {
                       item.data.assign(bytes.begin(), bytes.begin() + frame.header.size);
                   } catch (const std::bad_alloc&) {
                       return false;
                   }
                   item.timestamp = frame.timestamp;
                   return true;
               });
}

void GopReadCache::CopyFrom(const GopWriteBuffer& buffer) {
    FreeItems(items_);
    first_ = buffer.GetFirstIndex();
    count_ = 0;
    for (std::int32_t i = 0; i < buffer.Count() && i < Capacity(); ++i) {
        GopFrame& item = items_[static_cast<std::size_t>(i)];
        try {
            item.data = buffer.Item(i).data;
        } catch (const std::bad_alloc&) {
            break;
        }
        item.timestamp = buffer.Item(i).timestamp;
        ++count_;
    }
}

const GopFrame* GopReadCache::Loaded(std::int32_t index) const {
    const std::int64_t at = std::int64_t{index} - first_;
    // Both upper limits are needed: count_ is taken from the record and may exceed the items there
    // are. A negative count finds nothing.
    if (at < 0 || at >= count_ || at >= Capacity()) return nullptr;
    const GopFrame& item = items_[static_cast<std::size_t>(at)];
    // A frame behind a damaged or cut-off record holds no head: nothing to hand out.
    return item.data.size() < kVideoFrameHeaderSize ? nullptr : &item;
}

bool GopReadCache::GetFrame(std::int32_t index, CQuorinImage& image) const {
    const GopFrame* item = Loaded(index);
    if (item == nullptr) return false;
    // A block of length + 8 bytes: its size word is the record's own size field. The kind
    // stays; an image without user data (kind 0, whose block nothing would free) gets the
    // kind of an H.264 record.
    const std::int32_t kind = image.GetImageData()->userDataKind != 0
                                  ? image.GetImageData()->userDataKind
                                  : kH264RecordKind;
    std::uint8_t* block = image.AllocateUserData(kind, item->Length() - 4);
    if (block == nullptr) return false;
    std::memcpy(block, item->data.data(), item->data.size());
    image.SetTimestamp(item->timestamp.seconds, item->timestamp.milliseconds,
                       item->timestamp.microseconds);
    return true;
}

bool LocateFrameInGopRecord(std::int32_t n, std::span<const std::uint8_t> record,
                            std::uint32_t& size, FrameTimestamp& timestamp) {
    const GopRecordHead head = ReadHead(record);
    if (n < 1 || n > head.count) return false;
    bool found = false;
    // Frame records differ in length, so the walk has to pass the n - 1 records before the wanted
    // one. If one of those is damaged, the frame is not found and the outputs keep their values.
    WalkFrames(
        record, record.size(), n,
        [&](std::int32_t i, std::span<const std::uint8_t>, const VideoFrameRecordView& frame) {
            if (i + 1 == n) {
                size = frame.header.size;
                timestamp = frame.timestamp;
                found = true;
            }
            return true;
        });
    return found;
}

std::int32_t SplitGopRecord(std::span<const std::uint8_t> record, std::vector<std::uint32_t>& sizes,
                            std::vector<std::int32_t>& seconds,
                            std::vector<std::uint16_t>& milliseconds,
                            std::vector<std::uint16_t>& microseconds) {
    const GopRecordHead head = ReadHead(record);
    // Bounded by the bytes given, not by the total field as in LoadRecord.
    return WalkFrames(
        record, record.size(), head.count,
        [&](std::int32_t, std::span<const std::uint8_t>, const VideoFrameRecordView& frame) {
            sizes.push_back(frame.header.size);
            seconds.push_back(frame.timestamp.seconds);
            milliseconds.push_back(frame.timestamp.milliseconds);
            microseconds.push_back(frame.timestamp.microseconds);
            return true;
        });
}
