/*
 * Routes each JPEG by its first frame header: streams that ClassifyJpeg calls lossless go to the
 * functions of pixmorph/LosslessJpeg.h, other or unreadable ones to the TurboDecompressor.
 * Geometry queries take a bare stream, while decoding takes a length-prefixed record that
 * JpegRecordStream unwraps first. For the TurboDecompressor the header is read before decoding,
 * because the output size is checked against it and Decompress is given it.
 */
#include "pixmorph/JpegDecoder.h"

#include "pixmorph/ImageFormat.h"
#include "pixmorph/JpegRecord.h"
#include "pixmorph/LosslessJpeg.h"
#include "pixmorph/detail/TurboJpeg.h"

namespace {

constexpr std::size_t kShortestStream = 2;  // an SOI

}  // namespace

CIppJpegDecoder::CIppJpegDecoder()
    : decompressor_(std::make_unique<pixmorph::detail::TurboDecompressor>()) {}

CIppJpegDecoder::~CIppJpegDecoder() = default;

bool CIppJpegDecoder::SetDecoderType(JPEG_DECODER_TYPE type) {
    type_ = type;
    return true;
}

bool CIppJpegDecoder::ReceiveVideoInfo(const std::uint8_t* stream, u32 length, u32& width,
                                       u32& height, u32& bitDepth, u32& realBitDepth, u32& format) {
    const std::span<const std::uint8_t> bytes(stream, stream == nullptr ? 0 : length);
    if (pixmorph::ClassifyJpeg(bytes) == pixmorph::JpegKind::Lossless) {
        const auto frame = pixmorph::ReadLosslessJpegFrame(bytes);
        if (!frame) return false;
        width = frame->width;
        height = frame->height;
        // Follows the storage size, not the precision: 12-bit samples occupy 2 bytes, so bitDepth
        // is 16 while realBitDepth is 12.
        bitDepth = 8 * frame->BytesPerSample();
        realBitDepth = frame->precision;
        format = FORMAT_MONO;
        return true;
    }
    const auto header = decompressor_->ReadHeader(stream, length);
    if (!header) return false;
    width = header->width;
    height = header->height;
    bitDepth = header->grey ? 8 : 24;
    realBitDepth = 8;
    format = header->grey ? FORMAT_MONO : FORMAT_BGR;
    return true;
}

bool CIppJpegDecoder::DecodeJpegData(const std::uint8_t* record, u32 recordBytes,
                                     std::uint8_t* pixels, u32 capacity) {
    if (record == nullptr || pixels == nullptr) return false;
    const auto body = pixmorph::JpegRecordStream(record, recordBytes);
    if (!body || body->size() < kShortestStream) return false;
    const std::uint8_t* stream = body->data();
    const std::size_t streamLength = body->size();
    if (pixmorph::ClassifyJpeg(*body) == pixmorph::JpegKind::Lossless) {
        return pixmorph::DecodeLosslessJpeg(*body, pixels, capacity);
    }
    const auto header = decompressor_->ReadHeader(stream, streamLength);
    if (!header) return false;
    // The width is widened before multiplying, because 65535 x 65535 x 3 is 12884508675, more than
    // 32 bits hold; a wrapped product could pass the capacity test.
    const std::uint64_t needed =
        std::uint64_t{header->width} * header->height * (header->grey ? 1 : 3);
    if (needed > capacity) return false;
    return decompressor_->Decompress(stream, streamLength, *header, pixels);
}
