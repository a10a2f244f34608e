#include "pixmorph/JpegRecord.h"

#include "pixmorph/detail/WholeFile.h"
#include "platform/Endian.h"

namespace pixmorph {
namespace {

constexpr std::size_t kLengthWord = 4;

}  // namespace

RecordWrite WriteJpegRecord(const std::uint8_t* record, std::size_t recordBytes,
                            const std::string& path) {
    if (record == nullptr || recordBytes < kLengthWord) return RecordWrite::BadLength;
    const std::int32_t length = platform::LoadLE<std::int32_t>(record);
    if (length < static_cast<std::int32_t>(kLengthWord) ||
        static_cast<std::size_t>(length) > recordBytes) {
        return RecordWrite::BadLength;
    }
    return detail::WriteWholeFile(path, record + kLengthWord,
                                  static_cast<std::size_t>(length) - kLengthWord)
               ? RecordWrite::Written
               : RecordWrite::Failed;
}

}  // namespace pixmorph
