/*
 * Encodes and decodes single pictures with libavcodec and converts decoded pictures to BGR24 with
 * libswscale. Backend checks the picture size, finds the codec's row in kCodecRows and starts an
 * AvEncoder or AvDecoder, which is handed out only if it opened. Each engine owns one codec
 * context and reuses one frame and one packet for all its calls, so calls on one engine must not
 * overlap. An encoder sends a frame and fetches its packet in the same call; a decoder sends a
 * payload, fetches the picture and stores it. Errors go to the debug output as well as into the
 * result.
 */
#include "pixmorph/detail/AvCodecBackend.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "platform/DebugOutput.h"
#include "platform/Text.h"

namespace pixmorph::detail {

namespace {

// Every frame gives one packet at once (no lookahead, no B-frames, one thread), a key frame opens
// every GOP and only those (no scene cuts), GOPs are closed, and parameter sets (and VPS) lead
// every key frame: Annex B with 4-byte start codes for H.264 and HEVC, VOS and VOL headers
// before every I-VOP for MPEG-4.
struct CodecRow {
    VideoCodecKind kind;
    const char* encoder;
    const char* decoder;
    bool monoCoded;  // the encoder takes 4:0:0 (else mono gets neutral chroma)
    // Name and value pairs for avcodec_open2; a row with fewer than four fills up with null pairs,
    // which Open skips.
    std::array<std::array<const char*, 2>, 4> options;
};

constexpr CodecRow kCodecRows[] = {
    {VideoCodecKind::kH264,
     "libx264",
     "h264",
     true,
     {{{"preset", "veryfast"},
       {"tune", "zerolatency"},
       {"forced-idr", "1"},
       {"x264-params", "scenecut=0:open-gop=0"}}}},
    {VideoCodecKind::kHevc,
     "libx265",
     "hevc",
     true,
     {{{"preset", "ultrafast"},
       {"tune", "zerolatency"},
       {"forced-idr", "1"},
       {"x265-params",
        "log-level=none:scenecut=0:open-gop=0:repeat-headers=1:pools=none:frame-threads=1"}}}},
    {VideoCodecKind::kMpeg4,
     "mpeg4",
     "mpeg4",
     false,
     {{{"sc_threshold", "1000000000"},
       {nullptr, nullptr},
       {nullptr, nullptr},
       {nullptr, nullptr}}}},
};

// The search result is dereferenced without a test for the end, so every VideoCodecKind needs its
// row in the table.
const CodecRow& RowOf(VideoCodecKind kind) {
    return *std::find_if(std::begin(kCodecRows), std::end(kCodecRows),
                         [kind](const CodecRow& row) { return row.kind == kind; });
}

// libav's own messages (warnings and errors) go to the debug output.
void LogToDebugOutput(void* object, int level, const char* format, va_list arguments) {
    // libav's level numbers rise with verbosity, so a higher number is a less serious message.
    if (level > AV_LOG_WARNING) return;
    char line[512];
    int prefix = 1;
    // Formats into the fixed buffer and cuts off what doesn't fit.
    av_log_format_line(object, level, format, arguments, line, sizeof line, &prefix);
    VideoDebugLine(line);
}

// libav has one log callback for the whole process, so it is set once, however many engines are
// created and from whichever threads.
void InstallLogOnce() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(LogToDebugOutput); });
}

// libav's free functions take the address of the pointer in order to null it. Here they null only
// the deleter's own copy, which is enough because unique_ptr drops its pointer itself.
template <class T, void (*Free)(T**)>
struct Freer {
    void operator()(T* p) const { Free(&p); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, Freer<AVCodecContext, avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, Freer<AVFrame, av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, Freer<AVPacket, av_packet_free>>;

// What an encoder or a decoder holds of libavcodec.
struct CodecObjects {
    // A null codec means that the linked libavcodec has none of that name. If one allocation
    // fails, the others are still released by their owners.
    bool Allocate(const AVCodec* codec) {
        if (codec == nullptr) return false;
        context.reset(avcodec_alloc_context3(codec));
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        return context && frame && packet;
    }
    ContextPtr context;
    FramePtr frame;
    PacketPtr packet;
};

void DebugLine(const char* what, const char* codec, int error) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, reason, sizeof reason);
    char line[256];
    std::snprintf(line, sizeof line, "%s (%s): %s", what, codec, reason);
    VideoDebugLine(line);
}

// Opens `codec` on `context` with the row's options; an option the codec does not know is a
// failure, so that a setting is never silently lost.
bool Open(AVCodecContext* context, const AVCodec* codec, const CodecRow* row) {
    AVDictionary* options = nullptr;
    if (row != nullptr) {
        for (const auto& [key, value] : row->options) {
            if (key != nullptr) av_dict_set(&options, key, value, 0);
        }
    }
    // On return the dictionary holds just the entries that nobody consumed, so a nonzero count
    // reveals a misspelt or unsupported option even when opening succeeded.
    const int result = avcodec_open2(context, codec, &options);
    const bool unknown = av_dict_count(options) != 0;
    if (unknown) VideoDebugLine(av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX)->key);
    // The leftover dictionary belongs to the caller and is freed on failure too.
    av_dict_free(&options);
    if (result < 0) DebugLine("cannot open the codec", codec->name, result);
    return result >= 0 && !unknown;
}

// Full-range grey levels 0..255 as studio-range luma 16..235.
constexpr std::array<std::uint8_t, 256> kStudioLuma = [] {
    std::array<std::uint8_t, 256> table{};
    // Adding 127 before the division rounds to the nearest level: 0 gives 16, 128 gives 16 + 28159
    // / 255 = 126, and 255 gives 16 + 219 = 235.
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<std::uint8_t>(16 + (v * 219 + 127) / 255);
    return table;
}();

class AvEncoder final : public VideoEncoderEngine {
  public:
    bool Start(const CodecRow& row, const VideoStreamSettings& s) {
        const AVCodec* codec = avcodec_find_encoder_by_name(row.encoder);
        if (!av_.Allocate(codec)) return false;
        // At least 1, because Encode divides by it; a length of 1 makes every frame a key frame.
        gopLength_ = std::max(1, s.gopLength);
        const bool gray = s.mono && row.monoCoded;
        AVCodecContext& c = *av_.context;
        c.width = s.width;
        c.height = s.height;
        c.pix_fmt = gray ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_YUV420P;
        // Grey levels are coded as they are: the stream says full range, so that a decoder
        // that gives 4:0:0 back as 4:2:0 doesn't stretch them as studio-range luma.
        if (gray) c.color_range = AVCOL_RANGE_JPEG;
        // Time stamps count frames, so rate control assumes 30 frames a second whatever the real
        // pace: 3,000,000 bits a second allow about 100,000 bits a frame.
        c.time_base = AVRational{1, 30};
        c.framerate = AVRational{30, 1};
        c.gop_size = gopLength_;
        c.max_b_frames = 0;
        c.thread_count = 1;
        c.bit_rate = std::max(0, s.bitRate);
        if (!Open(&c, codec, &row)) return false;
        // Mono input for a codec without 4:0:0 needs substitute planes. One chroma plane serves as
        // both U and V: 640x480 takes 320 * 240 = 76,800 bytes of 128, the value for no colour.
        // Encode recognises this mode by neutralChroma_ not being empty.
        if (s.mono && !gray) {
            const std::size_t chroma = std::size_t(s.width / 2) * std::size_t(s.height / 2);
            neutralChroma_.assign(chroma, 128);
            studioLuma_.resize(std::size_t(s.width) * std::size_t(s.height));
        }
        return true;
    }

    // The returned packet points into av_.packet, so its bytes last only until the next Encode or
    // the end of the engine. The planes must be tightly packed: the line sizes are the width for Y
    // and half of it for U and V.
    bool Encode(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                EncodedPacket& packet) override {
        // Releases the previous call's payload before the packet is used again.
        av_packet_unref(av_.packet.get());
        AVFrame& f = *av_.frame;
        f.format = av_.context->pix_fmt;
        f.width = av_.context->width;
        f.height = av_.context->height;
        // The cast only satisfies AVFrame's type; the encoder reads the plane and doesn't write to
        // it.
        f.data[0] = const_cast<std::uint8_t*>(y);
        f.linesize[0] = av_.context->width;
        if (av_.context->pix_fmt != AV_PIX_FMT_GRAY8) {
            const bool neutral = !neutralChroma_.empty();
            if (neutral) {
                // Grey levels as studio-range luma, so that the colour picture shows them.
                for (std::size_t i = 0; i < studioLuma_.size(); ++i)
                    studioLuma_[i] = kStudioLuma[y[i]];
                f.data[0] = studioLuma_.data();
            }
            f.data[1] = const_cast<std::uint8_t*>(neutral ? neutralChroma_.data() : u);
            f.data[2] = const_cast<std::uint8_t*>(neutral ? neutralChroma_.data() : v);
            f.linesize[1] = f.linesize[2] = av_.context->width / 2;
        }
        // Position within the GOP: with a length of 30, frame 60 gets offset 0 and is forced to be
        // a key frame, and frame 61 gets offset 1.
        const std::uint16_t offset = static_cast<std::uint16_t>(next_ % gopLength_);
        f.pts = next_;
        f.pict_type = offset == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        // The frame is not reference counted, so libavcodec copies the planes.
        int result = avcodec_send_frame(av_.context.get(), &f);
        // A packet that isn't ready yet (EAGAIN) counts as a failure too, since the settings
        // promise one packet for each frame.
        if (result >= 0) result = avcodec_receive_packet(av_.context.get(), av_.packet.get());
        if (result < 0) {
            DebugLine("encoding failed", av_.context->codec->name, result);
            return false;
        }
        // Counted only after success, so a failed frame leaves its time stamp and GOP offset to
        // the next one, and a GOP can't lose its opening key frame.
        ++next_;
        packet.data = av_.packet->data;
        packet.length = static_cast<std::size_t>(av_.packet->size);
        packet.key = (av_.packet->flags & AV_PKT_FLAG_KEY) != 0;
        packet.gopOffset = offset;
        return true;
    }

  private:
    CodecObjects av_;
    std::vector<std::uint8_t> neutralChroma_;
    std::vector<std::uint8_t> studioLuma_;
    // Frames coded so far; a new engine starts at 0 and therefore with a key frame.
    std::int64_t next_ = 0;
    int gopLength_ = 1;
};

class AvDecoder final : public VideoDecoderEngine {
  public:
    // The scaler is a raw pointer, null until the first picture that needs conversion;
    // sws_freeContext accepts null.
    ~AvDecoder() override { sws_freeContext(scaler_); }

    bool Start(const CodecRow& row, const VideoStreamSettings& s) {
        const AVCodec* codec = avcodec_find_decoder_by_name(row.decoder);
        if (!av_.Allocate(codec)) return false;
        width_ = s.width;
        height_ = s.height;
        // Asks for pictures without a reordering delay, and one thread avoids the delay of frame
        // threading, so a packet can yield its picture in the same call.
        av_.context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        av_.context->thread_count = 1;
        // Only a starting value: the stream's own headers can change the context's size, which is
        // why Store compares each picture with width_ and height_.
        av_.context->width = s.width;
        av_.context->height = s.height;
        return Open(av_.context.get(), codec, nullptr);
    }

    DecodeStatus Decode(const std::uint8_t* payload, std::size_t length, std::uint8_t* bgr,
                        std::size_t capacity) override {
        // An empty packet would tell libavcodec that the stream has ended, and it would then take
        // no more input until flushed. The upper limit keeps the cast to int exact.
        if (length == 0 || length > static_cast<std::size_t>(INT32_MAX))
            return DecodeStatus::kFailed;
        // Not reference counted: libavcodec copies the payload into a padded buffer.
        av_.packet->data = const_cast<std::uint8_t*>(payload);
        av_.packet->size = static_cast<int>(length);
        int result = avcodec_send_packet(av_.context.get(), av_.packet.get());
        // The payload is the caller's, so the packet lets go of it at once, before any return.
        av_.packet->data = nullptr;
        av_.packet->size = 0;
        if (result < 0) {
            DebugLine("decoding failed", av_.context->codec->name, result);
            return DecodeStatus::kFailed;
        }
        result = avcodec_receive_frame(av_.context.get(), av_.frame.get());
        // The packet was accepted but gave no picture yet, which is not an error.
        if (result == AVERROR(EAGAIN)) return DecodeStatus::kNeedMore;
        if (result < 0) {
            DebugLine("decoding failed", av_.context->codec->name, result);
            return DecodeStatus::kFailed;
        }
        // Must come before the unref, which releases the planes that Store reads.
        const bool stored = Store(bgr, capacity);
        av_frame_unref(av_.frame.get());
        // One picture a packet: anything more the decoder holds is stale.
        while (avcodec_receive_frame(av_.context.get(), av_.frame.get()) >= 0)
            av_frame_unref(av_.frame.get());
        return stored ? DecodeStatus::kDecoded : DecodeStatus::kFailed;
    }

    // Drops the pictures that later frames refer to, so decoding has to resume at a key frame.
    void Flush() override { avcodec_flush_buffers(av_.context.get()); }

  private:
    bool Store(std::uint8_t* bgr, std::size_t capacity) {
        const AVFrame& f = *av_.frame;
        const std::size_t pitch = std::size_t(width_) * 3;
        // Checked before anything is written: 640x480 needs a pitch of 1,920 and 921,600 bytes in
        // all.
        if (f.width != width_ || f.height != height_ || bgr == nullptr ||
            capacity < pitch * std::size_t(height_)) {
            char line[160];
            std::snprintf(line, sizeof line, "decoded picture %dx%d, expected %dx%d", f.width,
                          f.height, width_, height_);
            VideoDebugLine(line);
            return false;
        }
        if (f.format == AV_PIX_FMT_GRAY8) {
            for (int row = 0; row < height_; ++row) {
                // Input rows are linesize bytes apart, which may be more than the width; output
                // rows have no padding.
                const std::uint8_t* in = f.data[0] + std::ptrdiff_t(row) * f.linesize[0];
                std::uint8_t* out = bgr + pitch * std::size_t(row);
                for (int x = 0; x < width_; ++x)
                    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
            }
            return true;
        }
        // Reuses the scaler while size and format stay the same, otherwise frees it and returns
        // another, so the result has to replace scaler_.
        scaler_ =
            sws_getCachedContext(scaler_, width_, height_, AVPixelFormat(f.format), width_, height_,
                                 AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler_ == nullptr) return false;
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        // Tells the scaler whether luma is full or studio range, taken from each frame as the
        // cached scaler may have served another. The output is full range; 0 leaves brightness
        // alone, and 1 << 16 is 1.0 in 16.16 fixed point for contrast and saturation.
        sws_setColorspaceDetails(scaler_, coefficients, f.color_range == AVCOL_RANGE_JPEG,
                                 coefficients, 1, 0, 1 << 16, 1 << 16);
        std::uint8_t* planes[4] = {bgr, nullptr, nullptr, nullptr};
        const int pitches[4] = {static_cast<int>(pitch), 0, 0, 0};
        // sws_scale returns the number of rows written; fewer than the height is a failure.
        return sws_scale(scaler_, f.data, f.linesize, 0, height_, planes, pitches) == height_;
    }

    CodecObjects av_;
    SwsContext* scaler_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

class Backend final : public VideoCodecBackend {
  public:
    std::unique_ptr<VideoEncoderEngine> CreateEncoder(VideoCodecKind kind,
                                                      const VideoStreamSettings& s) override {
        return Create<AvEncoder, VideoEncoderEngine>(kind, s);
    }
    std::unique_ptr<VideoDecoderEngine> CreateDecoder(VideoCodecKind kind,
                                                      const VideoStreamSettings& s) override {
        return Create<AvDecoder, VideoDecoderEngine>(kind, s);
    }

  private:
    template <class Engine, class Base>
    static std::unique_ptr<Base> Create(VideoCodecKind kind, const VideoStreamSettings& s) {
        InstallLogOnce();
        // Sizes must be even because 4:2:0 chroma has half the width and height.
        if (s.width <= 0 || s.height <= 0 || s.width % 2 != 0 || s.height % 2 != 0) return {};
        auto engine = std::make_unique<Engine>();
        // A failed Start destroys the half-built engine here, and the caller gets null.
        if (!engine->Start(RowOf(kind), s)) return {};
        return engine;
    }
};

}  // namespace

VideoCodecBackend& AvCodecBackend() {
    // Built on first use, which C++ makes thread-safe, and shared by all callers; it has no data
    // members.
    static Backend backend;
    return backend;
}

void VideoDebugLine(const char* text) {
    std::string line = text;
    // libav's messages usually bring their own line end and DebugLine's don't, so one is added
    // only where it is missing.
    if (line.empty() || line.back() != '\n') line += '\n';
    platform::DebugOutput(platform::Utf8ToWide(line));
}

}  // namespace pixmorph::detail
