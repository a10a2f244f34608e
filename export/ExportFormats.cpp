// The exporter's formats, one row per mode, in the order of the mode flags. A mode gets its
// writer here; the imaging library's formats also name the parameter record of an export.
#include "export/detail/ExportFormats.h"

#include <algorithm>
#include <cstring>

namespace {

// What the JPEG 2000 record is always filled with: quality 75 and a JP2 file.
constexpr std::int32_t kJpeg2000Quality = 75;

using RecordPtr = std::unique_ptr<CIppImageInitParam>;

// Default construction is all such a record needs. The settings argument is taken and ignored, so
// that PrepareLibraryExport can call row.record(recordSettings_) in the same way for all library
// formats.
template <class Record>
constexpr auto kEmptyRecord = [](const auto&) -> RecordPtr { return std::make_unique<Record>(); };

constexpr auto kJpegXrRecord = [](const auto& settings) -> RecordPtr {
    auto record = std::make_unique<CJPEGXRIppImageInitParam>();
    record->quality = settings.jpegXrQuality;
    return record;
};

constexpr auto kJpeg2000Record = [](const auto&) -> RecordPtr {
    auto record = std::make_unique<CJPEG2000IppImageInitParam>();
    record->quality = kJpeg2000Quality;
    record->codestreamOnly = 0;
    return record;
};

// dngValue is copied as raw bytes, as many as record->value holds, so the setting must be at least
// that large.
constexpr auto kDngRecord = [](const auto& settings) -> RecordPtr {
    auto record = std::make_unique<CDNGRIppImageInitParam>();
    record->option = settings.dngOption;
    std::memcpy(record->value, &settings.dngValue, sizeof record->value);
    // One place is kept for the terminator: a text of exactly kTextCapacity characters loses its
    // last one, and an empty text leaves a lone terminator.
    const std::size_t length =
        std::min<std::size_t>(settings.dngText.size(), CDNGRIppImageInitParam::kTextCapacity - 1);
    std::copy_n(settings.dngText.c_str(), length, record->text);
    record->text[length] = L'\0';
    return record;
};

}  // namespace

// The mode's numeric value is the index, with no range check, so the caller must pass a real mode
// and not Mode::Count. The table is static, so the reference stays valid after the call.
const CQuorinImageExporter::FormatRow& CQuorinImageExporter::RowOf(Mode mode) {
    using E = CQuorinImageExporter;
    // Fields that a row leaves out keep FormatRow's defaults. The two FITS modes share their
    // writer and finish step and differ in how they start.
    static constexpr FormatRow kRows[] = {
        {.mode = Mode::Bmp,
         .extension = L".bmp",
         .writer = &E::WriteBmp,
         .record = kEmptyRecord<CBMPIppImageInitParam>,
         .needsSuggestion = true},
        {.mode = Mode::Jpeg,
         .extension = L".jpg",
         .writer = &E::WriteJpeg,
         .start = &E::StartJpegWriter},
        {.mode = Mode::Tiff, .extension = L".tif", .writer = &E::WriteTiff},
        {.mode = Mode::MultiPageTiff, .extension = L".tif", .writer = &E::WriteMultiPageTiff},
        {.mode = Mode::Png,
         .extension = L".png",
         .writer = &E::WriteThroughLibrary,
         .record = kEmptyRecord<CPNGIppImageInitParam>},
        {.mode = Mode::Jpeg2000,
         .extension = L".jp2",
         .writer = &E::WriteThroughLibrary,
         .record = kJpeg2000Record},
        {.mode = Mode::Fits,
         .extension = L".fit",
         .writer = &E::WriteFits,
         .start = &E::StartFitsWriter,
         .finish = &E::CloseFitsWriter,
         .stemName = true},
        {.mode = Mode::Dpx,
         .extension = L".dpx",
         .writer = &E::WriteDpx,
         .start = &E::StartDpxWriter,
         .finish = &E::FinishDpxWriter},
        {.mode = Mode::FitsCube,
         .extension = L".fit",
         .writer = &E::WriteFits,
         .start = &E::StartFitsCubeWriter,
         .finish = &E::CloseFitsWriter,
         .stemName = true},
        {.mode = Mode::Dng,
         .extension = L".dng",
         .writer = &E::WriteThroughLibrary,
         .record = kDngRecord,
         .needsSuggestion = true,
         .passesTime = true},
        {.mode = Mode::JpegXr,
         .extension = L".wdp",
         .writer = &E::WriteThroughLibrary,
         .record = kJpegXrRecord},
    };
    // These two checks let RowOf index without a search: there are as many rows as modes, and each
    // row stands at its mode's position. Swapping the Tiff and Png rows stops the build instead of
    // giving TIFF exports the PNG writer.
    static_assert(std::size(kRows) == static_cast<std::size_t>(Mode::Count));
    static_assert(std::ranges::all_of(kRows, [](const FormatRow& row) {
        return &row - kRows == static_cast<std::ptrdiff_t>(row.mode);
    }));
    return kRows[static_cast<std::size_t>(mode)];
}
