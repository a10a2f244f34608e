/*
 * Feeds H.264 chunks to the runtime's decoder component and passes the decoded pictures to the
 * caller's callback, all on the calling thread. Setup has two stages: Init opens the session and
 * stores the size, but the component itself is initialised by Decode, on the first chunk in which
 * parameter sets are found. From then on each Decode submits one buffer and collects output
 * through TakeOutput. UnInit uses TakeOutput as well, to empty the decoder before the session
 * closes.
 */
#include "gpu/amd/media/ATIH264Decoder.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include "gpu/amd/media/ParameterSets.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"

namespace gpu {
namespace {

// Both codes mean the input was refused for now and may be offered again; any other result, a
// failure included, ends the retry loop in Decode.
bool Busy(amf::Result result) {
    return result == amf::Result::InputFull || result == amf::Result::NoFreeSurfaces;
}

}  // namespace

CATIH264Decoder::~CATIH264Decoder() {
    UnInit();
}

bool CATIH264Decoder::Init(MediaPlatform& platform, std::int32_t adapter, std::int32_t width,
                           std::int32_t height, AtiDecodedFrameCallback callback,
                           UserValue context) {
    if (!session_.Open(platform, adapter, amf::kDecoderComponent)) return false;
    session_.component->SetProperty("TimestampMode", std::int64_t{2});
    callback_ = callback;
    callbackContext_ = context;
    width_ = width;
    height_ = height;
    initialised_ = false;
    return true;
}

std::shared_ptr<amf::Buffer> CATIH264Decoder::HostBuffer(std::size_t size) {
    std::shared_ptr<amf::Buffer> buffer;
    // Ok alone is not enough: a missing or short buffer also becomes null here, so callers may
    // copy `size` bytes without a check of their own.
    if (session_.context->AllocBuffer(amf::MemoryType::Host, size, buffer) != amf::Result::Ok ||
        !buffer || buffer->Bytes().size() < size) {
        return nullptr;
    }
    return buffer;
}

bool CATIH264Decoder::InitialiseOn(std::span<const std::uint8_t> chunk) {
    const auto sets = LocateParameterSets(chunk);
    if (!sets) return true;
    // Both sets share one buffer: an SPS of 20 bytes and a PPS of 5 take 25, with the PPS at
    // offset 20.
    const auto extraData = HostBuffer(sets->sps.size() + sets->pps.size());
    if (!extraData) return false;
    // SPS first: a parser takes a PPS only after the SPS it refers to.
    const auto after = std::copy(sets->sps.begin(), sets->sps.end(), extraData->Bytes().begin());
    std::copy(sets->pps.begin(), sets->pps.end(), after);
    session_.component->SetProperty("ExtraData", extraData);
    if (session_.component->Init(amf::SurfaceFormat::NV12, width_, height_) != amf::Result::Ok)
        return false;
    initialised_ = true;
    return true;
}

std::uint8_t CATIH264Decoder::Decode(const std::uint8_t* chunk, std::int32_t length) {
    // A negative length must be refused before the cast below, which would turn it into a huge
    // size. A null chunk of length 0 passes as an empty span.
    if (length < 0 || (chunk == nullptr && length > 0)) {
        platform::DebugOutput(std::string_view("ATI decoder: unreadable chunk"));
        return 1;
    }
    const std::span<const std::uint8_t> bytes(chunk, static_cast<std::size_t>(length));
    if (!initialised_ && !InitialiseOn(bytes)) return 1;
    const auto input = HostBuffer(bytes.size());
    if (!input) {
        platform::DebugOutput(std::string_view("ATI decoder: no input buffer"));
        return 0;
    }
    std::copy(bytes.begin(), bytes.end(), input->Bytes().begin());
    input->SetProperty(amf::kStartTimeProperty, amf::StartTimeNow());
    // The decoder frees its surfaces only as its pictures are taken.
    while (Busy(session_.component->SubmitInput(input))) {
        TakeOutput();
        std::this_thread::sleep_for(amf::kRetryPause);
    }
    TakeOutput();
    return 0;
}

bool CATIH264Decoder::TakeOutput() {
    for (;;) {
        std::shared_ptr<amf::Data> output;
        // Eof is tested first, because it also leaves no picture. An empty output without Eof only
        // means that nothing is ready now.
        if (session_.component->QueryOutput(output) == amf::Result::Eof) return true;
        if (!output) return false;
        amf::Surface* picture = output->AsSurface();
        // Output that cannot be delivered is dropped, but the loop goes on so that the decoder
        // still gets its surfaces back.
        if (picture == nullptr || callback_ == nullptr) continue;
        const amf::Plane y = picture->PlaneAt(0);
        const amf::Plane uv = picture->PlaneAt(1);
        callback_(callbackContext_, y.width, y.height, y.pitch, y.pixels, uv.pixels);
    }
}

void CATIH264Decoder::UnInit() {
    if (session_.component && initialised_ && session_.component->Drain() == amf::Result::Ok) {
        const auto deadline = platform::MonotonicClock::now() + amf::kDrainWait;
        // TakeOutput returns false while pictures are still pending, so this polls until Eof or
        // until the drain time is used up.
        while (!TakeOutput() && platform::MonotonicClock::now() < deadline) {
            std::this_thread::sleep_for(amf::kRetryPause);
        }
    }
    session_.Close();
    // With the flag cleared, a second UnInit, such as the destructor's, skips the drain.
    initialised_ = false;
}

}  // namespace gpu
