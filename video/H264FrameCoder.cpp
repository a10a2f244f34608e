/*
 * Checks images for an H.264 sequence, turns them into frame records, and prepares images and the
 * decoder for reading. CheckFrame decides whether an image may enter, the first one admitted fixes
 * the geometry in the header, and PrepareRecord then copies a pre-encoded record or converts and
 * encodes the pixels. For reading, PrepareImage gives the image its buffer before Decode fills it.
 * Both directions rest on monoSource_ and decodedInfo_, which TakeFirstFrame sets while recording
 * and TakeOpenedHeader sets from a stored header, so one of them has to run first.
 */
#include "video/H264FrameCoder.h"

#include <algorithm>
#include <limits>

#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "video/PlanarYuv.h"

namespace {

// Formats treated as monochrome: they are accepted at whatever real depth, and the source format
// given to the encoder and the decoder depends on them.
constexpr std::uint32_t kMonoFormats[] = {100, 101, 131, 132, 133, 134, 137, 138};
// 905 and 906 stand in neither list below, so they are accepted at whatever real depth the image
// has, and that depth is what the encoder is told.
constexpr std::uint32_t kColourFormats[] = {200, 300, 400, 500, 600, 700, 800, 900, 905, 906};
// Formats whose 8 significant bits the encoder takes as they are.
constexpr std::uint32_t kDepth8Formats[] = {200, 300, 400, 500};
// Formats the encoder is given 8 bits of, whatever the real depth field says.
constexpr std::uint32_t kAlways8BitFormats[] = {600, 700, 800, 900};

template <std::size_t N>
bool Contains(const std::uint32_t (&list)[N], std::uint32_t value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool IsMonoSource(std::uint32_t format) {
    return Contains(kMonoFormats, format);
}

bool FormatAccepted(const ImageInfo& info) {
    if (IsMonoSource(info.imageFormat)) return true;
    if (!Contains(kColourFormats, info.imageFormat)) return false;
    // Format 300 with a real depth of 10 is refused here, while 600 with a depth of 10 passes and
    // is encoded as 8 bits.
    return !Contains(kDepth8Formats, info.imageFormat) || info.realBitDepth == 8;
}

std::uint64_t AlignedHeight(std::uint32_t height) {
    // Rounds up to a multiple of 16: 1080 becomes 1088. In 64 bits a height near the 32-bit limit
    // does not wrap to 0.
    return (static_cast<std::uint64_t>(height) + 15) & ~std::uint64_t{15};
}

}  // namespace

bool IsKindIn(std::int32_t kind, std::span<const std::int32_t> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::uint32_t H264FrameCoder::CheckFrame(const CQuorinImage& image, bool storeUserData,
                                         bool& preEncoded) const {
    const ImageInfo& info = *image.GetImageInfo();
    const std::int32_t kind = image.GetImageData()->userDataKind;
    // Tested before preEncoded is set, so after this error the caller's flag still holds its
    // former value.
    if (traits_.oddHeightRefused && info.height % 2 != 0) return kErrH264ImageSize;
    preEncoded = storeUserData && IsKindIn(kind, traits_.preEncodedKinds);
    // 1920 x 1088 passes and 1920 x 1080 does not, 1080 being no multiple of 32. Frames that
    // arrive encoded are exempt.
    if (!preEncoded && (info.width % 32 != 0 || info.height % 32 != 0)) return kErrH264ImageSize;
    if (!IsKindIn(kind, traits_.formatCheckSkippedKinds)) {
        return FormatAccepted(info) ? kErrSuccess : kErrFormatNotSupportedBySequence;
    }
    // Some classes hold frames of these formats to 8 bits even when they arrive encoded.
    const bool depthRefused = traits_.preEncodedNeedsDepth8 &&
                              Contains(kDepth8Formats, info.imageFormat) && info.realBitDepth != 8;
    return depthRefused ? kErrFormatNotSupportedBySequence : kErrSuccess;
}

void H264FrameCoder::BindEncoder(std::int32_t gpuType, std::int32_t gpuIndex,
                                 CVideoEncoderCallback* callback) {
    // 3 becomes 2, 4 and 5 stay as they are, and a value outside 2 to 5 selects the CPU.
    const GPU_DEVICE_TYPE mapped = gpuType == 2 || gpuType == 3   ? 2
                                   : gpuType == 4 || gpuType == 5 ? gpuType
                                                                  : kGpuDeviceCpu;
    encoder_.SetHDAccelEncoder(mapped, synchronous_, gpuIndex, callback);
}

// Makes the next image count as the first again. The encoder itself is not released here;
// SetUpEncoder does that before it starts a new one.
void H264FrameCoder::ResetEncoderState() {
    firstFrameTaken_ = false;
    encoderSetUp_ = false;
}

std::uint32_t H264FrameCoder::TakeFirstFrame(const CQuorinImage& image, bool preEncoded,
                                             SequenceHeader& header, VideoRecordCore& core) {
    const ImageInfo& info = *image.GetImageInfo();
    const std::uint64_t bgrBytes = std::uint64_t{info.width} * info.height * 3;
    // trueImageSize has 32 bits and holds the BGR picture plus 8: 6266888 for 1920 x 1088. A
    // picture whose size would not fit is refused before the header is touched.
    if (bgrBytes + 8 > std::numeric_limits<std::uint32_t>::max()) return kErrH264ImageSize;
    // The header's image info, monoSource_ and trueImageSize must be in place before SetUpEncoder,
    // which reads all three.
    header.imageInfo = info;
    monoSource_ = IsMonoSource(info.imageFormat);
    decodedInfo_ = {info.width, info.height, 24, 8, static_cast<std::uint32_t>(bgrBytes),
                    kFormatBgr};
    header.trueImageSize = static_cast<std::uint32_t>(bgrBytes + 8);
    // A sequence that begins with a pre-encoded frame starts no encoder yet; MakeRecord does so at
    // the first image that needs one.
    if (preEncoded) {
        const bool marked = traits_.preEncodedMarking == PreEncodedMarking::Always ||
                            (traits_.preEncodedMarking == PreEncodedMarking::Kind16Only &&
                             image.GetImageData()->userDataKind == kUserDataH264Rgb);
        if (marked) {
            header.flags |= kFlagPreEncodedVideo;
            decodedInfo_.imageFormat = kFormatRgb;
        }
    } else if (const std::uint32_t error = SetUpEncoder(header, core); error != kErrSuccess) {
        return error;
    }
    header.sourceImageFormat = static_cast<std::int32_t>(decodedInfo_.imageFormat);
    // Set last: when the encoder cannot be set up, the next image is taken as the first again.
    firstFrameTaken_ = true;
    return kErrSuccess;
}

std::uint32_t H264FrameCoder::SetUpEncoder(const SequenceHeader& header, VideoRecordCore& core) {
    // Makes repeated calls cheap, so MakeRecord can call this for each image it encodes.
    if (encoderSetUp_) return kErrSuccess;
    const ImageInfo& info = header.imageInfo;
    const int bits =
        Contains(kAlways8BitFormats, info.imageFormat) ? 8 : static_cast<int>(info.realBitDepth);
    const VideoEndoerSorceFormat source =
        monoSource_ ? traits_.monoSourceFormat : kVideoSourceYUV420;
    encoder_.UnInitialize(true);
    const bool started =
        encoder_.Initialize(true, static_cast<int>(info.width), static_cast<int>(info.height),
                            source, header.gopLength, header.bitRate, bits, 0, 0);
    const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
    // The record buffer is as large as the uncompressed BGR picture plus 8, and Encode passes that
    // capacity to the encoder as its limit.
    if (!started || !core.Planes().Ensure(pixels, !monoSource_) ||
        !core.Record().Reserve(header.trueImageSize)) {
        return kErrFormatNotSupportedBySequence;
    }
    // Set only when the encoder and both buffers are ready, so a failed set-up is tried again from
    // the start.
    encoderSetUp_ = true;
    return kErrSuccess;
}

std::uint32_t H264FrameCoder::AdmitFrame(const CQuorinImage& image, bool storeUserData, bool ready,
                                         SequenceHeader& header, VideoRecordCore& core,
                                         bool& preEncoded) {
    if (const std::uint32_t error = CheckFrame(image, storeUserData, preEncoded)) return error;
    // An empty sequence is let through without a key frame, as its first is still to come. One
    // that already holds frames is refused until the gate has seen a key frame.
    if (!ready || (!core.Gate().KeyFrameSeen() && header.allocatedFrames != 0))
        return kErrNoSequenceOrInvalidImage;
    return AdmitImage(image, preEncoded, header, core);
}

std::uint32_t H264FrameCoder::AdmitImage(const CQuorinImage& image, bool preEncoded,
                                         SequenceHeader& header, VideoRecordCore& core) {
    if (!firstFrameTaken_) return TakeFirstFrame(image, preEncoded, header, core);
    return ImageInfo::Differs(*image.GetImageInfo(), header.imageInfo) ? kErrIncompatibleImageFormat
                                                                       : kErrSuccess;
}

EncodeOutcome H264FrameCoder::MakeRecord(const CQuorinImage& image, bool preEncoded,
                                         const SequenceHeader& header, VideoRecordCore& core) {
    const ImageData& data = *image.GetImageData();
    if (preEncoded) {
        // Copied, so that the caller's block is never written.
        if (core.TakePreEncodedRecord(data.userData, image.UserDataCapacity())) return {};
        return {kErrNoSequenceOrInvalidImage};
    }
    // Pixels are needed only on this path; a pre-encoded frame may come without them.
    if (data.plane0 == nullptr) return {kErrNoSequenceOrInvalidImage};
    if (const std::uint32_t error = SetUpEncoder(header, core)) return {error};
    return Encode(image, core);
}

PreparedRecord H264FrameCoder::PrepareRecord(const CQuorinImage& image, bool preEncoded,
                                             const SequenceHeader& header, VideoRecordCore& core) {
    const ImageData& data = *image.GetImageData();
    const EncodeOutcome outcome = MakeRecord(image, preEncoded, header, core);
    PreparedRecord prepared;
    prepared.error = outcome.error;
    prepared.queued = outcome.queued;
    if (outcome.error != kErrSuccess) return prepared;
    // An asynchronous encoder has only taken the image in, so there is no record to seal yet. The
    // timestamp and metadata are queued in the core for when the encoded frame arrives.
    if (outcome.queued) {
        if (!core.QueueSubmittedFrame(data.timestamp, data.metadata))
            prepared.error = kErrOutOfMemory;
        return prepared;
    }
    prepared.sealed = core.SealForStore(data.timestamp, prepared.discarded);
    // A discarded pre-encoded frame is the caller's to know of; encoder output is not.
    if (prepared.discarded && preEncoded) prepared.error = kErrKeyFrameNotFound;
    return prepared;
}

EncodeOutcome H264FrameCoder::Encode(const CQuorinImage& image, VideoRecordCore& core) {
    PlaneBuffers& planes = core.Planes();
    if (!ConvertImageToYUV420P(converter_, image, planes.Y(), planes.U(), planes.V())) {
        return {kErrFormatNotSupportedBySequence};
    }
    VideoRecordBuffer& record = core.Record();
    // A synchronous encoder writes straight into the record buffer. An asynchronous one gets no
    // buffer and delivers through the callback given to BindEncoder.
    const int result = encoder_.EncodeImage(synchronous_ ? record.Data() : nullptr, planes.Y(),
                                            planes.U(), planes.V(), record.Capacity());
    // Zero and negative results are different errors: zero means no frame came out, a negative one
    // is reported with the class's own code.
    if (result == 0) return {kErrKeyFrameNotFound};
    if (result < 0) return {traits_.encodeErrorCode};
    return {kErrSuccess, !synchronous_};
}

void H264FrameCoder::TakeOpenedHeader(const SequenceHeader& header) {
    const ImageInfo& info = header.imageInfo;
    monoSource_ = IsMonoSource(info.imageFormat);
    // The stored source format wins. Without one, a BGR sequence decodes to BGR and a sequence of
    // another format to RGB.
    std::uint32_t format = header.sourceImageFormat != 0
                               ? static_cast<std::uint32_t>(header.sourceImageFormat)
                           : info.imageFormat == kFormatBgr ? kFormatBgr
                                                            : kFormatRgb;
    // For an RGB sequence marked as pre-encoded this overrides even a stored source format.
    if (info.imageFormat == kFormatRgb && (header.flags & kFlagPreEncodedVideo) != 0)
        format = kFormatRgb;
    const std::uint64_t bgrBytes = std::uint64_t{info.width} * info.height * 3;
    decodedInfo_ = {info.width,
                    info.height,
                    24,
                    8,
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(
                        bgrBytes, std::numeric_limits<std::uint32_t>::max())),
                    format};
}

std::optional<std::uint64_t> H264FrameCoder::DecodeBufferSize(const SequenceHeader& header) const {
    const ImageInfo& info = header.imageInfo;
    const std::uint64_t rows = AlignedHeight(info.height);
    // Each factor is below 2^32, so none of these products passes 2^64 once the depth is sane.
    if (info.width == 0 || info.height == 0 || info.bitDepth == 0 || info.bitDepth > 64) {
        return std::nullopt;
    }
    // For 1920 x 1080 at 24 bits this is 1088 * 24 * 1920 / 8 + 8 = 6266888 bytes. At 8 bits it is
    // 2088968, which a monochrome sequence takes three times, since it too is decoded to 24-bit
    // pixels.
    const std::uint64_t s = rows * info.bitDepth * info.width / 8 + 8;
    const std::uint64_t bytes = monoSource_           ? 3 * s
                                : info.bitDepth >= 24 ? s
                                                      : 3 * rows * info.width + 8;
    // The decoded picture must fit, and the buffer must stay within what an image can hold.
    const std::uint64_t picture = std::uint64_t{info.width} * info.height * 3;
    // A monochrome header with a depth of 4 gives 3133464 bytes for 1920 x 1080, less than the
    // 6220800 of the picture, and is refused.
    if (bytes < picture || bytes > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return bytes;
}

bool H264FrameCoder::PrepareImage(CQuorinImage& image, const SequenceHeader& header) const {
    const std::optional<std::uint64_t> bytes = DecodeBufferSize(header);
    // Tested before the release, so a header that gives no usable size leaves the image as it was.
    if (!bytes) return false;
    image.Release(false);
    const ImageInfo& d = decodedInfo_;
    // The image info carries the true height while the buffer has room for the rows rounded up to
    // 16.
    image.SetImageInfo(d.width, d.height, d.bitDepth, d.realBitDepth, d.imageSize, d.imageFormat);
    return image.EnsureBuffer(static_cast<std::size_t>(*bytes));
}

void H264FrameCoder::InitializeDecoder(const SequenceHeader& header) {
    const ImageInfo& info = header.imageInfo;
    decoder_.Initialize(false, static_cast<int>(info.width), static_cast<int>(info.height),
                        monoSource_ ? kVideoSourceMono : kVideoSourceYUV420, 0, 0,
                        static_cast<int>(info.realBitDepth), 0, 0);
}

bool H264FrameCoder::Decode(std::uint32_t frame, std::span<const std::uint8_t> record,
                            CQuorinImage& image) {
    std::uint8_t* pixels = image.GetImageData()->plane0;
    // The image must have been through PrepareImage: without a pixel buffer nothing is decoded.
    // The record's length and the buffer's capacity go along as limits for the decoder.
    if (pixels == nullptr) return false;
    return decoder_.DecodeImage(static_cast<int>(frame), record.data(), pixels, record.size(),
                                image.BufferCapacity());
}
