// The asynchronous JPEG compression queue. A client whose JPEG encoder runs on a GPU device
// queues each source image here; the client prepares the queued item and hands the image to
// the encoder, which returns the stream later, on its own thread, through CJPegEncoderCallback
// (implemented by the manager). The manager pairs each stream with the oldest waiting item,
// stores it as an encoded record in the item image's user-data block, and one worker thread
// hands every finished item back to the client, oldest first, to be written.
//
// Encoded record (user-data kind 1): u32 total = head + body + tail + 4, then head, body and
// tail, one complete JPEG stream. The block has room for max(total, minimum buffer size) + 128
// bytes, so that a client writing records of a fixed size F (F given as the minimum) can write
// F + 8 bytes straight from it.
//
// Threads: the client's thread calls Start, Queue and Stop; encoder threads call OnEncodedData;
// the worker calls the client's WriteFrame. The manager holds none of its locks while it calls
// the client, and never holds both list locks at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "pixmorph/JpegEncoder.h"
#include "seqlib/Image.h"

// One queued frame, owned by the manager from Queue until it is written or discarded.
struct CompressQueueItem {
    CompressQueueItem();
    // Releases the image with its user data.
    ~CompressQueueItem();
    CompressQueueItem(const CompressQueueItem&) = delete;
    CompressQueueItem& operator=(const CompressQueueItem&) = delete;

    // Receives what the client copies in PrepareFrame and, once the stream is back, the
    // encoded record as its user-data block (kind 1).
    std::unique_ptr<CQuorinImage> image;
    std::unique_ptr<std::uint8_t[]> userData;  // a copy of the bytes given to Queue, or null
    std::int32_t userLength = 0;
};

// What every client of the queue implements.
class CJpegAsyncCompressCallback {
  public:
    // On the queueing thread, with the item already listed: copy into the item's image what
    // writing will need and pass the source to the encoder. False discards the item.
    virtual bool PrepareFrame(const CQuorinImage* source, CompressQueueItem* item) = 0;
    // On the worker, once per finished item, oldest first. The image's user-data block holds
    // the encoded record; it has none when the record could not be made (out of memory), and
    // the client then records its own write error. The result is not used.
    virtual bool WriteFrame(CQuorinImage* image, const std::uint8_t* userData,
                            std::int32_t userLength) = 0;
    // Never called.
    virtual bool Reserved(std::int32_t, std::int32_t) { return true; }

  protected:
    ~CJpegAsyncCompressCallback() = default;
};

class CJpegAsyncCompressManager : public CJPegEncoderCallback {
  public:
    // Queue refuses an image while more than this many wait for their stream.
    static constexpr std::size_t kMaxPending = 2000;
    // Spare payload bytes behind every record.
    static constexpr std::int32_t kRecordMargin = 128;

    CJpegAsyncCompressManager();
    // Stops the manager when it still runs (the worker is joined, the items freed).
    ~CJpegAsyncCompressManager();
    CJpegAsyncCompressManager(const CJpegAsyncCompressManager&) = delete;
    CJpegAsyncCompressManager& operator=(const CJpegAsyncCompressManager&) = delete;

    // Stores the minimum buffer size (negative counts as 0) and the client, and starts the
    // worker. While running it changes nothing and returns true; false only when the worker
    // thread cannot be created (the manager then stays stopped).
    bool Start(std::int32_t minimumBufferSize, CJpegAsyncCompressCallback* client);
    bool IsRunning() const { return running_.load(); }

    // Lists one item with a copy of `userLength` bytes of `userData` (none for null) and has
    // the client prepare it. False when stopped, when more than kMaxPending items are pending
    // (nothing is listed and the client is not called; the worker is woken if results wait),
    // when memory runs out, or when PrepareFrame refuses (the item is taken out again).
    bool Queue(const CQuorinImage* source, const void* userData, std::int32_t userLength);

    // A stream from the encoder: paired with the oldest pending item. Dropped while stopped
    // or when no item is pending. Pieces with a null pointer or a negative length count as
    // empty.
    void OnEncodedData(const std::uint8_t* body, std::int32_t bodyLength, const std::uint8_t* head,
                       std::int32_t headLength, const std::uint8_t* tail,
                       std::int32_t tailLength) override;

    // Refuses further images and streams, lets the worker write the finished items (for up to
    // about 500 ms), ends the worker and frees every item left: items still waiting for their
    // stream are lost. True.
    bool Stop();

    // Items handed to the encoder and waiting for their stream.
    std::size_t PendingCount() const { return pendingCount_.load(); }

  private:
    using ItemList = std::list<std::unique_ptr<CompressQueueItem>>;
    enum class Signal { Work, Stop };

    // Gives the item's image the encoded record; false when memory runs out.
    bool StoreRecord(CompressQueueItem& item, const std::uint8_t* body, std::int32_t bodyLength,
                     const std::uint8_t* head, std::int32_t headLength, const std::uint8_t* tail,
                     std::int32_t tailLength) const;
    void Process();
    void WorkerThread();
    void SetSignal(Signal signal);
    Signal WaitForSignal();

    ItemList pending_;
    ItemList results_;
    std::atomic<std::size_t> pendingCount_{0};
    std::atomic<std::size_t> resultCount_{0};
    std::mutex pendingLock_;
    std::mutex resultLock_;
    std::int32_t minimumBufferSize_ = 0;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<int> deliveriesInFlight_{0};
    CJpegAsyncCompressCallback* client_ = nullptr;
    // The work (auto-reset) and stop (manual-reset) events of the worker, on one wait.
    std::mutex signalLock_;
    std::condition_variable signalChanged_;
    bool workSet_ = false;
    bool stopSet_ = false;
};
