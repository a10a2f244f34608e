/*
 * Pairs frames handed to an encoder with the streams that come back, and passes the finished
 * records to the client on a worker thread. Queue lists an item and calls the client's
 * PrepareFrame; OnEncodedData takes the oldest listed item, packs the stream into its user-data
 * block and moves it to the results, which the worker drains through WriteFrame. Pairing is by
 * position alone, so streams must arrive in the order in which the frames were queued. Each list
 * has its own lock and a counter that is also read without it. Start must come before Queue, and
 * Stop shuts out new deliveries before it joins the worker.
 */
#include "seqlib/JpegAsyncCompress.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include "platform/DebugOutput.h"

namespace {

// Must not be 0: FreeUserData takes kind 0 for "no block" and would leave the record allocated.
constexpr std::int32_t kRecordKind = 1;
constexpr std::int64_t kLengthWord = 4;
constexpr auto kStopPause = std::chrono::milliseconds(10);
constexpr int kStopWritePasses = 50;

// The length a piece counts with: 0 for a null pointer or a negative length.
std::int32_t PieceLength(const std::uint8_t* piece, std::int32_t length) {
    return piece == nullptr || length < 0 ? 0 : length;
}

void CopyPiece(std::uint8_t*& at, const std::uint8_t* piece, std::int32_t length) {
    if (length == 0) return;
    std::memcpy(at, piece, static_cast<std::size_t>(length));
    at += length;
}

}  // namespace

CompressQueueItem::CompressQueueItem() : image(std::make_unique<CQuorinImage>()) {}

// The image's own destructor frees no blocks, so the record would leak without this Release.
CompressQueueItem::~CompressQueueItem() {
    if (image) image->Release(true);
}

CJpegAsyncCompressManager::CJpegAsyncCompressManager() = default;

CJpegAsyncCompressManager::~CJpegAsyncCompressManager() {
    Stop();
}

bool CJpegAsyncCompressManager::Start(std::int32_t minimumBufferSize,
                                      CJpegAsyncCompressCallback* client) {
    // While a worker exists the new arguments are ignored and the running setup stays.
    if (running_.load() || worker_.joinable()) return true;
    minimumBufferSize_ = std::max(minimumBufferSize, 0);
    client_ = client;
    {
        // Stop leaves its flag set, and a new worker that found it would end at once.
        std::lock_guard lock(signalLock_);
        workSet_ = false;
        stopSet_ = false;
    }
    // Set before the thread exists, because the worker leaves after its first pass when it finds
    // the flag cleared.
    running_ = true;
    try {
        worker_ = std::thread([this] { WorkerThread(); });
    } catch (const std::system_error&) {
        running_ = false;
        return false;
    }
    return true;
}

bool CJpegAsyncCompressManager::Queue(const CQuorinImage* source, const void* userData,
                                      std::int32_t userLength) {
    if (!running_.load() || client_ == nullptr) return false;
    if (pendingCount_.load() > kMaxPending) {
        // A full list may mean that the worker is behind, so it is woken if results are waiting.
        if (resultCount_.load() > 0) SetSignal(Signal::Work);
        return false;
    }
    CompressQueueItem* item = nullptr;
    try {
        auto made = std::make_unique<CompressQueueItem>();
        if (userData != nullptr && userLength > 0) {
            made->userData = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(userLength));
            std::memcpy(made->userData.get(), userData, static_cast<std::size_t>(userLength));
            made->userLength = userLength;
        }
        item = made.get();
        // Listed before the encoder sees the image, so that its stream always finds it.
        std::lock_guard lock(pendingLock_);
        pending_.push_back(std::move(made));
        ++pendingCount_;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (client_->PrepareFrame(source, item)) return true;

    std::lock_guard lock(pendingLock_);
    // Searched by address, since the item may no longer be last or may already have been taken by
    // OnEncodedData; the pointer is only compared, not followed.
    const auto listed = std::find_if(pending_.begin(), pending_.end(),
                                     [item](const auto& entry) { return entry.get() == item; });
    if (listed != pending_.end()) {
        pending_.erase(listed);
        --pendingCount_;
    }
    return false;
}

bool CJpegAsyncCompressManager::StoreRecord(CompressQueueItem& item, const std::uint8_t* body,
                                            std::int32_t bodyLength, const std::uint8_t* head,
                                            std::int32_t headLength, const std::uint8_t* tail,
                                            std::int32_t tailLength) const {
    const std::int64_t total = kLengthWord + std::int64_t{headLength} + bodyLength + tailLength;
    // With head 20, body 1000 and tail 2 the total is 4 + 1022 = 1026. A minimum of 4096 then
    // makes the room 4096 + kRecordMargin, and what exceeds 1026 is asked for as spare bytes. The
    // 64-bit sums and the limit below keep the casts within 32 bits.
    const std::int64_t room = std::max<std::int64_t>(total, minimumBufferSize_) + kRecordMargin;
    if (room > std::numeric_limits<std::int32_t>::max() - 64) return false;
    // The block's own first word (payload + 4) is the record's total.
    std::uint8_t* block =
        item.image->AllocateUserData(kRecordKind, static_cast<std::int32_t>(total - kLengthWord),
                                     static_cast<std::int32_t>(room - total));
    if (block == nullptr) return false;
    std::uint8_t* at = block + kLengthWord;
    CopyPiece(at, head, headLength);
    CopyPiece(at, body, bodyLength);
    CopyPiece(at, tail, tailLength);
    return true;
}

void CJpegAsyncCompressManager::OnEncodedData(const std::uint8_t* body, std::int32_t bodyLength,
                                              const std::uint8_t* head, std::int32_t headLength,
                                              const std::uint8_t* tail, std::int32_t tailLength) {
    // Counted before the running flag is read: Stop waits for deliveries that got past it.
    ++deliveriesInFlight_;
    if (running_.load()) {
        std::unique_ptr<CompressQueueItem> item;
        {
            std::lock_guard lock(pendingLock_);
            // A stream that arrives with nothing pending is dropped.
            if (!pending_.empty()) {
                item = std::move(pending_.front());
                pending_.pop_front();
                --pendingCount_;
            }
        }
        if (item) {
            // Without memory for the record the item still goes to the client, with no
            // user-data block, so that the loss is seen.
            StoreRecord(*item, body, PieceLength(body, bodyLength), head,
                        PieceLength(head, headLength), tail, PieceLength(tail, tailLength));
            // Taken only after the record is packed, so the copying holds up neither list.
            // SetSignal takes signalLock_ inside this lock; no code may take the two in the
            // opposite order.
            std::lock_guard lock(resultLock_);
            results_.push_back(std::move(item));
            ++resultCount_;
            SetSignal(Signal::Work);
        }
    }
    --deliveriesInFlight_;
}

void CJpegAsyncCompressManager::Process() {
    // The work signal is a flag, not a count: several results may share one wake-up, so the list
    // is drained completely.
    while (resultCount_.load() > 0) {
        std::unique_ptr<CompressQueueItem> item;
        {
            std::lock_guard lock(resultLock_);
            if (results_.empty()) return;
            item = std::move(results_.front());
            results_.pop_front();
            --resultCount_;
        }
        // Runs without a lock, so deliveries go on during a slow write. An exception that left the
        // thread function would terminate the process, so a failed frame is logged and the next
        // one follows.
        try {
            client_->WriteFrame(item->image.get(), item->userData.get(), item->userLength);
        } catch (...) {
            platform::DebugOutput(L"****CJpegAsyncCompressManager::Process(): Failed*****\r\n");
        }
    }
}

void CJpegAsyncCompressManager::WorkerThread() {
    // No early return when Stop has already cleared the running flag: a worker that starts
    // late must still write the frames that Stop waits for.
    while (WaitForSignal() == Signal::Work) {
        Process();
        if (!running_.load()) return;
    }
}

void CJpegAsyncCompressManager::SetSignal(Signal signal) {
    {
        // Set under the lock, or the worker could test the flags, miss the change and then sleep
        // through the notification.
        std::lock_guard lock(signalLock_);
        (signal == Signal::Work ? workSet_ : stopSet_) = true;
    }
    signalChanged_.notify_one();
}

CJpegAsyncCompressManager::Signal CJpegAsyncCompressManager::WaitForSignal() {
    std::unique_lock lock(signalLock_);
    signalChanged_.wait(lock, [this] { return workSet_ || stopSet_; });
    // The work event wins when both are set, as the first handle of a multiple wait does.
    if (workSet_) {
        // Work is used up by one wait, while stop stays set until the next Start.
        workSet_ = false;
        return Signal::Work;
    }
    return Signal::Stop;
}

// Must not run on the worker thread, which cannot join itself. A repeated call finds no thread to
// join and just clears the lists.
bool CJpegAsyncCompressManager::Stop() {
    const bool hadPending = pendingCount_.load() > 0;
    running_ = false;
    // A delivery either sees the cleared flag and does nothing, or is already counted and is
    // waited for here, so the results stop growing after this loop.
    while (deliveriesInFlight_.load() > 0)
        std::this_thread::yield();
    if (hadPending) std::this_thread::sleep_for(kStopPause);
    // Gives the worker at most 50 x 10 ms, about half a second, to take the remaining results. The
    // count drops before WriteFrame runs, so the join below is what waits for the last write.
    for (int pass = 0; pass < kStopWritePasses && resultCount_.load() > 0; ++pass) {
        SetSignal(Signal::Work);
        std::this_thread::sleep_for(kStopPause);
    }
    if (worker_.joinable()) {
        SetSignal(Signal::Stop);
        worker_.join();
    }
    {
        std::lock_guard lock(pendingLock_);
        pending_.clear();
        pendingCount_ = 0;
    }
    // Results that were not taken in that time are discarded unwritten.
    std::lock_guard lock(resultLock_);
    results_.clear();
    resultCount_ = 0;
    return true;
}
