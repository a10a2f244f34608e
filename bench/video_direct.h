// What the video benchmarks share: the 1920x1088 scene (shading, a moving disc, a little
// sensor noise) as packed BGR and as planar YUV 4:2:0, libavcodec set up by hand with the
// settings the imaging library's classes use, and the timing of two sides in turns.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pixmorph/IppImageConverter.h"
#include "seqlib/Image.h"

namespace video_bench {

// Both dimensions are multiples of 16 (120 and 68 blocks), so no codec has to pad a picture, and
// both are even, so the halved chroma planes come out exact.
constexpr int kWidth = 1920;
constexpr int kHeight = 1088;
constexpr int kGop = 30;
constexpr int kRate = 5000000;
constexpr int kSceneFrames = 8;
// 2,088,960 pixels, hence 6,266,880 bytes of packed BGR and 522,240 bytes for each chroma plane.
constexpr std::size_t kLuma = std::size_t{kWidth} * kHeight;

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Yuv420 {
    std::vector<std::uint8_t> bgr = std::vector<std::uint8_t>(kLuma * 3);  // the same frame
    std::vector<std::uint8_t> y = std::vector<std::uint8_t>(kLuma);
    std::vector<std::uint8_t> u = std::vector<std::uint8_t>(kLuma / 4);
    std::vector<std::uint8_t> v = std::vector<std::uint8_t>(kLuma / 4);
};

// Shading, a moving bright disc and a little sensor noise.
inline const std::vector<Yuv420>& Scene() {
    // Built once, on the first call, and shared afterwards. SceneImages makes that first call in
    // its constructor, which keeps the cost out of the timed writes.
    static const std::vector<Yuv420> frames = [] {
        std::vector<Yuv420> out(kSceneFrames);
        // The fixed seed gives every run the same pixels, so both sides and all repetitions
        // compress identical content.
        std::mt19937 random(3);
        for (int n = 0; n < kSceneFrames; ++n) {
            // The centre moves 40 pixels right and 10 down per frame, from (600, 500) to (880,
            // 570) in frame 7. Callers that wrap the index jump back to the start after that.
            const double cx = 600 + 40.0 * n, cy = 500 + 10.0 * n;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    // A Gaussian falloff: 100 at the centre, about 37 at a distance of 200 pixels
                    // (d2 = 40000).
                    const double disc = 100 * std::exp(-d2 / 40000);
                    // One value from -3 to 3 per pixel, added to all three channels alike.
                    const int noise = static_cast<int>(random() % 7) - 3;
                    std::uint8_t* p = &out[n].bgr[3 * (std::size_t(y) * kWidth + x)];
                    p[0] = static_cast<std::uint8_t>(
                        std::clamp(40 + x / 16 + noise + disc / 2, 0.0, 255.0));
                    p[1] = static_cast<std::uint8_t>(
                        std::clamp(60 + y / 8 + noise + disc, 0.0, 255.0));
                    p[2] = static_cast<std::uint8_t>(
                        std::clamp(90 + (x + y) / 24 + noise + disc, 0.0, 255.0));
                }
            }
            CIppImageConverter::BGR24PackedToYUV420P(kWidth, kHeight, out[n].bgr.data(),
                                                     out[n].y.data(), out[n].u.data(),
                                                     out[n].v.data(), false);
        }
        return out;
    }();
    return frames;
}

// Times `ours` and `direct` on one frame, in turns first, so that neither always meets a cold
// cache; adds the direct time to `directSeconds` and answers ours (negative when ours failed).
template <class Ours, class Direct>
double Alternate(int n, const Ours& ours, const Direct& direct, double& directSeconds) {
    double oursSeconds = 0;
    bool ok = true;
    const auto runOurs = [&] {
        const auto t = Clock::now();
        ok = ours();
        // Assigned here, whereas the direct side adds to the caller's running total.
        oursSeconds = Since(t);
    };
    const auto runDirect = [&] {
        const auto t = Clock::now();
        // Keeps the compiler from dropping a call whose result nobody reads.
        benchmark::DoNotOptimize(direct());
        directSeconds += Since(t);
    };
    if (n % 2 == 0) {
        runOurs();
        runDirect();
    } else {
        runDirect();
        runOurs();
    }
    return ok ? oursSeconds : -1;
}

// The values index the codec name tables, so a change of order here must be made in those tables
// too.
enum class Kind { kH264, kHevc, kMpeg4 };

// The settings the classes use, set up by hand.
struct Direct {
    AVCodecContext* context = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = nullptr;
    // Number of the next frame to encode: its timestamp and, modulo kGop, its place in the GOP.
    std::int64_t next = 0;

    // The libav free functions accept null, so this also works when no codec was opened. The
    // planes Encode lends to the frame carry no buffer reference and stay with their owner.
    ~Direct() {
        avcodec_free_context(&context);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
    }

    bool OpenEncoder(Kind kind) {
        const char* names[] = {"libx264", "libx265", "mpeg4"};
        const AVCodec* codec = avcodec_find_encoder_by_name(names[int(kind)]);
        context = avcodec_alloc_context3(codec);
        context->width = kWidth;
        context->height = kHeight;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = {1, 30};
        context->framerate = {30, 1};
        context->gop_size = kGop;
        // Without B-frames, and with one thread and zero latency, a frame's packet is ready as
        // soon as the frame is sent, which Encode relies on.
        context->max_b_frames = 0;
        context->thread_count = 1;
        context->bit_rate = kRate;
        AVDictionary* options = nullptr;
        if (kind == Kind::kH264) {
            av_dict_set(&options, "preset", "veryfast", 0);
            av_dict_set(&options, "tune", "zerolatency", 0);
            av_dict_set(&options, "forced-idr", "1", 0);
            av_dict_set(&options, "x264-params", "scenecut=0:open-gop=0", 0);
        } else if (kind == Kind::kHevc) {
            av_dict_set(&options, "preset", "ultrafast", 0);
            av_dict_set(&options, "tune", "zerolatency", 0);
            av_dict_set(&options, "forced-idr", "1", 0);
            // Repeated headers put the parameter sets in the stream itself; OpenDecoder is given
            // none separately.
            av_dict_set(&options, "x265-params",
                        "log-level=none:scenecut=0:open-gop=0:repeat-headers=1:pools=none:"
                        "frame-threads=1",
                        0);
        } else {
            av_dict_set(&options, "sc_threshold", "1000000000", 0);
        }
        const bool ok = avcodec_open2(context, codec, &options) >= 0;
        // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on
        // success and failure alike.
        av_dict_free(&options);
        return ok;
    }

    bool OpenDecoder(Kind kind) {
        const char* names[] = {"h264", "hevc", "mpeg4"};
        const AVCodec* codec = avcodec_find_decoder_by_name(names[int(kind)]);
        context = avcodec_alloc_context3(codec);
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        context->thread_count = 1;
        return avcodec_open2(context, codec, nullptr) >= 0;
    }

    // Encodes one frame and returns its packet's size, or 0 on failure. The bytes stay in `packet`
    // until the next call, so the caller must use them before then.
    std::size_t Encode(const Yuv420& in) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        frame->data[0] = const_cast<std::uint8_t*>(in.y.data());
        frame->data[1] = const_cast<std::uint8_t*>(in.u.data());
        frame->data[2] = const_cast<std::uint8_t*>(in.v.data());
        frame->linesize[0] = kWidth;
        frame->linesize[1] = frame->linesize[2] = kWidth / 2;
        frame->pts = next;
        // Frames 0, 30, 60 and so on are forced to I. The increment comes after the timestamp was
        // taken from the same counter.
        frame->pict_type = next++ % kGop == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        av_packet_unref(packet);
        if (avcodec_send_frame(context, frame) < 0 || avcodec_receive_packet(context, packet) < 0)
            return 0;
        return static_cast<std::size_t>(packet->size);
    }

    bool Decode(const std::uint8_t* payload, std::size_t length, std::uint8_t* bgr) {
        packet->data = const_cast<std::uint8_t*>(payload);
        packet->size = static_cast<int>(length);
        const bool sent = avcodec_send_packet(context, packet) >= 0;
        // The payload was only borrowed, so the packet must not keep pointing at it after the
        // call.
        packet->data = nullptr;
        packet->size = 0;
        // Expects one picture per packet; on failure `bgr` is left untouched.
        if (!sent || avcodec_receive_frame(context, frame) < 0) return false;
        // The pixel format is known only once a picture is decoded. Later calls with the same
        // parameters get the same scaler back.
        scaler = sws_getCachedContext(scaler, kWidth, kHeight, AVPixelFormat(frame->format), kWidth,
                                      kHeight, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr,
                                      nullptr);
        std::uint8_t* planes[4] = {bgr};
        const int pitches[4] = {kWidth * 3};
        sws_scale(scaler, frame->data, frame->linesize, 0, kHeight, planes, pitches);
        // Hands the picture buffer back to the decoder for reuse.
        av_frame_unref(frame);
        return true;
    }
};

// The scene's frames as images the sequencer takes.
struct SceneImages {
    std::vector<CQuorinImage> images = std::vector<CQuorinImage>(kSceneFrames);
    SceneImages() {
        for (int n = 0; n < kSceneFrames; ++n) {
            images[n].Allocate(kWidth, kHeight, 24, 8, 200);
            // One block copy, which needs rows of exactly 5760 bytes without padding in plane0.
            std::memcpy(images[n].GetImageData()->plane0, Scene()[n].bgr.data(), kLuma * 3);
        }
    }
    ~SceneImages() {
        for (CQuorinImage& image : images)
            image.Release(true);
    }
};

}  // namespace video_bench
