/*
 * Writes the JPEG stream inside a length-prefixed record to a file, and can first encode a raster
 * into such a record. Both public functions end in WriteRecordTo, which checks the length word
 * before the file is opened, so a bad length leaves a file already at the path untouched.
 * EncodeJpeg reports every failure as plain false.
 */
#include "export/detail/JpegFile.h"

#include <cstdio>
#include <memory>
#include <new>

#include "pixmorph/ImageFormat.h"
#include "pixmorph/JpegEncoder.h"
#include "platform/ByteReader.h"
#include "platform/Text.h"

namespace exporter::detail {

namespace {

constexpr std::size_t kLengthWord = 4;

bool WriteWholeFile(const std::string& path, const std::uint8_t* bytes, std::size_t length) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes, 1, length, file) == length;
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may reach the file only then.
    return std::fclose(file) == 0 && written;
}

RecordWrite WriteRecordTo(const std::uint8_t* record, std::size_t recordBytes,
                          const std::string& path) {
    if (record == nullptr) return RecordWrite::BadLength;
    platform::ByteReader in({record, recordBytes});
    const std::int32_t length = in.I32();
    // Lengths below 4 must stop here, as the unsigned subtraction below would wrap. A length of
    // exactly 4 passes and gives an empty file.
    if (!in.Ok() || length < static_cast<std::int32_t>(kLengthWord)) return RecordWrite::BadLength;
    const std::span<const std::uint8_t> stream =
        in.Bytes(static_cast<std::uint64_t>(length) - kLengthWord);
    // Catches a length beyond the record: with 100 readable bytes and a length of 101, 97 are
    // asked for and 96 remain.
    if (!in.Ok()) return RecordWrite::BadLength;
    return WriteWholeFile(path, stream.data(), stream.size()) ? RecordWrite::Written
                                                              : RecordWrite::Failed;
}

}  // namespace

RecordWrite WriteJpegRecord(const std::uint8_t* record, std::size_t recordBytes,
                            const std::wstring& path) {
    return WriteRecordTo(record, recordBytes, platform::WideToUtf8(path));
}

bool EncodeJpeg(const Raster& raster, const std::string& path, int quality,
                const std::uint8_t* exif, std::uint16_t exifLength) {
    if (raster.bytesPerSample != 1 || (raster.channels != 1 && raster.channels != 3)) return false;
    const std::uint32_t format = raster.channels == 1 ? FORMAT_MONO : FORMAT_BGR;
    const std::uint32_t bitDepth = 8 * raster.channels;
    CJPEGIppImageInitParam param;
    param.quality = quality;
    JPEG_ENCODER kind = JPEG_ENCODER_CPU;
    CIppJpegEncoder encoder;
    if (!encoder.Initialize(param, raster.width, raster.height, bitDepth, 8, format, kind, false, 0,
                            nullptr, nullptr)) {
        return false;
    }
    const std::size_t capacity =
        CIppJpegEncoder::RecordCapacity(raster.width, raster.height, format, bitDepth, exifLength);
    std::unique_ptr<std::uint8_t[]> record(new (std::nothrow) std::uint8_t[capacity]);
    // Zero is tested separately because a zero-length new[] still returns a non-null pointer.
    if (capacity == 0 || !record) return false;
    // The file is written only after a successful encode. The whole capacity is passed as the
    // readable limit; the record's own length word decides how much is written.
    return encoder.Encode(raster.width, raster.height, bitDepth, 8, format, nullptr, nullptr,
                          raster.pixels, record.get(), capacity, exif, exifLength) &&
           WriteRecordTo(record.get(), capacity, path) == RecordWrite::Written;
}

}  // namespace exporter::detail
