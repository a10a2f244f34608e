/*
 * Encodes submitted images to JPEG on one worker thread and hands each result to a callback in
 * three pieces: head, entropy-coded body and tail. Submit copies the input into a bounded queue;
 * Run takes jobs out in order, and EncodeJob and Deliver process them one at a time. mutex_ guards
 * the queue and the stopping flag, while the stream and head buffers are touched by the worker
 * alone and so need no lock. The destructor waits until the queued jobs have been delivered.
 */
#include "pixmorph/detail/JpegGpuDevice.h"

#include <algorithm>
#include <new>

#include "pixmorph/ImageFormat.h"
#include "pixmorph/IppImageConverter.h"
#include "pixmorph/JpegEncoder.h"
#include "pixmorph/detail/JpegSegments.h"

namespace pixmorph::detail {

namespace {

constexpr std::size_t kTailBytes = 2;  // EOI
constexpr std::uint32_t kBgrBytes = 3;

// The layout in which a job's pixels reach TurboJPEG: as they are, or converted to BGR.
bool NeedsBgrConversion(std::uint32_t format) {
    // A format listed here also needs a case in ConvertToBgr, or its jobs end in an empty
    // delivery.
    return format == FORMAT_YUV422 || format == FORMAT_UVY422 || format == FORMAT_UVY444;
}

bool ConvertToBgr(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                  const std::uint8_t* source, std::uint8_t* bgr) {
    CIppImageConverter converter;
    switch (format) {
        case FORMAT_YUV422:
            return converter.YUV422ToBGR24(width, height, source, bgr, false);
        case FORMAT_UVY422:
            return converter.UVY422ToBGR24(width, height, source, bgr, false);
        case FORMAT_UVY444:
            return converter.UVY444ToBGR24(width, height, source, bgr, false);
        default:
            return false;
    }
}

}  // namespace

// The thread may enter Run at once, so the members Run uses must be constructed before worker_;
// their order in the class decides this, not the order written here.
JpegGpuDevice::JpegGpuDevice(CJPegEncoderCallback* callback, int quality)
    : callback_(callback), quality_(quality), worker_([this] { Run(); }) {}

JpegGpuDevice::~JpegGpuDevice() {
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Remaining jobs still reach the callback during this join, so the callback must outlive the
    // device. Destruction must not happen inside the callback, because a thread cannot join
    // itself.
    worker_.join();
}

// Bit depth counts whole pixels, so BGR needs 24, not 8. A format accepted here must also be
// convertible or known to DirectJpegLayout.
bool JpegGpuDevice::Accepts(std::uint32_t format, std::uint32_t bitDepth) {
    switch (format) {
        case FORMAT_MONO:
        case FORMAT_MONO_BAYER:
            return bitDepth == 8;
        case FORMAT_BGR:
        case FORMAT_RGB:
        case FORMAT_UVY444:
            return bitDepth == 24;
        case FORMAT_YUV422:
        case FORMAT_UVY422:
            return bitDepth == 16;
        default:
            return false;
    }
}

bool JpegGpuDevice::Submit(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                           std::uint32_t format, const std::uint8_t* pixels,
                           const std::uint8_t* exif, std::uint32_t exifLength) {
    if (!Accepts(format, bitDepth) || pixels == nullptr || width == 0 || height == 0) return false;
    Job job;
    job.width = width;
    job.height = height;
    job.format = format;
    job.bitDepth = bitDepth;
    try {
        // Rows are taken as packed without padding: 1920 x 1080 at 16 bits copies 4,147,200 bytes.
        // The caller may reuse its buffers once Submit returns.
        const std::size_t bytes = std::size_t{width} * height * (bitDepth / 8);
        job.pixels.assign(pixels, pixels + bytes);
        if (exif != nullptr && exifLength > 0) job.exif.assign(exif, exif + exifLength);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::unique_lock lock(mutex_);
    // Blocks the caller while the queue is full, until the worker takes a job out.
    changed_.wait(lock, [this] { return jobs_.size() < kQueueDepth; });
    jobs_.push_back(std::move(job));
    lock.unlock();
    // Submitters and the worker wait on the same condition variable, so waking just one thread
    // could pick one that cannot proceed.
    changed_.notify_all();
    return true;
}

void JpegGpuDevice::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and everything delivered
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Encoding and the callback run unlocked, so new jobs can be queued meanwhile.
        lock.unlock();
        changed_.notify_all();
        if (!EncodeJob(job)) {
            // The image still gets its one delivery, empty, so that later streams keep their
            // pairing with the images they belong to.
            stream_.clear();
            head_.clear();
            bodyBegin_ = bodyEnd_ = 0;
        }
        Deliver();
        lock.lock();
    }
}

bool JpegGpuDevice::EncodeJob(Job& job) {
    const std::uint8_t* pixels = job.pixels.data();
    std::uint32_t format = job.format;
    std::uint32_t bitDepth = job.bitDepth;
    try {
        if (NeedsBgrConversion(format)) {
            converted_.resize(std::size_t{job.width} * job.height * kBgrBytes);
            if (!ConvertToBgr(format, job.width, job.height, pixels, converted_.data()))
                return false;
            pixels = converted_.data();
            format = FORMAT_BGR;
            bitDepth = 24;
        }
        const std::optional<JpegPixelLayout> layout = DirectJpegLayout(format, bitDepth);
        if (!layout) return false;
        // The buffer starts at the bound for the compressor to fill and is later cut to the bytes
        // written, so that its last two bytes are the tail.
        stream_.resize(JpegStreamBound(job.width, job.height, layout->subsampling));
        std::size_t written = 0;
        if (stream_.empty() ||
            !compressor_.Compress(pixels, job.width, job.height, *layout, quality_, stream_.data(),
                                  stream_.size(), written)) {
            return false;
        }
        stream_.resize(written);
        const std::optional<ScanStart> scan = FindScanStart(stream_.data(), stream_.size());
        // Ensures that bodyEnd_ cannot fall before bodyBegin_.
        if (!scan || stream_.size() < scan->data + kTailBytes) return false;
        // Head: everything before SOS, the EXIF segment, then the SOS header itself.
        const std::size_t app1 = App1SegmentBytes(static_cast<std::uint32_t>(job.exif.size()));
        // With marker 600, data 614 and app1 100, the head is 714 bytes: 0-599 copied, 600-699
        // EXIF, 700-713 the SOS header. In a stream of 10,000 bytes the body is then 614 to 9997.
        head_.resize(scan->data + app1);
        std::copy(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(scan->marker),
                  head_.begin());
        if (app1 != 0) {
            WriteApp1Segment(head_.data() + scan->marker, job.exif.data(),
                             static_cast<std::uint32_t>(job.exif.size()));
        }
        std::copy(stream_.begin() + static_cast<std::ptrdiff_t>(scan->marker),
                  stream_.begin() + static_cast<std::ptrdiff_t>(scan->data),
                  head_.begin() + static_cast<std::ptrdiff_t>(scan->marker + app1));
        bodyBegin_ = scan->data;
        bodyEnd_ = stream_.size() - kTailBytes;
        return true;
    } catch (const std::bad_alloc&) {
        // Buffers may be half updated here; Run clears them before delivering.
        return false;
    }
}

void JpegGpuDevice::Deliver() {
    const std::uint8_t* tail = stream_.empty() ? nullptr : stream_.data() + bodyEnd_;
    const std::int32_t tailLength = stream_.empty() ? 0 : static_cast<std::int32_t>(kTailBytes);
    // The pointers lead into buffers the next job overwrites, so the callback must use or copy the
    // data before it returns.
    callback_->OnEncodedData(stream_.data() + bodyBegin_,
                             static_cast<std::int32_t>(bodyEnd_ - bodyBegin_), head_.data(),
                             static_cast<std::int32_t>(head_.size()), tail, tailLength);
}

}  // namespace pixmorph::detail
