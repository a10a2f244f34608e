/*
 * Turns raw or already encoded images into stored frame records, and decodes records back into
 * 24-bit pixels. A write goes through AdmitFrame, which checks the image and lets the first one
 * fix the header and set up the encoder, then through WriteRecord, which makes the record, seals
 * it and stores it, or leaves it queued with an asynchronous encoder. A read needs decodedInfo_
 * and monoSource_, set by TakeFirstFrame or TakeOpenedHeader, before PrepareImage sizes the pixel
 * buffer and DecodeFrame fills it. ResetEncoderState makes the next admitted image a first one
 * again.
 */
#include "video/VideoFrameCoder.h"

#include <algorithm>
#include <limits>

#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "video/PlanarYuv.h"

namespace {

constexpr std::uint32_t kMonoFormats[] = {100, 101, 131, 132, 133, 134, 137, 138};
// Formats 905 and 906 are in neither list below, so they are accepted at any real depth and the
// encoder is told that depth.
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

// Mono formats pass at any depth. Of the colour formats, 300 with a real depth of 10 is refused,
// while 905 with 10 passes.
bool FormatAccepted(const ImageInfo& info) {
    if (IsMonoSource(info.imageFormat)) return true;
    if (!Contains(kColourFormats, info.imageFormat)) return false;
    return !Contains(kDepth8Formats, info.imageFormat) || info.realBitDepth == 8;
}

// Rounds up to a multiple of 16: 1080 gives 1088. The widening comes before the addition, so a
// height near 2^32 cannot wrap to a small one.
std::uint64_t AlignedHeight(std::uint32_t height) {
    return (static_cast<std::uint64_t>(height) + 15) & ~std::uint64_t{15};
}

}  // namespace

bool IsKindIn(std::int32_t kind, std::span<const std::int32_t> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The traits row is held by reference and must outlive the coder. synchronous_ keeps the row's
// value until BindEncoder clears it.
VideoFrameCoder::VideoFrameCoder(const VideoSequencerTraits& traits)
    : traits_(traits),
      codec_(MakeVideoCodecPair(traits.codec)),
      synchronous_(traits.synchronousAtStart) {}

// Changes no member. preEncoded is left unset when the odd-height rule refuses the image, so read
// it only after a 0.
std::uint32_t VideoFrameCoder::CheckFrame(const CQuorinImage& image, bool storeUserData,
                                          bool& preEncoded) const {
    const ImageInfo& info = *image.GetImageInfo();
    const std::int32_t kind = image.GetImageData()->userDataKind;
    if (traits_.oddHeightRefused && info.height % 2 != 0) return kErrH264ImageSize;
    preEncoded = storeUserData && IsKindIn(kind, traits_.preEncodedKinds);
    // The 16 by 8 rule binds pre-encoded frames too; the other rule holds only raw frames to
    // multiples of 32. A raw 1920x1080 frame passes the first (1080 = 135 * 8) and fails the
    // second (1080 % 32 is 24), but passes the second when it arrives encoded.
    const bool sizeRefused = traits_.sizeRule == FrameSizeRule::Multiple16By8
                                 ? info.width % 16 != 0 || info.height % 8 != 0
                                 : !preEncoded && (info.width % 32 != 0 || info.height % 32 != 0);
    if (sizeRefused || info.width > kMaxVideoSide || info.height > kMaxVideoSide) {
        return kErrH264ImageSize;
    }
    // Goes by the image's kind alone, whatever storeUserData says.
    if (!IsKindIn(kind, traits_.formatCheckSkippedKinds)) {
        return FormatAccepted(info) ? kErrSuccess : kErrFormatNotSupportedBySequence;
    }
    // Some classes hold frames of these formats to 8 bits even when they arrive encoded.
    const bool depthRefused = traits_.preEncodedNeedsDepth8 &&
                              Contains(kDepth8Formats, info.imageFormat) && info.realBitDepth != 8;
    return depthRefused ? kErrFormatNotSupportedBySequence : kErrSuccess;
}

void VideoFrameCoder::BindEncoder(std::int32_t gpuType, std::int32_t gpuIndex,
                                  CVideoEncoderCallback* callback) {
    // Without GPU encoding synchronous_ also stays as the traits row set it.
    if (traits_.gpuMapping == GpuMapping::NoGpu) return;
    // Type 4 survives only under the H.264 mapping; elsewhere it falls back to kGpuDeviceCpu like
    // an unknown type.
    const bool kept = gpuType == 5 || (gpuType == 4 && traits_.gpuMapping == GpuMapping::H264Types);
    const GPU_DEVICE_TYPE mapped = gpuType == 2 || gpuType == 3 ? 2
                                   : kept                       ? gpuType
                                                                : kGpuDeviceCpu;
    // Cleared before the binding, because the codec is told the mode here and Encode later chooses
    // its output pointer by the same flag; the two must agree.
    if (traits_.createClearsSynchronous) synchronous_ = false;
    codec_->BindEncoder(mapped, synchronous_, gpuIndex, callback);
}

// Leaves synchronous_, monoSource_ and decodedInfo_ alone: BindEncoder, TakeFirstFrame and
// TakeOpenedHeader set those.
void VideoFrameCoder::ResetEncoderState() {
    firstFrameTaken_ = false;
    encoderSetUp_ = false;
}

std::uint32_t VideoFrameCoder::TakeFirstFrame(const CQuorinImage& image, bool preEncoded,
                                              SequenceHeader& header, VideoRecordCore& core) {
    const ImageInfo& info = *image.GetImageInfo();
    const std::uint64_t bgrBytes = std::uint64_t{info.width} * info.height * 3;
    // The sizes below are stored in 32 bits. The side limit in CheckFrame keeps well under this,
    // but AdmitImage can be called without that check.
    if (bgrBytes + 8 > std::numeric_limits<std::uint32_t>::max()) return kErrH264ImageSize;
    // The header's image info, true image size and monoSource_ must be in place before
    // SetUpEncoder, which takes its geometry, depth and buffer size from them.
    header.imageInfo = info;
    monoSource_ = IsMonoSource(info.imageFormat);
    // Decoding yields 3 bytes per pixel whatever the source format: 1920x1080 gives an image size
    // of 6220800 and a true image size of 6220808.
    decodedInfo_ = {info.width, info.height, 24, 8, static_cast<std::uint32_t>(bgrBytes),
                    kFormatBgr};
    header.trueImageSize = static_cast<std::uint32_t>(bgrBytes + 8);
    if (preEncoded) {
        const bool marked = traits_.preEncodedMarking == PreEncodedMarking::Always ||
                            (traits_.preEncodedMarking == PreEncodedMarking::Kind16Only &&
                             image.GetImageData()->userDataKind == kUserDataH264Rgb);
        if (marked) {
            header.flags |= kFlagPreEncodedVideo;
            decodedInfo_.imageFormat = kFormatRgb;
        }
    } else if (const std::uint32_t error = SetUpEncoder(header, core); error != kErrSuccess) {
        // firstFrameTaken_ is still false here, so the next image is taken as a first one and
        // overwrites the header fields set above.
        return error;
    }
    // Stored after the marking, which may have switched the format to RGB, so that a reopened
    // sequence decodes to the same format.
    header.sourceImageFormat = static_cast<std::int32_t>(decodedInfo_.imageFormat);
    // A class that never marks pre-encoded input takes each pre-encoded frame as a first one,
    // with its own geometry, until a raw frame fixes the sequence.
    firstFrameTaken_ = !preEncoded || traits_.preEncodedMarking != PreEncodedMarking::Never;
    return kErrSuccess;
}

// Called for each raw frame, but works only until it has succeeded once. encoderSetUp_ is set
// after the encoder, planes and record buffer are all ready, so a failure in any of them makes the
// next raw frame try all again.
std::uint32_t VideoFrameCoder::SetUpEncoder(const SequenceHeader& header, VideoRecordCore& core) {
    if (encoderSetUp_) return kErrSuccess;
    const ImageInfo& info = header.imageInfo;
    // Format 700 with a real depth of 10 is announced as 8 bits; format 905 with 10 is announced
    // as 10.
    const int bits =
        Contains(kAlways8BitFormats, info.imageFormat) ? 8 : static_cast<int>(info.realBitDepth);
    const VideoEndoerSorceFormat source =
        monoSource_ ? traits_.monoSourceFormat : kVideoSourceYUV420;
    const bool started =
        codec_->StartEncoder({static_cast<int>(info.width), static_cast<int>(info.height), source,
                              header.gopLength, header.bitRate, bits});
    const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
    // The record buffer is sized for the uncompressed picture plus 8 bytes; Encode passes its
    // capacity to the codec as the output limit.
    if (!started || !core.Planes().Ensure(pixels, !monoSource_) ||
        !core.Record().Reserve(header.trueImageSize)) {
        return kErrFormatNotSupportedBySequence;
    }
    encoderSetUp_ = true;
    return kErrSuccess;
}

std::uint32_t VideoFrameCoder::AdmitFrame(const CQuorinImage& image, bool storeUserData, bool ready,
                                          SequenceHeader& header, VideoRecordCore& core,
                                          bool& preEncoded) {
    if (const std::uint32_t error = CheckFrame(image, storeUserData, preEncoded)) return error;
    // An empty sequence has seen no key frame yet, so the gate is consulted only once frames are
    // allocated; otherwise no first frame could enter.
    if (!ready || (!core.Gate().KeyFrameSeen() && header.allocatedFrames != 0))
        return kErrNoSequenceOrInvalidImage;
    return AdmitImage(image, preEncoded, header, core);
}

std::uint32_t VideoFrameCoder::AdmitImage(const CQuorinImage& image, bool preEncoded,
                                          SequenceHeader& header, VideoRecordCore& core) {
    if (!firstFrameTaken_) return TakeFirstFrame(image, preEncoded, header, core);
    return ImageInfo::Differs(*image.GetImageInfo(), header.imageInfo) ? kErrIncompatibleImageFormat
                                                                       : kErrSuccess;
}

EncodeOutcome VideoFrameCoder::MakeRecord(const CQuorinImage& image, bool preEncoded,
                                          const SequenceHeader& header, VideoRecordCore& core) {
    const ImageData& data = *image.GetImageData();
    if (preEncoded) {
        // Copied, so that the caller's block is never written.
        if (core.TakePreEncodedRecord(data.userData, image.UserDataCapacity())) return {};
        return {kErrNoSequenceOrInvalidImage};
    }
    // Tested before the setup, so that an image without pixels does not start the encoder after
    // pre-encoded frames.
    if (data.plane0 == nullptr) return {kErrNoSequenceOrInvalidImage};
    if (const std::uint32_t error = SetUpEncoder(header, core)) return {error};
    return Encode(image, core);
}

EncodeOutcome VideoFrameCoder::WriteRecord(const CQuorinImage& image, bool preEncoded,
                                           const SequenceHeader& header, VideoRecordCore& core,
                                           VideoRecordStore& store, std::uint32_t frame,
                                           std::uint32_t storeError) {
    const ImageData& data = *image.GetImageData();
    EncodeOutcome outcome = MakeRecord(image, preEncoded, header, core);
    if (outcome.error != kErrSuccess) return outcome;
    // Must return before the sealing: the encoder got no output pointer, so the record buffer does
    // not hold this frame. Its timestamp and metadata wait in the core for the record.
    if (outcome.queued) {
        if (!core.QueueSubmittedFrame(data.timestamp, data.metadata)) return {kErrOutOfMemory};
        return outcome;
    }
    bool discarded = false;
    // The discard is looked at before the result, so a frame dropped by the gate neither reaches
    // the store nor counts as a store error.
    const std::optional<SealedRecord> sealed = core.SealForStore(data.timestamp, discarded);
    // A discarded pre-encoded frame is the caller's to know of; encoder output is not.
    if (discarded)
        return {preEncoded ? std::uint32_t{kErrKeyFrameNotFound} : std::uint32_t{kErrSuccess}};
    if (!sealed || !store.Store(frame, sealed->bytes, sealed->entry, data.metadata))
        return {storeError};
    outcome.stored = true;
    return outcome;
}

EncodeOutcome VideoFrameCoder::Encode(const CQuorinImage& image, VideoRecordCore& core) {
    PlaneBuffers& planes = core.Planes();
    if (!ConvertImageToYUV420P(converter_, image, planes.Y(), planes.U(), planes.V())) {
        return {kErrFormatNotSupportedBySequence};
    }
    VideoRecordBuffer& record = core.Record();
    // A null output pointer goes with asynchronous mode, where the record arrives through the
    // callback instead.
    const int result = codec_->Encode(synchronous_ ? record.Data() : nullptr, planes.Y(),
                                      planes.U(), planes.V(), record.Capacity());
    if (result > 0) return {kErrSuccess, !synchronous_};
    // Only classes with this rule tell zero from a negative result; for the others both give the
    // class's encoding error.
    if (result == 0 && traits_.encodeFailure == EncodeFailure::ZeroSkipsNegativeFails)
        return {kErrKeyFrameNotFound};
    return {traits_.encodeErrorCode};
}

void VideoFrameCoder::TakeOpenedHeader(const SequenceHeader& header) {
    const ImageInfo& info = header.imageInfo;
    monoSource_ = IsMonoSource(info.imageFormat);
    std::uint32_t format = header.sourceImageFormat != 0
                               ? static_cast<std::uint32_t>(header.sourceImageFormat)
                           : info.imageFormat == kFormatBgr ? kFormatBgr
                                                            : kFormatRgb;
    // Overrides even a stored decoded format, but only when the sequence's own format is RGB as
    // well; the flag alone changes nothing.
    if (info.imageFormat == kFormatRgb && (header.flags & kFlagPreEncodedVideo) != 0)
        format = kFormatRgb;
    const std::uint64_t bgrBytes = std::uint64_t{info.width} * info.height * 3;
    // The geometry comes unchecked from the file, so the size is clamped to 32 bits instead of
    // being cut to its low bits. DecodeBufferSize later refuses any geometry large enough to be
    // clamped.
    decodedInfo_ = {info.width,
                    info.height,
                    24,
                    8,
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(
                        bgrBytes, std::numeric_limits<std::uint32_t>::max())),
                    format};
}

std::optional<std::uint64_t> VideoFrameCoder::DecodeBufferSize(const SequenceHeader& header) const {
    const ImageInfo& info = header.imageInfo;
    const std::uint64_t rows = AlignedHeight(info.height);
    // Each factor is below 2^32, so none of these products passes 2^64 once the depth is sane.
    // A geometry past what the codecs code comes from a damaged header: it must not size a buffer.
    if (info.width == 0 || info.height == 0 || info.width > kMaxVideoSide ||
        info.height > kMaxVideoSide || info.bitDepth == 0 || info.bitDepth > 64) {
        return std::nullopt;
    }
    // For 1920x1080 the rows are 1088. At 24 bits s is 1088 * 24 * 1920 / 8 + 8 = 6266888; 8-bit
    // mono has s = 2088968 and takes three times that, 6266904; colour below 24 bits takes 3 bytes
    // per pixel, again 6266888.
    const std::uint64_t s = rows * info.bitDepth * info.width / 8 + 8;
    const std::uint64_t bytes = monoSource_           ? 3 * s
                                : info.bitDepth >= 24 ? s
                                                      : 3 * rows * info.width + 8;
    // The decoded picture must fit, and the buffer must stay within what an image can hold.
    const std::uint64_t picture = std::uint64_t{info.width} * info.height * 3;
    // A 4-bit mono header of 1920x1080 gives 3133464 bytes, less than the 6220800 of the picture,
    // and is refused.
    if (bytes < picture || bytes > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return bytes;
}

bool VideoFrameCoder::PrepareImage(CQuorinImage& image, const SequenceHeader& header) const {
    // Worked out before the release, so a refused geometry leaves the image as it was.
    const std::optional<std::uint64_t> bytes = DecodeBufferSize(header);
    if (!bytes) return false;
    image.Release(false);
    const ImageInfo& d = decodedInfo_;
    image.SetImageInfo(d.width, d.height, d.bitDepth, d.realBitDepth, d.imageSize, d.imageFormat);
    return image.EnsureBuffer(static_cast<std::size_t>(*bytes));
}

// Reads monoSource_, so the header must have gone through TakeFirstFrame or TakeOpenedHeader
// first. The depth is the source's, not the 8 bits of the decoded image.
void VideoFrameCoder::InitializeDecoder(const SequenceHeader& header) {
    const ImageInfo& info = header.imageInfo;
    codec_->StartDecoder(static_cast<int>(info.width), static_cast<int>(info.height), monoSource_,
                         static_cast<int>(info.realBitDepth));
}

std::uint32_t VideoFrameCoder::DecodeFrame(std::uint32_t frame,
                                           std::span<const std::uint8_t> record,
                                           CQuorinImage& image, bool decodeOnRead, bool gopStart) {
    // Success here leaves the pixels untouched.
    if (traits_.decodeOnReadConsulted && !decodeOnRead) return kErrSuccess;
    std::uint8_t* pixels = image.GetImageData()->plane0;
    // An image without a pixel buffer counts as a failed decode, and the codec is not called.
    const int result = pixels == nullptr
                           ? 0
                           : codec_->Decode(static_cast<int>(frame), record.data(), pixels,
                                            record.size(), image.BufferCapacity());
    if (result == 0) return traits_.decodeErrorCode;
    // A negative result means the decoder wants more input. While running up from the GOP start
    // that is no error, as later records follow.
    if (result < 0 && !gopStart && traits_.singleDecodeNeedsMoreFrames)
        return kErrDecoderNeedsMoreFrames;
    return kErrSuccess;
}

std::int32_t VideoFrameCoder::KindAfterRead(ReadKind rule, std::int32_t current,
                                            const SequenceHeader& header) {
    switch (rule) {
        case ReadKind::HevcKind:
            return kUserDataHevc;
        case ReadKind::Mpeg4Kind:
            return kUserDataMpeg4;
        case ReadKind::Unchanged:
            // An image with no kind yet leaves the switch and gets the sequence's kind from the
            // header flag.
            if (current != 0) return current;
            break;
        case ReadKind::PreEncodedOrH264:
            break;
    }
    return (header.flags & kFlagPreEncodedVideo) != 0 ? kUserDataH264Rgb : kUserDataH264;
}
