/*
 * Codes mono and mono Bayer frames with the wavelet codec and keeps the codec's parameters in the
 * sequence's extended header. Create stores the parameters the object holds, while Open replaces
 * them with those of the file. Both forget the geometry the codec was set up for, so PrepareCodec
 * initializes it again before the next use. EncodeFrame and DecodeBlock call the codec directly
 * and need that set-up to have succeeded.
 */
#include "seqlib/compressed/SequencerDiskWavelet.h"

#include <algorithm>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "seqlib/Codes.h"

using namespace seqlib;

// The six words fill bytes 0 to 23, and the value-initialized array leaves 24 to 63 zero. The
// order is the file format and must stay the same as in From.
std::array<std::uint8_t, WaveletExtendedHeader::kSize> WaveletExtendedHeader::Bytes() const {
    std::array<std::uint8_t, kSize> bytes{};
    platform::ByteWriter out(bytes);
    out.I32(word0);
    out.U32(parameter);
    out.I32(levels);
    out.I32(word12);
    out.I32(word16);
    out.U32(tiling);
    return bytes;
}

WaveletExtendedHeader WaveletExtendedHeader::From(std::span<const std::uint8_t> bytes) {
    platform::ByteReader in(bytes);
    WaveletExtendedHeader header;
    header.word0 = in.I32();
    header.parameter = in.U32();
    header.levels = in.I32();
    header.word12 = in.I32();
    header.word16 = in.I32();
    header.tiling = in.U32();
    // A failed read gives up every field at once, so a header is either wholly from the file or
    // wholly the defaults.
    return in.Ok() ? header : WaveletExtendedHeader{};
}

bool CQuorinSequencerDiskWavelet::Create(std::wstring_view path, bool useIndexFile,
                                         bool appendIndexCopy) {
    codecInfo_ = {};
    if (!CreateSequence(path, useIndexFile, appendIndexCopy)) return false;
    header_.compression = kCompressionWavelet;
    records_.SetExtendedHeader(extended_.Bytes());
    return true;
}

bool CQuorinSequencerDiskWavelet::Open(std::wstring_view path, bool allowRebuild, bool useIndexFile,
                                       bool* readOnly, bool appendIndexCopy) {
    // PrepareCodec compares only the geometry. Without this reset, a file with the same frame size
    // but other parameters would be decoded with the previous file's set-up.
    codecInfo_ = {};
    if (!OpenSequence(path, allowRebuild, useIndexFile, readOnly, appendIndexCopy)) return false;
    extended_ = WaveletExtendedHeader::From(records_.ExtendedHeader());
    header_.compression = kCompressionWavelet;
    return true;
}

std::int32_t CQuorinSequencerDiskWavelet::FormatError(const ImageInfo& info) const {
    return info.imageFormat == kFormatMono || info.imageFormat == kFormatMonoBayer
               ? kErrSuccess
               : kErrFeatureUnsupported;
}

bool CQuorinSequencerDiskWavelet::PrepareCodec(std::uint64_t, std::int32_t failureCode) {
    const ImageInfo& info = header_.imageInfo;
    if (codec_.IsInitialized() && !ImageInfo::Differs(info, codecInfo_)) return true;
    // Cleared before Initialize, so that after a refusal the old geometry cannot match and the
    // next call tries the set-up again.
    codecInfo_ = {};
    if (!codec_.Initialize(info.imageFormat, info.width, info.height, info.bitDepth,
                           info.realBitDepth, extended_.levels, extended_.parameter,
                           extended_.tiling, extended_.levels)) {
        LogPrintf(L"The wavelet codec refused %ux%u frames\n", info.width, info.height);
        return SetError(failureCode);
    }
    codecInfo_ = info;
    return true;
}

std::uint32_t CQuorinSequencerDiskWavelet::EncodeFrame(const CQuorinImage& image) {
    // Twice the frame and its timestamp, and 256 bytes: room for any block and its timestamp.
    const std::uint64_t frame = std::uint64_t{image.GetImageInfo()->imageSize} + 8;
    // An image size of 3072 gives 3080 with the timestamp and a buffer request of 2 * 3080 + 256 =
    // 6416 bytes.
    std::uint8_t* block = records_.Buffer(static_cast<std::size_t>(2 * frame + 256));
    if (block == nullptr) {
        SetError(kErrOutOfMemory);
        return 0;
    }
    const ImageData& data = *image.GetImageData();
    if (!codec_.Encode(data.plane2, data.plane1, data.plane0, block,
                       records_.BufferCapacity() - FrameTimestamp::kStoredSize)) {
        SetError(kErrImageNotWritten);
        return 0;
    }
    // The record length is taken from the first 32-bit word of the encoded block, since Encode
    // itself reports only success or failure.
    return platform::ByteReader(std::span(block, 4)).U32();
}

std::int32_t CQuorinSequencerDiskWavelet::DecodeBlock(std::span<const std::uint8_t> block,
                                                      std::uint8_t* plane, std::size_t capacity) {
    return codec_.Decode(block.data(), block.size(), nullptr, nullptr, plane, capacity)
               ? kErrSuccess
               : kErrInvalidIndex;
}
