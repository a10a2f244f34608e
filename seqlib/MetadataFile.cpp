/*
 * Holds one frame's metadata items in memory and puts a lock and an exception barrier in front of
 * the disk file that stores them. FrameMetadata passes its calls to the unit it owns, which keeps
 * the serialised size up to date as items are added. YMetadataFile locks, then forwards to disk_,
 * which is set only from a successful Create or Open until the next close. Opening, closing,
 * reading and writing run inside Guarded, so that an exception there reaches the caller as false.
 */
#include "seqlib/MetadataFile.h"

#include <algorithm>
#include <new>

#include "platform/File.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/MetadataFileDisk.h"

// ---- CQuorinMetadataUnit, FrameMetadata ----

// ---- MetadataFileHeader ----

namespace {

// The stored i32 fields in their order; Read and Write both walk this one list.
template <typename Header, typename Visit>
void ForEachHeaderField(Header& h, Visit&& visit) {
    // Write passes a const header, so the same list gives read-only fields there and writable ones
    // in Read. The order is the file format.
    for (auto* field :
         {&h.version, &h.headerSize, &h.frameCount, &h.fixedRecordSize, &h.infoSize, &h.leadSize}) {
        visit(*field);
    }
}

}  // namespace

MetadataFileHeader MetadataFileHeader::Read(platform::ByteReader& reader) {
    platform::ByteReader stored = reader.Sub(kStoredSize);
    MetadataFileHeader header;
    ForEachHeaderField(header, [&](std::int32_t& field) { field = stored.I32(); });
    // The six fields take 24 bytes and the reserved block the other 232, which makes up the 256
    // stored.
    const std::span<const std::uint8_t> reserved = stored.Bytes(sizeof header.reserved);
    std::copy(reserved.begin(), reserved.end(), header.reserved);
    return header;
}

void MetadataFileHeader::Write(platform::ByteWriter& writer) const {
    platform::ByteWriter stored = writer.Sub(kStoredSize);
    ForEachHeaderField(*this, [&](std::int32_t field) { stored.I32(field); });
    stored.Bytes(reserved);
}

CQuorinMetadataUnit::~CQuorinMetadataUnit() = default;

void CQuorinMetadataUnit::AddItem(std::unique_ptr<YMetadata> item) {
    if (!item) return;
    // The 8 bytes are the item's type and length words: items of 10 and 0 bytes make 18 + 8 = 26.
    // The length is taken now, so resizing an item's data later through GetItem does not change
    // the sum.
    totalSize_ += std::int64_t{item->Length()} + 8;
    items_.push_back(std::move(item));
}

bool CQuorinMetadataUnit::AddCopy(const YMetadata& item) {
    try {
        auto copy = std::make_unique<YMetadata>();
        if (!copy->CopyFrom(item)) return false;
        AddItem(std::move(copy));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::int32_t CQuorinMetadataUnit::Clear() {
    const std::int32_t count = GetCount();
    // Pointers obtained from GetItem dangle from here on.
    items_.clear();
    totalSize_ = 0;
    return count;
}

YMetadata* CQuorinMetadataUnit::GetItem(std::int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

// The unit is made once and never replaced, so the forwarding methods use it without a null check.
FrameMetadata::FrameMetadata() : unit_(std::make_unique<CQuorinMetadataUnit>()) {}

// Delegating to the default constructor creates the unit that Assign fills. A copy has no way to
// return Assign's result, so code that must know whether all items arrived calls Assign itself.
FrameMetadata::FrameMetadata(const FrameMetadata& other) : FrameMetadata() {
    Assign(other);
}

FrameMetadata& FrameMetadata::operator=(const FrameMetadata& other) {
    Assign(other);
    return *this;
}

FrameMetadata::~FrameMetadata() = default;

bool FrameMetadata::Assign(const FrameMetadata& other) {
    // This test must come before Clear, which would otherwise empty the source too.
    if (&other == this) return true;
    Clear();
    for (std::int32_t i = 0; i < other.GetCount(); ++i) {
        // The items copied so far stay in place on failure.
        if (!AddCopy(*other.GetItem(i))) return false;
    }
    return true;
}

void FrameMetadata::AddItem(std::unique_ptr<YMetadata> item) {
    unit_->AddItem(std::move(item));
}

bool FrameMetadata::AddCopy(const YMetadata& item) {
    return unit_->AddCopy(item);
}

void FrameMetadata::Clear() {
    unit_->Clear();
}

YMetadata* FrameMetadata::GetItem(std::int32_t index) const {
    return unit_->GetItem(index);
}

std::int32_t FrameMetadata::GetCount() const {
    return unit_->GetCount();
}

std::int64_t FrameMetadata::GetTotalSize() const {
    return unit_->GetTotalSize();
}

CQuorinMetadataFile::~CQuorinMetadataFile() = default;

// ---- YMetadataFile ----

namespace {

// Runs `action`; an exception becomes `failure`, logged with `text` when there is one.
template <typename Result, typename Action>
Result Guarded(const wchar_t* text, Result failure, Action&& action) {
    try {
        return action();
    } catch (...) {
        // Only exceptions are logged here; an action that simply returns false passes through
        // silently.
        if (text) LogText(text);
        return failure;
    }
}

}  // namespace

YMetadataFile::YMetadataFile() = default;

YMetadataFile::~YMetadataFile() {
    std::lock_guard guard(lock_);
    // An exception leaving a destructor would terminate the program.
    Guarded(L"Error on YMetadataFile destruction", false, [&] { return CloseLocked(); });
}

bool YMetadataFile::Create(std::wstring_view path, std::int32_t fixedRecordSize,
                           std::int32_t infoSize) {
    std::lock_guard guard(lock_);
    return Guarded(L"Error in YMetadataFile Create", false, [&] {
        // The old file goes first, even if the new one then fails. Closing may delete the file at
        // path_, which would hit the new file if both had the same path.
        CloseLocked();
        // Held here until it is open, so that a failure (or an exception) closes it again.
        auto disk = std::make_unique<CQuorinMetadataFileDisk>();
        if (!disk->Create(path, fixedRecordSize, infoSize)) return false;
        path_ = path;
        created_ = true;
        // Set last, so that an exception while the path is copied leaves no file open.
        disk_ = std::move(disk);
        return true;
    });
}

bool YMetadataFile::Open(std::wstring_view path, bool readOnly) {
    std::lock_guard guard(lock_);
    // No text is passed because the message below covers exceptions and plain failures alike.
    const bool opened = Guarded(nullptr, false, [&] {
        CloseLocked();
        auto disk = std::make_unique<CQuorinMetadataFileDisk>();
        if (!disk->Open(path, readOnly)) return false;
        path_ = path;
        created_ = false;
        disk_ = std::move(disk);
        return true;
    });
    if (!opened) {
        // A string_view need not end in a null character, which %ls requires, hence the copy.
        const std::wstring shown(path);
        LogPrintf(L"Failed to open '%ls'.\n", shown.c_str());
    }
    return opened;
}

bool YMetadataFile::Close() {
    std::lock_guard guard(lock_);
    return Guarded(L"Error in YMetadataFile Close", false, [&] { return CloseLocked(); });
}

// A file that this object created and that holds no frame is deleted; one it only opened is
// never deleted.
bool YMetadataFile::CloseLocked() {
    if (!disk_) return true;
    // The count must be read before closing, because the disk file's Close resets its header. Read
    // afterwards it would be 0, and every file made by Create would be deleted.
    const std::int32_t frames = disk_->GetFrameCount();
    const bool closed = disk_->Close();
    disk_.reset();
    // Lead metadata does not count as a frame, nor does a WriteFrame call without items, so a
    // created file holding nothing else is removed too.
    if (frames == 0 && created_ && !path_.empty()) platform::DeleteWithIndexStream(path_);
    path_.clear();
    created_ = false;
    return closed;
}

bool YMetadataFile::IsOpen() const {
    std::lock_guard guard(lock_);
    return disk_ != nullptr;
}

std::wstring YMetadataFile::GetFileName() const {
    std::lock_guard guard(lock_);
    return path_;
}

bool YMetadataFile::WriteLeadMetadata(const FrameMetadata& metadata) {
    std::lock_guard guard(lock_);
    // The disk file refuses a lead block once a frame is stored, since the records start right
    // behind it.
    return Guarded(L"Error in YMetadataFile WriteLeadMetadata", false,
                   [&] { return disk_ && disk_->WriteLeadMetadata(metadata); });
}

bool YMetadataFile::ReadLeadMetadata(FrameMetadata& metadata) {
    std::lock_guard guard(lock_);
    return Guarded(nullptr, false, [&] { return disk_ && disk_->ReadLeadMetadata(metadata); });
}

bool YMetadataFile::WriteFrame(std::int32_t frameIndex, const FrameMetadata& metadata) {
    std::lock_guard guard(lock_);
    // With variable-size records an index below the frame count is refused; with a fixed size the
    // frame is overwritten.
    return Guarded(L"Error in YMetadataFile Write", false,
                   [&] { return disk_ && disk_->WriteFrame(frameIndex, metadata); });
}

bool YMetadataFile::ReadFrame(std::int32_t frameIndex, FrameMetadata& metadata) {
    std::lock_guard guard(lock_);
    // An index past the end reads the last frame: with 10 frames, index 12 gives frame 9. Without
    // an open file the caller's items are left as they were.
    return Guarded(nullptr, false, [&] { return disk_ && disk_->ReadFrame(frameIndex, metadata); });
}

std::int32_t YMetadataFile::GetFrameCount() const {
    std::lock_guard guard(lock_);
    return disk_ ? disk_->GetFrameCount() : 0;
}

std::int32_t YMetadataFile::GetFixedRecordSize() const {
    std::lock_guard guard(lock_);
    return disk_ ? disk_->GetFixedRecordSize() : 0;
}

std::int32_t YMetadataFile::GetInfoSize() const {
    std::lock_guard guard(lock_);
    return disk_ ? disk_->GetInfoSize() : 0;
}

void YMetadataFile::Flush() {
    std::lock_guard guard(lock_);
    // Writes the waiting index entries and a changed header now instead of at the flush thread's
    // next one-second round.
    if (disk_) disk_->Flush();
}
