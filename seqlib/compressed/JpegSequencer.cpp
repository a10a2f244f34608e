/*
 * Decides how each written frame reaches the base sequencer and keeps the GPU queue's worker and
 * the callers apart. WriteFrame admits a frame under fileLock_ and then stores it, queues it or
 * has the base write it; queued frames come back through WriteAysc on the worker. A failure there
 * is latched in the queue and surfaces in the next WriteFrame, Flush or close. Since the worker
 * needs fileLock_, the queue is stopped and fed without holding it.
 */
#include "seqlib/compressed/JpegSequencer.h"

#include <mutex>

#include "seqlib/Codes.h"
#include "seqlib/compressed/CompressedDiskSequencer.h"
#include "seqlib/compressed/CompressedMemorySequencer.h"

namespace seqlib {
namespace {

constexpr std::int32_t kLengthWord = 4;

}  // namespace

// A virtual call in a destructor resolves to this class, so this is the Close below. It has to run
// here, while coder_, gpu_ and the base that the worker uses still exist.
template <typename Base>
JpegSequencer<Base>::~JpegSequencer() {
    Close();
}

template <typename Base>
bool JpegSequencer<Base>::SetDevice(std::int32_t type, std::int32_t index, std::int32_t mode,
                                    std::int32_t decoderType) {
    gpu_.Stop();  // the device it encodes on may go
    std::lock_guard lock(this->fileLock_);
    // The next admitted frame offers itself to the device again, even in the middle of a sequence.
    deviceTried_ = false;
    if (!coder_.SetDevice(type, index, mode, decoderType)) {
        LogPrintf(
            L"GPU device %d of type %d could not be loaded; frames are encoded on the "
            L"processor\n",
            index, type);
        this->SetError(kErrFeatureUnsupported);
        return true;
    }
    return this->SetError(kErrSuccess);
}

template <typename Base>
bool JpegSequencer<Base>::SetEncoderOptions(bool colorEncoding, bool gpuColorProcessing,
                                            std::int32_t bayerCode) {
    std::lock_guard lock(this->fileLock_);
    coder_.SetEncoderOptions(colorEncoding, gpuColorProcessing, bayerCode);
    return true;
}

template <typename Base>
bool JpegSequencer<Base>::SetColorProcessing(YImageColorProcessing* processing) {
    std::lock_guard lock(this->fileLock_);
    coder_.SetColorProcessing(processing);
    return true;
}

template <typename Base>
bool JpegSequencer<Base>::Close() {
    {
        // The lock ends with this block, because CloseKeepingDevice stops the queue and the worker
        // may need it to finish.
        std::lock_guard lock(this->fileLock_);
        coder_.SetColorProcessing(nullptr);
    }
    const bool closed = CloseKeepingDevice();
    std::lock_guard lock(this->fileLock_);
    coder_.ReleaseDevice();
    return closed;
}

template <typename Base>
bool JpegSequencer<Base>::CloseKeepingDevice() {
    gpu_.Stop();
    // Read after Stop, so that failures among the last queued frames count, and before the queue
    // is cleared.
    const std::int32_t lost = gpu_.AsyncError();
    const bool closed = Base::Close();
    std::lock_guard lock(this->fileLock_);
    coder_.Reset();
    gpu_.Clear();
    geometryFixed_ = false;
    deviceTried_ = false;
    // A lost frame outranks the base's result: the close reports it even when the file itself
    // closed well.
    return lost != kErrSuccess ? this->SetError(lost) : closed;
}

template <typename Base>
void JpegSequencer<Base>::Flush() {
    Base::Flush();
    if (const std::int32_t lost = gpu_.AsyncError(); lost != kErrSuccess) this->SetError(lost);
}

// --- Writing ----------------------------------------------------------------------------------

template <typename Base>
bool JpegSequencer<Base>::WriteFrame(CQuorinImage* image) {
    if (const std::int32_t lost = gpu_.AsyncError(); lost != kErrSuccess) {
        return this->SetError(lost);
    }
    if (image == nullptr) return this->SetError(kErrNoSequenceOrInvalidImage);
    {
        std::unique_lock lock(this->fileLock_);
        if (!Admit(*image)) return false;
        // An empty record has two meanings: with `valid` true the frame is to be encoded, with
        // `valid` false its block was refused.
        bool valid = true;
        const std::span<const std::uint8_t> record = PreEncodedRecord(*image, valid);
        if (!valid) return this->SetError(kErrNoSequenceOrInvalidImage);
        if (!record.empty()) {
            if (!this->StoreRecord(*image, record)) return false;
        } else if (gpu_.IsRunning()) {
            // The worker takes this lock to store finished frames, so the frame is queued without
            // it. The return skips NotifyFrameWritten, since nothing is stored yet; WriteAysc
            // notifies later if asked to.
            lock.unlock();
            return this->SetError(gpu_.Queue(*image));
        } else if (!this->WriteLocked(*image)) {
            return false;
        }
    }
    this->NotifyFrameWritten();
    return this->SetError(kErrSuccess);
}

template <typename Base>
bool JpegSequencer<Base>::Admit(const CQuorinImage& image) {
    if (const std::int32_t refused = this->WriteRefusal(image); refused != kErrSuccess) {
        return this->SetError(refused);
    }
    const ImageInfo& info = *image.GetImageInfo();
    if (geometryFixed_) {
        if (ImageInfo::Differs(info, this->header_.imageInfo)) {
            return this->SetError(kErrIncompatibleImageFormat);
        }
    } else {
        if (!this->AcceptGeometry(info)) return false;
        // Set only once the geometry is accepted, so a refused first frame does not bind the ones
        // after it.
        geometryFixed_ = true;
    }
    if (!deviceTried_) {
        // Marked before the attempt, so a device that refuses the set-up is not asked again for
        // every frame.
        deviceTried_ = true;
        const std::int32_t fixed = this->header_.fixedFrameSize;
        // A fixed frame size of zero or less is passed on as 0.
        gpu_.Start(this->header_.imageInfo, fixed > 0 ? fixed : 0);
    }
    return true;
}

template <typename Base>
std::span<const std::uint8_t> JpegSequencer<Base>::PreEncodedRecord(const CQuorinImage& image,
                                                                    bool& valid) {
    const ImageData& data = *image.GetImageData();
    if (!this->storeUserData_ || data.userDataKind != kCompressionJpeg || coder_.IsLossless()) {
        return {};
    }
    const std::int32_t length = UserDataBlockSize(data.userData);
    const std::size_t known = image.UserDataCapacity();
    // A capacity of 0 means the size of the block is not known, and only the lower limit applies.
    // With a capacity of 100, a length of 100 passes and 120 is refused; a length of 3 is refused
    // in either case.
    if (length < kLengthWord || (known != 0 && static_cast<std::size_t>(length) > known)) {
        LogPrintf(L"A pre-encoded record of %d bytes is not a JPEG record\n", length);
        valid = false;
        return {};
    }
    return {data.userData, static_cast<std::size_t>(length)};
}

template <typename Base>
void JpegSequencer<Base>::WriteAysc(CQuorinImage& finished) {
    {
        std::lock_guard lock(this->fileLock_);
        // After the first failure the remaining queued frames are dropped, not stored behind a
        // gap.
        if (gpu_.AsyncError() != kErrSuccess) return;
        const std::span<const std::uint8_t> record = JpegGpuQueue::FinishedRecord(finished);
        if (record.empty() || !this->StoreRecord(finished, record)) {
            gpu_.LatchError();
            return;
        }
    }
    if (notifiesAsyncWrites_) this->NotifyFrameWritten();
}

// The member bodies are visible only in this source, so another base class needs its own
// instantiation here to link.
template class JpegSequencer<CompressedDiskSequencer>;
template class JpegSequencer<CompressedMemorySequencer>;

}  // namespace seqlib
