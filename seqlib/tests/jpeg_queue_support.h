// A recording client of the JPEG compression queue and a helper to make numbered source images.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "seqlib/Image.h"
#include "seqlib/JpegAsyncCompress.h"

namespace jpeg_queue_test {

// A source image whose timestamp seconds carry its number; released when it goes.
struct ReleasedImage : CQuorinImage {
    ~ReleasedImage() override { Release(true); }
};
inline std::unique_ptr<CQuorinImage> NumberedImage(std::int32_t number) {
    auto image = std::make_unique<ReleasedImage>();
    image->Allocate(16, 8, 8, 8, 100);
    image->SetTimestamp(number, 0, 0);
    return image;
}

// Copies the source's timestamp in PrepareFrame (and runs `onPrepare`, which decides the
// answer); keeps what every WriteFrame received.
class RecordingClient : public CJpegAsyncCompressCallback {
  public:
    struct Written {
        std::int32_t number = 0;           // the source's timestamp seconds
        std::vector<std::uint8_t> record;  // the record as its first word counts it
        std::string userData;
        bool hadRecord = false;
    };

    std::function<bool(const CQuorinImage*, CompressQueueItem*)> onPrepare;
    std::function<void()> onWrite;  // runs first in WriteFrame (may throw or wait)
    // Bytes read from the start of every record's block, to prove the block's room.
    std::size_t touchBytes = 0;

    bool PrepareFrame(const CQuorinImage* source, CompressQueueItem* item) override {
        item->image->SetTimestamp(source->GetImageData()->timestamp.seconds, 0, 0);
        std::lock_guard lock(mutex_);
        ++prepared_;
        return onPrepare ? onPrepare(source, item) : true;
    }

    bool WriteFrame(CQuorinImage* image, const std::uint8_t* userData,
                    std::int32_t userLength) override {
        if (onWrite) onWrite();
        Written written;
        written.number = image->GetImageData()->timestamp.seconds;
        const std::uint8_t* block = image->GetImageData()->userData;
        written.hadRecord = block != nullptr;
        if (block != nullptr) {
            const std::int32_t total = seqlib::UserDataBlockSize(block);
            written.record.assign(block, block + total);
            std::vector<std::uint8_t> touched(block, block + touchBytes);
        }
        if (userData != nullptr) {
            written.userData.assign(reinterpret_cast<const char*>(userData),
                                    static_cast<std::size_t>(userLength));
        }
        std::lock_guard lock(mutex_);
        written_.push_back(std::move(written));
        return true;
    }

    int Prepared() {
        std::lock_guard lock(mutex_);
        return prepared_;
    }
    std::vector<Written> WrittenFrames() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    // Waits (up to two seconds) until `count` frames were written.
    bool WaitForWritten(std::size_t count) {
        for (int i = 0; i < 200; ++i) {
            if (WrittenFrames().size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    std::mutex mutex_;
    int prepared_ = 0;
    std::vector<Written> written_;
};

}  // namespace jpeg_queue_test
