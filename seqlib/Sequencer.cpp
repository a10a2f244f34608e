/*
 * Supplies what a sequencer can do without knowing its storage: default bodies for the virtual
 * operations, access to the header copy in memory, plane pointers and pixel gathering for images,
 * and time searches. Storage comes from the subclass, which the searches reach through
 * GetFrameTimestamp and GetReadIndex, and the storing setters through Flush. Display positions and
 * searches go through a DisplayOrder built for the call from the frame count and loop start, so a
 * lookup works on one fixed view of the sequence. The receiver and the base frame count are read
 * under locks of their own; the other header accessors take none.
 */
#include "seqlib/Sequencer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/AlignedBuffer.h"
#include "platform/Registry.h"
#include "seqlib/Codes.h"
#include "seqlib/Timestamps.h"

using namespace seqlib;

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Tessal";
constexpr std::uint32_t kSequencerBayerFormats[] = {101, 113, 115, 132, 134, 138};
constexpr std::uint32_t kFirstTofFormat = 4000;
constexpr std::uint32_t kLastTofFormat = 4005;

// Format 300 whose planes the image keeps apart from plane0.
bool HasOwnPlanes(const CQuorinImage& image) {
    // With just one of the two pointers set, the image counts as contiguous and its pixels are
    // read from plane0 alone.
    const ImageData& data = *image.GetImageData();
    return image.GetImageInfo()->imageFormat == kFormatBgrPlanar && data.plane1 != nullptr &&
           data.plane2 != nullptr;
}

// Creates the settings key when it is missing; an absent value or 0 means no logging. The
// constructor calls this once per object, so a later registry change does not reach an existing
// sequencer, whereas SetLogCompressSize does.
bool ReadLogCompressSizeSetting() {
    platform::Registry registry = platform::Registry::CurrentUser();
    if (!registry.KeyExists(kSettingsKey)) registry.CreateKey(kSettingsKey);
    const std::optional<std::uint32_t> value = registry.GetDword(kSettingsKey, L"LogCompressSize");
    return value.has_value() && *value != 0;
}

// Display order of a loop-recorded sequence, computed rather than tabulated: with the oldest
// frame L (2 .. count) the positions 1 .. count show L .. count, then 1 .. L - 1. A loop start
// outside 2 .. count (0, 1, or past a shortened sequence) leaves the recording order.
class DisplayOrder {
  public:
    // 0 doubles as the mark for recording order. A negative header value arrives here as a huge
    // unsigned number, for example -1 as 4294967295, and is rejected by the comparison with the
    // count.
    DisplayOrder(std::uint32_t count, std::uint32_t loopStart)
        : count_(count), loopStart_(loopStart >= 2 && loopStart <= count ? loopStart : 0) {}

    bool Looped() const { return loopStart_ != 0; }
    std::uint32_t Count() const { return count_; }

    // 0 for position 0 and for positions past the count.
    std::uint32_t FrameAt(std::uint64_t position) const {
        // Recording order passes the position through unchecked; the range test below belongs to
        // loop order.
        if (!Looped()) return static_cast<std::uint32_t>(position);
        if (position == 0 || position > count_) return 0;
        // With count 5 and loop start 3, position 1 gives 3 and position 3 gives 5, while position
        // 4 gives 6, past the count, and wraps to frame 1. The 64-bit sum cannot overflow before
        // the wrap is tested.
        const std::uint64_t shifted = position + loopStart_ - 1;
        return static_cast<std::uint32_t>(shifted <= count_ ? shifted : shifted - count_);
    }
    std::uint32_t PositionOf(std::uint32_t frame) const {
        if (!Looped()) return frame;
        if (frame == 0 || frame > count_) return 0;
        // The inverse of FrameAt: with count 5 and loop start 3, frames 3 to 5 take positions 1 to
        // 3, then frames 1 and 2 follow those three as positions 4 and 5.
        if (frame >= loopStart_) return frame - loopStart_ + 1;
        return frame + (count_ - loopStart_ + 1);
    }

  private:
    std::uint32_t count_;
    std::uint32_t loopStart_;
};

FrameTimestamp MakeTimestamp(std::int32_t seconds, std::uint16_t milliseconds,
                             std::uint16_t microseconds) {
    FrameTimestamp timestamp;
    timestamp.seconds = seconds;
    timestamp.milliseconds = milliseconds;
    timestamp.microseconds = microseconds;
    return timestamp;
}

// Sets `plane` to `base + offset` when the offset lies inside the buffer, else null.
void PlaceInBuffer(std::uint8_t*& plane, std::uint8_t* base, std::uint64_t offset,
                   std::size_t capacity) {
    // An offset equal to the capacity is already outside and gives null. The test concerns the
    // first byte of the plane, as no length is passed in.
    plane = (base != nullptr && offset < capacity) ? base + offset : nullptr;
}

}  // namespace

YSequencer::YSequencer() : logCompressSize_(ReadLogCompressSizeSetting()) {}

YSequencer::~YSequencer() {
    // Subclasses stop playback before their storage goes; this is the last guard, so that no
    // thread outlives the object (one deleting its sequencer from a callback is let go).
    StopPlayback();
    // StopPlayback does not wait when it runs on the playback thread itself, so the thread can
    // still be joinable here, and destroying a joinable std::thread terminates the program.
    if (playbackThread_.joinable()) playbackThread_.detach();
    frontImage_.Release(true);
    backImage_.Release(true);
}

// --- Base bodies of the virtual operations ----------------------------------------------------

std::uint32_t YSequencer::GetFrameCount() {
    // Writers (an asynchronous encoder's thread among them) move the count under this lock.
    std::lock_guard lock(fileLock_);
    return header_.allocatedFrames;
}

void YSequencer::SetLoopStart(std::uint32_t frame) {
    // Stored as given, without a range check; DisplayOrder decides at each use whether the value
    // fits the frame count of that moment.
    header_.loopStart = static_cast<std::int32_t>(frame);
}

std::uint32_t YSequencer::GetLoopStart() {
    return static_cast<std::uint32_t>(header_.loopStart);
}

bool YSequencer::SetCallbacks(YSequencerCallbacks* callbacks, std::uintptr_t user1,
                              std::uintptr_t user2) {
    {
        std::lock_guard lock(receiverLock_);
        // Replacing null by the built-in object lets notifications call through the pointer
        // without a test. All three values change under one lock, so a notification cannot pair a
        // new object with old user values.
        receiver_ = {callbacks != nullptr ? callbacks : &builtInCallbacks_, user1, user2};
    }
    return SetError(kErrSuccess);
}

// Because the copy is used after the lock is released, a callback may itself call SetCallbacks
// without deadlocking on this non-recursive mutex. It also means that a notification already under
// way can still reach the previous object after SetCallbacks has returned, so that object must
// outlive it.
YSequencer::Receiver YSequencer::CurrentReceiver() {
    std::lock_guard lock(receiverLock_);
    return receiver_;
}

// The base reports success without reordering anything.
bool YSequencer::SortByTimestamp() {
    return SetError(kErrSuccess);
}

bool YSequencer::AttachMetadataFile(std::int32_t, std::int32_t) {
    return false;
}

bool YSequencer::Preallocate(std::uint32_t, std::uint32_t) {
    return SetError(kErrFeatureUnsupported);
}

std::uint32_t YSequencer::GetPreallocatedCount() {
    return 0;
}

void YSequencer::SetStoreUserData(bool store) {
    storeUserData_ = store;
}

bool YSequencer::IsPlaying() {
    return playing_;
}

bool YSequencer::IsFixedRatePlayback() {
    return !timestampMode_;
}

void YSequencer::SetPlaybackRate(double framesPerSecond) {
    playbackRate_ = framesPerSecond;
}

void YSequencer::SetSkipCount(std::int32_t count) {
    skipCount_ = count;
}

double YSequencer::GetPlaybackRate() {
    return playbackRate_;
}

std::int32_t YSequencer::GetSkipCount() {
    return skipCount_;
}

bool YSequencer::IsAsyncCompressionActive() {
    return false;
}

bool YSequencer::IsPlaybackLagging() {
    return lagging_;
}

void YSequencer::SetMaxTimestampGap(std::int32_t milliseconds) {
    maxTimestampGap_ = std::max(milliseconds, 0);
}

std::int32_t YSequencer::GetMaxTimestampGap() {
    return maxTimestampGap_;
}

bool YSequencer::ReservedOperation(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    return false;
}

bool YSequencer::SetColorProcessing(YImageColorProcessing*) {
    return false;
}

// --- Header accessors -------------------------------------------------------------------------

void YSequencer::SetDescriptionFormat(std::int32_t format) {
    header_.descriptionFormat = format;
    Flush();
}

bool YSequencer::GetDescription(char16_t (&description)[kDescriptionUnits]) {
    // All units are copied as they stand and no terminator is added, so a description that fills
    // the array comes out without a closing zero.
    std::copy(std::begin(header_.description), std::end(header_.description), description);
    return SetError(kErrSuccess);
}

bool YSequencer::SetDescription(const char16_t (&description)[kDescriptionUnits]) {
    std::copy(std::begin(description), std::end(description), header_.description);
    Flush();
    return SetError(kErrSuccess);
}

bool YSequencer::IsBayer() const {
    return std::ranges::find(kSequencerBayerFormats, header_.imageInfo.imageFormat) !=
           std::end(kSequencerBayerFormats);
}

bool YSequencer::GetBayerPattern(std::int32_t& pattern) const {
    pattern = 0;
    if (!IsBayer()) return false;
    if (header_.bayerPattern >= 1 && header_.bayerPattern <= 3) pattern = header_.bayerPattern;
    return true;
}

void YSequencer::SetReferenceTime(std::int32_t seconds, std::uint16_t milliseconds,
                                  std::uint16_t microseconds) {
    header_.flags |= kFlagReferenceTime;
    header_.referenceTimeSeconds = seconds;
    header_.referenceTimeMilliseconds = milliseconds;
    header_.referenceTimeMicroseconds = microseconds;
    Flush();
}

void YSequencer::ClearReferenceTime() {
    // The flag is widened before the complement so that the mask has its upper bits set and the
    // other flags survive.
    header_.flags &= ~std::uint32_t{kFlagReferenceTime};
    header_.referenceTimeSeconds = 0;
    header_.referenceTimeMilliseconds = 0;
    header_.referenceTimeMicroseconds = 0;
}

bool YSequencer::GetReferenceTime(std::int32_t& seconds, std::uint16_t& milliseconds,
                                  std::uint16_t& microseconds) const {
    if (!HasReferenceTime()) return false;
    seconds = header_.referenceTimeSeconds;
    milliseconds = header_.referenceTimeMilliseconds;
    microseconds = header_.referenceTimeMicroseconds;
    return true;
}

// --- Other operations -------------------------------------------------------------------------

bool YSequencer::SetDecodeOnRead(bool decode) {
    decodeOnRead_ = decode;
    return true;
}

void YSequencer::SetLogCompressSize(bool log) {
    logCompressSize_ = log;
    // Switching in either direction restarts the statistics. The extremes are reversed on purpose:
    // the first size compared with them replaces both.
    minCompressedSize_ = 0xFFFFFFFF;
    maxCompressedSize_ = 0;
}

std::uint64_t YSequencer::RoundUpToSector(std::uint64_t n) {
    return platform::RoundUpToAlignment(n, kLargeSectorSize);
}

void YSequencer::SetReadPlanes(CQuorinImage& image) {
    ImageData& data = *image.GetImageData();
    // Cleared first because SetPlaneLayout sets just some pointers: format 4000 sets neither and
    // 4003 leaves plane1 alone, so a reused image would otherwise keep planes of its previous
    // frame.
    data.plane1 = data.plane2 = nullptr;
    image.SetPlanarPlanes();
    SetPlaneLayout(&image);
}

bool YSequencer::HoldsStoredPixels(const CQuorinImage& image) {
    const std::size_t size = image.GetImageInfo()->imageSize;
    // With separate planes, plane0 supplies a third of the pixels, so an imageSize of 300 needs a
    // capacity of 100; otherwise all 300 bytes come from plane0.
    return image.BufferCapacity() >= (HasOwnPlanes(image) ? size / 3 : size);
}

void YSequencer::GatherStoredPixels(const CQuorinImage& image, std::uint8_t* out) {
    const ImageData& data = *image.GetImageData();
    const std::size_t size = image.GetImageInfo()->imageSize;
    if (!HasOwnPlanes(image)) {
        std::memcpy(out, data.plane0, size);
        return;
    }
    // An imageSize of 100 gives planes of 33 bytes at 0, 33 and 66, which leaves byte 99 for the
    // zero fill below.
    const std::size_t plane = size / 3;
    const std::uint8_t* planes[] = {data.plane0, data.plane1, data.plane2};
    for (std::size_t p = 0; p < 3; ++p)
        std::memcpy(out + p * plane, planes[p], plane);
    // The bytes past the last whole plane (imageSize need not divide by 3): zeros, never stale.
    std::memset(out + 3 * plane, 0, size - 3 * plane);
}

bool YSequencer::SetPlaneLayout(CQuorinImage* image) {
    if (image == nullptr) return false;
    const ImageInfo& info = *image->GetImageInfo();
    if (info.imageFormat < kFirstTofFormat || info.imageFormat > kLastTofFormat) return false;
    ImageData& data = *image->GetImageData();
    const std::uint64_t area = std::uint64_t{info.width} * info.height;
    // Multiplying before dividing keeps bit depths that are not multiples of 8 exact: 640 x 480 at
    // 12 bits gives 460800 bytes. This is also the offset at which the next plane starts.
    const std::uint64_t intensity = area * info.bitDepth / 8;
    const std::size_t capacity = image->BufferCapacity();
    switch (info.imageFormat) {
        case 4001:
        case 4002:
            PlaceInBuffer(data.plane1, data.plane0, intensity, capacity);
            break;
        case 4003:
            PlaceInBuffer(data.plane2, data.plane0, intensity, capacity);
            break;
        case 4004:  // int16 range, then int16 confidence
            PlaceInBuffer(data.plane1, data.plane0, intensity, capacity);
            // At 640 x 480 and 16 bits, plane1 starts at 614400 and plane2, behind two bytes per
            // pixel of range, at 1228800. Format 4005 has four bytes per pixel there, which moves
            // plane2 to 1843200.
            PlaceInBuffer(data.plane2, data.plane0, intensity + 2 * area, capacity);
            break;
        case 4005:  // float32 range, then int16 confidence
            PlaceInBuffer(data.plane1, data.plane0, intensity, capacity);
            PlaceInBuffer(data.plane2, data.plane0, intensity + 4 * area, capacity);
            break;
        default:  // 4000: intensity only
            break;
    }
    // True tells that the format belongs to this family, not that the planes fit: one that starts
    // beyond the buffer was set to null above.
    return true;
}

int YSequencer::CompareTimestamps(std::int32_t seconds1, std::uint16_t milliseconds1,
                                  std::uint16_t microseconds1, std::int32_t seconds2,
                                  std::uint16_t milliseconds2, std::uint16_t microseconds2) {
    // The leading :: selects the free function on FrameTimestamp; without it the lookup would stop
    // at this six-argument member.
    return ::CompareTimestamps(MakeTimestamp(seconds1, milliseconds1, microseconds1),
                               MakeTimestamp(seconds2, milliseconds2, microseconds2));
}

bool YSequencer::GetNextFrameTimestamp(std::int32_t& seconds, std::uint16_t& milliseconds,
                                       std::uint16_t& microseconds) {
    // Goes by recorded frame number; the loop start plays no part.
    return GetFrameTimestamp(GetReadIndex() + 1, seconds, milliseconds, microseconds);
}

void YSequencer::NotifyFrameWritten() {
    const Receiver receiver = CurrentReceiver();
    receiver.callbacks->OnFrameWritten(receiver.user1, receiver.user2);
}

// --- Display order and the time searches ------------------------------------------------------

std::uint32_t YSequencer::GetDisplayPosition(std::uint32_t frame) {
    return DisplayOrder(GetFrameCount(), GetLoopStart()).PositionOf(frame);
}

std::uint32_t YSequencer::GetFrameAtPosition(std::uint32_t position) {
    return DisplayOrder(GetFrameCount(), GetLoopStart()).FrameAt(position);
}

bool YSequencer::FindFrameAtTime(std::int32_t seconds, std::uint16_t milliseconds,
                                 std::uint16_t microseconds, std::uint32_t& frame) {
    // An empty sequence gives frame 0, still with kErrSuccess, so the frame has to be tested and
    // not the error code.
    frame = SearchFrameAtTime(seconds, milliseconds, microseconds, false);
    return SetError(kErrSuccess);
}

bool YSequencer::FindNearestFrame(std::int32_t seconds, std::uint16_t milliseconds,
                                  std::uint16_t microseconds, std::uint32_t& frame) {
    frame = SearchFrameAtTime(seconds, milliseconds, microseconds, true);
    return SetError(kErrSuccess);
}

// Both searches start at the current frame and look at its neighbours in display order before
// halving the remaining range. Positions are 64-bit so that p + 2 cannot wrap; the read index
// is clamped into 1 .. count, which keeps every position inside the sequence and makes each
// halving step shrink the range, so the search ends on any timestamps.
std::uint32_t YSequencer::SearchFrameAtTime(std::int32_t seconds, std::uint16_t milliseconds,
                                            std::uint16_t microseconds, bool nearest) {
    const DisplayOrder order(GetFrameCount(), GetLoopStart());
    const std::uint64_t count = order.Count();
    // Needed before the clamp below, whose bounds 1 .. 0 would be undefined behaviour for
    // std::clamp.
    if (count == 0) return 0;
    const FrameTimestamp target = MakeTimestamp(seconds, milliseconds, microseconds);
    // Takes a display position, not a frame number: in a looped sequence the times rise along the
    // positions, while by frame number they drop back where the recording wrapped.
    const auto timestampAt = [&](std::uint64_t position) {
        FrameTimestamp t;
        GetFrameTimestamp(order.FrameAt(position), t.seconds, t.milliseconds, t.microseconds);
        return t;
    };
    const auto distanceTo = [&](std::uint64_t position) {
        FrameTimestamp difference;
        bool secondNotEarlier = false;
        TimestampDifference(target, timestampAt(position), difference, secondNotEarlier);
        return difference;
    };
    // Expects mid to be (lo + hi) / 2 and narrows until lo and hi are neighbours or equal. With
    // times 10, 20 .. 80 and target 35, the range 1 .. 8 shrinks to 1 .. 4, 2 .. 4 and 3 .. 4; the
    // lines after the loop then choose between 3 and 4.
    const auto rangeSearch = [&](std::uint64_t lo, std::uint64_t mid, std::uint64_t hi) {
        while (lo != mid) {
            const int comparison = ::CompareTimestamps(target, timestampAt(mid));
            // Among frames with equal timestamps this returns whichever the halving meets, not
            // necessarily the first.
            if (comparison == 0) return order.FrameAt(mid);
            (comparison > 0 ? lo : hi) = mid;
            mid = (lo + hi) / 2;
        }
        if (nearest) {
            // The strict comparison leaves a tie with lo: target 35 is 5 away from both 30 and 40,
            // and the earlier position wins.
            const bool hiCloser = ::CompareTimestamps(distanceTo(lo), distanceTo(hi)) > 0;
            return order.FrameAt(hiCloser ? hi : lo);
        }
        // The upper end of the initial range is not compared inside the loop, so a target at or
        // past the last timestamp is recognised here and gives hi.
        return order.FrameAt(::CompareTimestamps(target, timestampAt(hi)) < 0 ? lo : hi);
    };

    const std::uint32_t current = std::clamp<std::uint32_t>(GetReadIndex(), 1, order.Count());
    const std::uint64_t p = order.PositionOf(current);
    const int relation = ::CompareTimestamps(target, timestampAt(p));
    if (relation == 0) return current;
    if (relation > 0) {
        // Shortcut for small steps forward: if the target lies before p + 2, the answer is p or p
        // + 1 and no halving is needed. With times 10, 20 .. and p = 3, target 45 is before 50 but
        // not before 40, which gives position 4. The nearest search needs distances and skips
        // this.
        if (!nearest && p + 2 <= count) {
            if (::CompareTimestamps(target, timestampAt(p + 2)) < 0) {
                const bool beforeNext = ::CompareTimestamps(target, timestampAt(p + 1)) < 0;
                return order.FrameAt(beforeNext ? p : p + 1);
            }
        }
        // At the last position all three arguments are equal, the loop does not run, and the last
        // frame is returned.
        return rangeSearch(p, (p + count) / 2, count);
    }
    // The target is known to precede p, so a timestamp at p - 1 that is not after it settles the
    // search.
    if (!nearest && p >= 2 && ::CompareTimestamps(target, timestampAt(p - 1)) >= 0) {
        return order.FrameAt(p - 1);
    }
    // For p = 1 the range is the single position 1, so a time before the whole sequence gives its
    // first displayed frame.
    return rangeSearch(1, (p + 1) / 2, p);
}
