/*
 * Encodes pictures that the caller's fill callback writes into pooled NV12 surfaces, and returns
 * the coded stream through a second callback on a polling thread. Init configures the component,
 * allocates the surfaces and starts the thread last. EncodeYUV420 then fills and submits one
 * surface per call, while Run polls the same component and passes each output to Deliver. UnInit
 * goes the other way: it refuses new pictures, drains, joins the thread, and only then releases
 * the surfaces and the session.
 */
#include "gpu/amd/media/ATIH264Encoder.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

#include "gpu/common/SliceRows.h"
#include "platform/DebugOutput.h"

namespace gpu {
namespace {

using namespace std::chrono_literals;

// Enough surfaces for the pictures an encoder holds while it works on them.
constexpr std::size_t kInputSurfaces = 4;
// How long a picture waits for the encoder to let an input surface go.
constexpr auto kSurfaceWait = 2000ms;

}  // namespace

// A height of 1080 with 64 rows gives (1080 - 64 - 1) / 64 = 15. A height of 64 with 64 rows gives
// 0, raised to 1. Row counts below 1 are taken as 1, which also rules out a division by zero.
std::int32_t SlicesPerFrame(std::int32_t height, std::int32_t sliceRows) {
    const std::int64_t rows = std::max(sliceRows, 1);
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, (height - rows - 1) / rows));
}

CEncoderPollingThread::CEncoderPollingThread(std::shared_ptr<amf::Context> context,
                                             std::shared_ptr<amf::Component> component,
                                             CATIH264Encoder& encoder)
    : context_(std::move(context)), component_(std::move(component)), encoder_(encoder) {}

// A std::thread destroyed while joinable terminates the process, so the join must happen here if
// Finish was not called before.
CEncoderPollingThread::~CEncoderPollingThread() {
    Finish(0ms);
}

void CEncoderPollingThread::Start() {
    thread_ = std::thread([this] { Run(); });
}

// Must not run on the polling thread, as a thread cannot join itself; the bitstream callback
// therefore must not call UnInit. If the wait times out, abandoned_ stops Run at its next loop
// test, and the join lasts until a callback in progress returns.
void CEncoderPollingThread::Finish(std::chrono::milliseconds timeout) {
    if (!thread_.joinable()) return;
    ended_.WaitFor(timeout);
    abandoned_ = true;
    thread_.join();
}

void CEncoderPollingThread::Run() {
    while (!abandoned_) {
        std::shared_ptr<amf::Data> output;
        if (component_->QueryOutput(output) == amf::Result::Eof) break;
        if (output) {
            encoder_.Deliver(*output);
        } else {
            std::this_thread::sleep_for(amf::kRetryPause);
        }
    }
    // The references go before the event is set, so a successful wait means this thread no longer
    // holds the component or the context.
    component_.reset();
    context_.reset();
    ended_.Set();
}

CATIH264Encoder::CATIH264Encoder() : sliceRows_(ReadSliceRows()) {}

CATIH264Encoder::~CATIH264Encoder() {
    UnInit();
}

bool CATIH264Encoder::Init(MediaPlatform& platform, std::int32_t adapter, std::int32_t width,
                           std::int32_t height, std::int32_t bitRate, std::int32_t gopSize,
                           std::int32_t* pitch, AtiBitstreamCallback callback, UserValue user) {
    if (width <= 0 || height <= 0) return false;
    if (!session_.Open(platform, adapter, amf::kEncoderComponent)) return false;
    amf::Component& encoder = *session_.component;
    const std::pair<std::string_view, amf::PropertyValue> properties[] = {
        {"Usage", std::int64_t{0}},
        {"TargetBitrate", std::int64_t{bitRate}},
        {"FrameSize", amf::Size{width, height}},
        {"FrameRate", amf::Rate{30, 1}},
        {"BPicturesPattern", std::int64_t{0}},
        {"GOPSize", std::int64_t{gopSize}},
        {"QualityPreset", std::int64_t{1}},
        {"SlicesPerFrame", std::int64_t{SlicesPerFrame(height, sliceRows_)}},
        {"ProfileLevel", std::int64_t{51}},
    };
    for (const auto& [name, value] : properties)
        encoder.SetProperty(name, value);
    if (encoder.Init(amf::SurfaceFormat::NV12, width, height) != amf::Result::Ok ||
        !surfaces_.Allocate(*session_.context, kInputSurfaces, width, height)) {
        return false;
    }
    pitch_ = surfaces_.Pitch();
    if (pitch != nullptr) *pitch = pitch_;
    width_ = width;
    height_ = height;
    callback_ = callback;
    user_ = user;
    // Failed setups return before this line, so an encoder that was stopped stays stopped and
    // EncodeYUV420 keeps refusing.
    stopped_ = false;
    pollingThread_ =
        std::make_unique<CEncoderPollingThread>(session_.context, session_.component, *this);
    // Deliver reads callback_ and user_ on the new thread, so both must be set before it starts.
    pollingThread_->Start();
    return true;
}

bool CATIH264Encoder::EncodeYUV420(UserValue p1, UserValue p2, UserValue p3, AtiFillCallback fill) {
    if (stopped_ || fill == nullptr) return false;
    const auto slot = surfaces_.Acquire(kSurfaceWait);
    if (!slot) {
        platform::DebugOutput(std::string_view("ATI encoder: no input surface came free"));
        return false;
    }
    amf::Surface& surface = surfaces_.SurfaceAt(*slot);
    std::uint8_t* y = surface.PlaneAt(0).pixels;
    // The chroma pointer assumes that both planes lie in one block: with a pitch of 2048 and a
    // height of 1080 it is 2,211,840 bytes past the luma.
    fill(user_, width_, height_, pitch_, height_, p1, p2, p3, y,
         y + static_cast<std::ptrdiff_t>(pitch_) * height_);
    surface.SetProperty(amf::kStartTimeProperty, amf::StartTimeNow());
    const std::shared_ptr<amf::Data> lease = surfaces_.Lease(*slot);
    // Unlike the decoder's loop, this one takes no output itself; the polling thread does that
    // meanwhile.
    while (session_.component->SubmitInput(lease) == amf::Result::InputFull && !stopped_) {
        std::this_thread::sleep_for(amf::kRetryPause);
    }
    return true;
}

// Runs on the polling thread. Run drops its reference to the output afterwards, so the callback
// must copy any bytes it wants to keep.
void CATIH264Encoder::Deliver(amf::Data& output) {
    amf::Buffer* buffer = output.AsBuffer();
    if (buffer == nullptr || callback_ == nullptr) return;
    const auto bytes = buffer->Bytes();
    callback_(user_, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void CATIH264Encoder::UnInit() {
    stopped_ = true;
    if (pollingThread_) {
        // Only a drained encoder reports Eof, which ends Run by itself. If the drain is refused
        // there is nothing to wait for, and the timeout is zero.
        const bool draining = session_.component->Drain() == amf::Result::Ok;
        pollingThread_->Finish(draining ? amf::kDrainWait : 0ms);
    }
    pollingThread_.reset();
    surfaces_.Clear();
    session_.Close();
    width_ = 0;
    height_ = 0;
}

}  // namespace gpu
