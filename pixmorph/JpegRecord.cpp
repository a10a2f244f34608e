/*
 * Unwraps a length-prefixed JPEG record into a view of its stream, which WriteJpegRecord then
 * stores as a file.
 */
#include "pixmorph/JpegRecord.h"

#include "pixmorph/detail/WholeFile.h"
#include "platform/ByteReader.h"

namespace pixmorph {
namespace {

constexpr std::int32_t kLengthWord = 4;

}  // namespace

std::optional<std::span<const std::uint8_t>> JpegRecordStream(const std::uint8_t* record,
                                                              std::size_t recordBytes) {
    if (record == nullptr) return std::nullopt;
    platform::ByteReader in({record, recordBytes});
    const std::int32_t length = in.I32();
    // Checked before the subtraction, which would otherwise go negative and become huge as
    // unsigned. A length of 10 gives 6 stream bytes; 4 gives an empty stream, not a missing one.
    if (!in.Ok() || length < kLengthWord) return std::nullopt;
    const std::span<const std::uint8_t> stream =
        in.Bytes(static_cast<std::uint64_t>(length - kLengthWord));
    if (!in.Ok()) return std::nullopt;
    // The view points into the caller's record and is valid only as long as that is.
    return stream;
}

RecordWrite WriteJpegRecord(const std::uint8_t* record, std::size_t recordBytes,
                            const std::string& path) {
    const auto stream = JpegRecordStream(record, recordBytes);
    if (!stream) return RecordWrite::BadLength;
    return detail::WriteWholeFile(path, stream->data(), stream->size()) ? RecordWrite::Written
                                                                        : RecordWrite::Failed;
}

}  // namespace pixmorph
