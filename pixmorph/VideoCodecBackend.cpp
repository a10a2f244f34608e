/*
 * Keeps one process-wide backend pointer, read and swapped atomically. While it is null,
 * libavcodec serves; an installed backend is never deleted here and must outlive its use.
 */
#include "pixmorph/VideoCodecBackend.h"

#include <atomic>

#include "pixmorph/detail/AvCodecBackend.h"

namespace pixmorph {

namespace {
std::atomic<VideoCodecBackend*> installed{nullptr};
}  // namespace

VideoCodecBackend& ActiveVideoCodecBackend() {
    VideoCodecBackend* backend = installed.load();
    return backend != nullptr ? *backend : detail::AvCodecBackend();
}

VideoCodecBackend* SetVideoCodecBackendForTesting(VideoCodecBackend* backend) {
    return installed.exchange(backend);
}

}  // namespace pixmorph
