/*
 * Decodes a compressed video stream with the CUDA video driver and passes displayed pictures to a
 * callback from host memory. Initialise comes first; after it, SetData stores a chunk and Decode
 * parses it. Parsing calls back into the object: DecodeCallback submits a picture to a surface,
 * DisplayCallback queues it, and ReadNextImage copies it out and calls the user. The queue links
 * these steps, as DecodeCallback waits there for the surface that ReadNextImage releases.
 */
#include "gpu/cuda/NvDecoder.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/DebugOutput.h"

namespace cuda {
namespace {

// Non-zero for a device that runs the compute-only driver, which has no video decoder.
constexpr auto kComputeOnlyDriverAttribute = static_cast<CUdevice_attribute>(35);
constexpr unsigned kBlockingSyncContext = 4;
constexpr unsigned kDecodeWithCuda = 1;
constexpr std::uint32_t kMacroblock = 16;

std::uint32_t AlignToMacroblock(std::int32_t size) {
    // Rounds up to a multiple of 16 and leaves exact multiples alone: 1080 + 15 = 1095, 1095 / 16
    // = 68, 68 * 16 = 1088, while 720 stays 720.
    return (static_cast<std::uint32_t>(size) + kMacroblock - 1) / kMacroblock * kMacroblock;
}

}  // namespace

std::uint32_t DecodeSurfaces(std::int32_t width, std::int32_t height) {
    // Sides below 1 count as 1, so the division cannot be by zero. For 1920 x 1080, 16,777,216 /
    // 2,073,600 gives 8 surfaces; 640 x 480 would give 54 and is cut to 20.
    const std::uint64_t samples = std::uint64_t(std::max(width, 1)) * std::max(height, 1);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(kMostDecodeSurfaces, kDecodeSampleBudget / samples));
}

CH264Decoder::CH264Decoder(NvcuvidFrameCallback callback, gpu::UserValue context)
    : callback_(callback), context_(context) {}

// Objects go before what they depend on: the parser first, because its callbacks use the decoder,
// and the context last, because the others were made with it. The null checks cover an Initialise
// that returned early.
CH264Decoder::~CH264Decoder() {
    queue_.EndDecoding();
    if (parser_ != nullptr) cuvid_->cuvidDestroyVideoParser(parser_);
    if (decoder_ != nullptr) cuvid_->cuvidDestroyDecoder(decoder_);
    if (stream_ != nullptr) cuda_->cuStreamDestroy(stream_);
    if (lock_ != nullptr) cuvid_->cuvidCtxLockDestroy(lock_);
    if (cudaContext_ != nullptr) cuda_->cuCtxDestroy(cudaContext_);
}

bool CH264Decoder::Initialise(std::int32_t device, std::int32_t width, std::int32_t height,
                              cudaVideoCodec codec) {
    if (width <= 0 || height <= 0 || !LoadDriver(cuda_) || !LoadDriver(cuvid_)) return false;
    cuda_->cuInit(0);
    int computeOnly = 0;
    if (cuda_->cuDeviceGet(&device_, device) != CUDA_SUCCESS ||
        cuda_->cuDeviceGetAttribute(&computeOnly, kComputeOnlyDriverAttribute, device_) !=
            CUDA_SUCCESS ||
        computeOnly != 0) {
        return false;
    }
    cuda_->cuCtxCreate(&cudaContext_, kBlockingSyncContext, device_);
    cuda_->cuStreamCreate(&stream_, 0);
    cuvid_->cuvidCtxLockCreate(&lock_, cudaContext_);

    // Kept after this call: SequenceCallback compares streams against it, and ReadNextImage takes
    // the picture size from its display area, whose left and top are 0.
    format_.codec = codec;
    format_.progressive_sequence = 1;
    format_.coded_width = static_cast<unsigned>(width);
    format_.coded_height = static_cast<unsigned>(height);
    format_.display_area = {0, 0, width, height};
    format_.chroma_format = cudaVideoChromaFormat_420;

    // The decode surfaces hold whole macroblocks (1088 lines for a 1080-line stream); the
    // pictures delivered are of the caller's size.
    CUVIDDECODECREATEINFO create{};
    create.CodecType = codec;
    create.ChromaFormat = format_.chroma_format;
    create.ulWidth = AlignToMacroblock(width);
    create.ulHeight = AlignToMacroblock(height);
    create.ulMaxWidth = create.ulWidth;
    create.ulMaxHeight = create.ulHeight;
    create.display_area = {0, 0, static_cast<short>(width), static_cast<short>(height)};
    create.ulNumDecodeSurfaces = DecodeSurfaces(width, height);
    create.OutputFormat = cudaVideoSurfaceFormat_NV12;
    create.DeinterlaceMode = cudaVideoDeinterlaceMode_Adaptive;
    create.ulNumOutputSurfaces = 2;
    create.ulTargetWidth = static_cast<unsigned>(width);
    create.ulTargetHeight = static_cast<unsigned>(height);
    create.ulCreationFlags = kDecodeWithCuda;
    create.vidLock = lock_;
    std::printf("> VideoDecoder::cudaVideoCreateFlags = <%d>", static_cast<int>(kDecodeWithCuda));
    std::printf("Use CUDA decoder\n");
    std::printf("\n");
    cuvid_->cuvidCreateDecoder(&decoder_, &create);

    CUVIDPARSERPARAMS parser{};
    parser.CodecType = codec;
    // DecodeCallback passes the parser's surface numbers straight to the decoder, so both must be
    // created with the same count.
    parser.ulMaxNumDecodeSurfaces = static_cast<unsigned>(create.ulNumDecodeSurfaces);
    parser.ulMaxDisplayDelay = 1;
    parser.pUserData = this;
    parser.pfnSequenceCallback = SequenceCallback;
    parser.pfnDecodePicture = DecodeCallback;
    parser.pfnDisplayPicture = DisplayCallback;
    cuvid_->cuvidCreateVideoParser(&parser_, &parser);
    // cuCtxCreate left the new context current on this thread; popping it restores the caller's
    // state, and ReadNextImage pushes the context again when it needs it.
    CUcontext current = nullptr;
    cuda_->cuCtxPopCurrent(&current);
    return true;
}

void CH264Decoder::SetData(const std::uint8_t* data, std::int64_t length) {
    if (data == nullptr || length <= 0) {
        packet_.clear();
        return;
    }
    packet_.assign(data, data + length);
}

void CH264Decoder::Decode() {
    if (parser_ == nullptr) return;
    CUVIDSOURCEDATAPACKET packet{};
    packet.flags = 0;
    packet.payload_size = static_cast<unsigned long>(packet_.size());
    packet.payload = packet_.data();
    cuvid_->cuvidParseVideoData(parser_, &packet);
}

// Returning 0 refuses the stream, because the decoder was created for one codec, chroma format and
// picture size and is not rebuilt here.
int CH264Decoder::SequenceCallback(void* user, CUVIDEOFORMAT* format) {
    const auto& self = *static_cast<CH264Decoder*>(user);
    const auto& area = format->display_area;
    // The display area, not the coded size: a 1080-line H.264 stream is coded as 1088 lines.
    return format->codec == self.format_.codec &&
                   format->chroma_format == self.format_.chroma_format &&
                   area.right - area.left == self.format_.display_area.right &&
                   area.bottom - area.top == self.format_.display_area.bottom
               ? 1
               : 0;
}

// Waits for the surface the parser picked, since decoding into one still queued for display would
// overwrite that picture; a failed wait returns 0 without decoding.
int CH264Decoder::DecodeCallback(void* user, CUVIDPICPARAMS* picture) {
    auto& self = *static_cast<CH264Decoder*>(user);
    if (!self.queue_.WaitUntilFree(picture->CurrPicIdx)) return 0;
    self.cuvid_->cuvidDecodePicture(self.decoder_, picture);
    return 1;
}

int CH264Decoder::DisplayCallback(void* user, CUVIDPARSERDISPINFO* display) {
    auto& self = *static_cast<CH264Decoder*>(user);
    const DisplayRecord record{display->picture_index, display->progressive_frame,
                               display->top_field_first, display->repeat_first_field,
                               display->timestamp};
    if (!self.queue_.Enqueue(record)) return 0;
    self.ReadNextImage();
    return 1;
}

bool CH264Decoder::ReadNextImage() {
    const auto record = queue_.Dequeue();
    if (!record) return false;
    // The lock and the push are undone in reverse order at the end, so the callback runs with the
    // context locked and current.
    cuvid_->cuvidCtxLock(lock_, 0);
    cuda_->cuCtxPushCurrent(cudaContext_);
    CUVIDPROCPARAMS processing{};
    processing.progressive_frame = record->progressive;
    processing.top_field_first = record->topFieldFirst;
    processing.second_field = 0;
    unsigned long long frame = 0;
    unsigned pitch = 0;
    bool delivered = false;
    if (cuvid_->cuvidMapVideoFrame(decoder_, record->pictureIndex, &frame, &pitch, &processing) ==
        CUDA_SUCCESS) {
        // Luma rows plus half as many chroma rows: 1080 lines at a pitch of 2048 take 1080 * 2048
        // * 3 / 2 = 3,317,760 bytes.
        const std::size_t bytes =
            static_cast<std::size_t>(format_.display_area.bottom) * pitch * 3 / 2;
        if (picture_.empty()) {
            picture_.resize(bytes);
            second_.resize(bytes);
            pitch_ = pitch;
        }
        // The buffers are the caller's until the decoder is freed: a picture that would not fit
        // them is not delivered.
        if (bytes <= picture_.size()) {
            cuda_->cuMemcpyDtoHAsync(picture_.data(), frame, bytes, stream_);
            // The copy is asynchronous and must finish before the surface is unmapped and the
            // callback reads the buffer.
            cuda_->cuStreamSynchronize(stream_);
            delivered = true;
        } else {
            platform::DebugOutput(
                std::string_view("NVCUVID decoder: a picture outgrew its buffer"));
        }
        cuvid_->cuvidUnmapVideoFrame(decoder_, frame);
    }
    // Done on the failure path too, or the surface would stay taken and DecodeCallback could wait
    // on it.
    queue_.Release(record->pictureIndex);
    if (delivered && callback_ != nullptr) {
        callback_(context_, format_.display_area.right, format_.display_area.bottom,
                  picture_.data(), second_.data());
    }
    CUcontext current = nullptr;
    cuda_->cuCtxPopCurrent(&current);
    cuvid_->cuvidCtxUnlock(lock_, 0);
    return true;
}

}  // namespace cuda
