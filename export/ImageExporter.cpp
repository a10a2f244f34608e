/*
 * Runs an export as a small state machine whose state is one flag per mode in modes_. A Begin
 * checks its arguments, sets the flag, stores the format's own arguments and runs the format's
 * starter. Each export call then finds the running mode, and Write passes the image to the writer
 * in that mode's table row, with names coming from BuildStem and TargetName. An End runs the
 * format's finisher and clears the flags. The recursive lock_ guards these steps, while folder
 * creation and the write probe happen outside it.
 */
#include "export/ImageExporter.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "export/DpxExporter.h"
#include "export/FitsExporter.h"
#include "export/JpegExporter.h"
#include "export/detail/ExportFormats.h"
#include "export/detail/TiffFile.h"
#include "pixmorph/FreeImageBitmap.h"
#include "pixmorph/TiffMessages.h"
#include "platform/Text.h"
#include "seqlib/FileUtilities.h"

namespace {

constexpr int kMaxDigits = 12;
// These 11 characters count against the path limit in ProbeWritable: with 259 characters allowed,
// a target path may have 248.
constexpr std::wstring_view kProbeSuffix = L"TESSALDUMMY";
constexpr std::wstring_view kRefusedSeparators = L"/\\:*?<>";

// "%0<digits>d", or empty for 0 digits; empty optional for a count outside 0-12.
std::optional<std::wstring> NumberPattern(int digits) {
    if (digits < 0 || digits > kMaxDigits) return std::nullopt;
    if (digits == 0) return std::wstring();
    // The doubled percent sign survives the formatting, so 4 digits give "%04d", which later turns
    // counter 7 into "0007". The longest pattern, "%012d", has 5 characters and fits the bound of
    // 8.
    return platform::FormatBounded(8, L"%%0%ud", static_cast<unsigned>(digits));
}

// The path without the first occurrence of `extension` in its file-name part (and whatever
// follows it); the whole path when the extension does not occur there.
std::wstring BaseName(std::wstring_view path, std::wstring_view extension) {
    // The search starts after the last separator so that an extension inside a folder name is not
    // cut. With ".bmp", "a.bmp/shot.bmp" becomes "a.bmp/shot", and "shot.bmp.old" becomes "shot".
    // The comparison is case-sensitive.
    const std::size_t separator = path.find_last_of(L"/\\");
    const std::size_t nameStart = separator == std::wstring_view::npos ? 0 : separator + 1;
    const std::size_t at = path.find(extension, nameStart);
    return std::wstring(path.substr(0, at));
}

}  // namespace

CQuorinImageExporter::CQuorinImageExporter() {
    platform::Registry registry = platform::Registry::CurrentUser();
    settings_ = ReadExporterSettings(registry);
    pixmorph::InstallTiffMessageHandlers();
}

CQuorinImageExporter::~CQuorinImageExporter() {
    std::lock_guard lock(lock_);
    // An export that is still running is ended here, so its finisher runs while the members it
    // works on still exist.
    EndCommon();
}

bool CQuorinImageExporter::IsExportRunning() const {
    std::lock_guard lock(lock_);
    return std::any_of(modes_.begin(), modes_.end(), [](bool set) { return set; });
}

// Turns the position of the first set flag back into its Mode value; `mode` stays untouched when
// nothing runs. At most one flag is set, because StartMode is reached only after this method found
// none. It takes no lock itself, so the caller must hold lock_.
bool CQuorinImageExporter::RunningMode(Mode& mode) const {
    const auto running = std::find(modes_.begin(), modes_.end(), true);
    if (running == modes_.end()) return false;
    mode = static_cast<Mode>(running - modes_.begin());
    return true;
}

bool CQuorinImageExporter::ProbeWritable(std::wstring_view path) {
    if (path.size() + kProbeSuffix.size() > kMaxPathLength) return false;
    // The outcome of the folder creation is not looked at here: if a folder is missing, the fopen
    // below fails and gives the answer for both.
    CreatePathDirectories(path);
    const std::string probe = platform::WideToUtf8(std::wstring(path) + std::wstring(kProbeSuffix));
    std::FILE* file = std::fopen(probe.c_str(), "w+");
    if (file == nullptr) return false;
    std::fclose(file);
    std::remove(probe.c_str());
    return true;
}

// The checks that need no disk access come first, so a refused mode or digit count creates no
// folders. No member of the export state changes until every check has passed, which means a
// refused Begin leaves a running export as it was.
bool CQuorinImageExporter::BeginNumbered(Mode mode, const wchar_t* path, int digits,
                                         std::int32_t firstNumber, const StoreArguments& store) {
    if (IsExportRunning()) return SetError(kErrExportAlreadyBegun);
    if (RowOf(mode).writer == nullptr) return SetError(kErrFeatureUnsupported);
    std::optional<std::wstring> pattern = NumberPattern(digits);
    if (!pattern) return SetError(kErrInvalidDigitCount);
    // Folder creation and probe run outside the lock.
    if (path == nullptr || !ProbeWritable(path)) return SetError(kErrCannotOpenFile);

    std::lock_guard lock(lock_);
    Mode running;
    // Asked a second time because another thread may have begun an export while the probe ran
    // without the lock.
    if (RunningMode(running)) return SetError(kErrExportAlreadyBegun);
    numberPattern_ = std::move(*pattern);
    // Name, numbering and counter are in place before StartMode, so that a format's starter can
    // already use them.
    baseName_ = BaseName(path, RowOf(mode).extension);
    numbered_ = true;
    counter_ = firstNumber;
    StartMode(mode, store);
    return SetError(kErrSuccess);
}

// No target is known yet, so there is nothing to probe; ExportImageToPath creates the folders for
// each image. The whole method can therefore run under one lock.
bool CQuorinImageExporter::BeginToPaths(Mode mode, const StoreArguments& store) {
    std::lock_guard lock(lock_);
    Mode running;
    if (RunningMode(running)) return SetError(kErrExportAlreadyBegun);
    if (RowOf(mode).writer == nullptr) return SetError(kErrFeatureUnsupported);
    numbered_ = false;
    StartMode(mode, store);
    return SetError(kErrSuccess);
}

void CQuorinImageExporter::StartMode(Mode mode, const StoreArguments& store) {
    modes_[static_cast<std::size_t>(mode)] = true;
    // The arguments must be stored before the starter runs, or a writer object created there would
    // take the values of an earlier export. `store` is empty for formats without arguments of
    // their own.
    if (store) store();
    if (const FormatRow::Starter start = RowOf(mode).start) (this->*start)();
}

// Keeps a copy of the text, so the caller's buffer need not outlive the Begin call. Null counts as
// empty, and longer text is cut to kMaxPathLength characters.
void CQuorinImageExporter::StoreDngArguments(std::int32_t option, std::uint64_t value,
                                             const wchar_t* text) {
    recordSettings_.dngOption = option;
    recordSettings_.dngValue = value;
    recordSettings_.dngText = text != nullptr ? text : L"";
    if (recordSettings_.dngText.size() > kMaxPathLength)
        recordSettings_.dngText.resize(kMaxPathLength);
}

bool CQuorinImageExporter::BeginBmpExport(const wchar_t* path, int digits,
                                          std::int32_t firstNumber) {
    return BeginNumbered(Mode::Bmp, path, digits, firstNumber);
}
bool CQuorinImageExporter::BeginBmpExportToPaths() {
    return BeginToPaths(Mode::Bmp);
}

bool CQuorinImageExporter::BeginDngExport(const wchar_t* path, std::int32_t option,
                                          std::uint64_t value, const wchar_t* text, int digits,
                                          std::int32_t firstNumber) {
    // Capturing by reference works because BeginNumbered calls the lambda before it returns. It is
    // called only once the Begin is accepted, so a refused one leaves the stored arguments alone.
    return BeginNumbered(Mode::Dng, path, digits, firstNumber,
                         [&] { StoreDngArguments(option, value, text); });
}
bool CQuorinImageExporter::BeginDngExportToPaths(std::int32_t option, std::uint64_t value,
                                                 const wchar_t* text) {
    return BeginToPaths(Mode::Dng, [&] { StoreDngArguments(option, value, text); });
}

// The DPX writer object takes the force-colour flag when it is created; the FITS writer uses no
// option.
bool CQuorinImageExporter::BeginDpxExport(const wchar_t* path, bool forceColor, int digits,
                                          std::int32_t firstNumber) {
    return BeginNumbered(Mode::Dpx, path, digits, firstNumber,
                         [&] { dpxForceColor_ = forceColor; });
}
bool CQuorinImageExporter::BeginDpxExportToPaths(bool forceColor) {
    return BeginToPaths(Mode::Dpx, [&] { dpxForceColor_ = forceColor; });
}
bool CQuorinImageExporter::BeginFitsExport(const wchar_t* path, int, int digits,
                                           std::int32_t firstNumber) {
    return BeginNumbered(Mode::Fits, path, digits, firstNumber);
}
bool CQuorinImageExporter::BeginFitsExportToPaths(int) {
    return BeginToPaths(Mode::Fits);
}
bool CQuorinImageExporter::BeginFitsCubeExport(const wchar_t* path, int, int digits,
                                               std::int32_t firstNumber) {
    return BeginNumbered(Mode::FitsCube, path, digits, firstNumber);
}

bool CQuorinImageExporter::BeginJpeg2000Export(const wchar_t* path, int digits,
                                               std::int32_t firstNumber) {
    return BeginNumbered(Mode::Jpeg2000, path, digits, firstNumber);
}
bool CQuorinImageExporter::BeginJpeg2000ExportToPaths() {
    return BeginToPaths(Mode::Jpeg2000);
}

bool CQuorinImageExporter::BeginJpegExport(const wchar_t* path, int digits,
                                           std::int32_t firstNumber) {
    return BeginNumbered(Mode::Jpeg, path, digits, firstNumber);
}
bool CQuorinImageExporter::BeginJpegExportToPaths() {
    return BeginToPaths(Mode::Jpeg);
}

bool CQuorinImageExporter::BeginJpegXrExport(const wchar_t* path, std::int32_t quality, int digits,
                                             std::int32_t firstNumber) {
    return BeginNumbered(Mode::JpegXr, path, digits, firstNumber,
                         [&] { recordSettings_.jpegXrQuality = quality; });
}
bool CQuorinImageExporter::BeginJpegXrExportToPaths(std::int32_t quality) {
    return BeginToPaths(Mode::JpegXr, [&] { recordSettings_.jpegXrQuality = quality; });
}

bool CQuorinImageExporter::BeginMultiPageTiffExport(const wchar_t* path, int digits,
                                                    std::int32_t firstNumber, std::int32_t lzw) {
    return BeginNumbered(Mode::MultiPageTiff, path, digits, firstNumber, [&] { lzw_ = lzw; });
}

bool CQuorinImageExporter::BeginPngExport(const wchar_t* path, int digits,
                                          std::int32_t firstNumber) {
    return BeginNumbered(Mode::Png, path, digits, firstNumber);
}
bool CQuorinImageExporter::BeginPngExportToPaths() {
    return BeginToPaths(Mode::Png);
}

bool CQuorinImageExporter::BeginTiffExport(const wchar_t* path, int digits,
                                           std::int32_t firstNumber, std::int32_t lzw) {
    return BeginNumbered(Mode::Tiff, path, digits, firstNumber, [&] { lzw_ = lzw; });
}
bool CQuorinImageExporter::BeginTiffExportToPaths() {
    return BeginToPaths(Mode::Tiff);
}

// Joins base name, separator and number: base "out/shot", separator '-', pattern "%04d" and
// counter 7 give "out/shot-0007". Larger numbers widen the name, so 12345 is written in full. With
// 0 digits the separator is dropped too, and each image of the export gets the same stem. The
// counter is only read here; ExportImage advances it.
bool CQuorinImageExporter::BuildStem(std::wstring& stem) {
    numberText_ =
        numberPattern_.empty()
            ? std::wstring()
            : platform::FormatBounded(kExportNameCapacity, numberPattern_.c_str(), counter_);
    stem = baseName_;
    if (!numberText_.empty()) stem += separator_ + numberText_;
    return stem.size() <= kMaxPathLength;
}

bool CQuorinImageExporter::TargetName(const wchar_t* path) {
    std::wstring name;
    Mode mode;
    if (path != nullptr) {
        name = path;
    } else {
        if (!RunningMode(mode) || !BuildStem(name)) return false;
        // Rows marked stemName receive the bare stem. A path given by the caller is used as it
        // stands, with nothing appended.
        if (!RowOf(mode).stemName) name += RowOf(mode).extension;
    }
    // BuildStem has checked only the stem, so the length is tested again with the extension: 257
    // characters plus ".bmp" make 261 and are refused. A refused name leaves lastFileName_
    // unchanged.
    if (name.empty() || name.size() > kMaxPathLength) return false;
    lastFileName_ = std::move(name);
    return true;
}

// Needs no null check on the writer, since both kinds of Begin refuse a mode whose row has none.
// The caller holds lock_.
bool CQuorinImageExporter::Write(Mode mode, const CQuorinImage& image, const wchar_t* path) {
    const FormatRow& row = RowOf(mode);
    return (this->*row.writer)(row, image, path);
}

bool CQuorinImageExporter::ExportImage(const CQuorinImage* image, wchar_t* fileName) {
    // Emptied before any check, so the caller reads an empty name after every failure.
    if (fileName != nullptr) fileName[0] = L'\0';
    std::lock_guard lock(lock_);
    Mode mode;
    // The running mode is tested as well as numbered_, because numbered_ keeps its value after an
    // export has ended.
    if (!RunningMode(mode) || !numbered_) return SetError(kErrExportNotBegun);
    if (image == nullptr || !Write(mode, *image, nullptr)) return SetError(kErrWriteError);
    ++counter_;
    if (fileName != nullptr) {
        // Leaves room for the terminator: at most 259 characters are copied into the 260 of the
        // buffer.
        const std::size_t length = std::min(lastFileName_.size(), kExportNameCapacity - 1);
        std::copy_n(lastFileName_.c_str(), length, fileName);
        fileName[length] = L'\0';
    }
    return SetError(kErrSuccess);
}

// The first check keeps a call without a path export from creating folders. The lock is released
// while they are created, so the state is checked again before writing, as the export may have
// ended or been replaced meanwhile.
bool CQuorinImageExporter::ExportImageToPath(const CQuorinImage* image, const wchar_t* path) {
    {
        std::lock_guard lock(lock_);
        Mode mode;
        if (!RunningMode(mode) || numbered_) return SetError(kErrExportNotBegun);
    }
    if (path != nullptr) CreatePathDirectories(path);
    std::lock_guard lock(lock_);
    Mode mode;
    if (!RunningMode(mode) || numbered_) return SetError(kErrExportNotBegun);
    if (image == nullptr || path == nullptr || !Write(mode, *image, path))
        return SetError(kErrWriteError);
    ++counter_;
    return SetError(kErrSuccess);
}

// Shared end of both export kinds and of the destructor; it also works when nothing runs. The
// caller holds lock_. The finisher has to run before the flags are cleared, because the flags are
// what leads to the mode's row.
void CQuorinImageExporter::EndCommon() {
    Mode mode;
    if (RunningMode(mode)) {
        if (const FormatRow::Finisher finish = RowOf(mode).finish) (this->*finish)();
    }
    pixmorph::UnloadBitmap(bitmap_);
    tiff_.reset();
    counter_ = 0;
    modes_.fill(false);
    recordSettings_.dngText.clear();
    cachedInfo_ = ImageInfo{};
    ReleaseLibraryExport();
    workImage_.Release(true);
}

// Does nothing and reports success when idle or during a path export, so calling it twice does no
// harm and it cannot end the other kind of export.
bool CQuorinImageExporter::EndExport() {
    std::lock_guard lock(lock_);
    Mode mode;
    if (!RunningMode(mode) || !numbered_) return SetError(kErrSuccess);
    EndCommon();
    CloseJpegWriter();
    // The JPEG settings go back to the FreeImage method on no device.
    jpegColor_ = false;
    // A new exporter starts with method 0 and device kind 1, not with the values set here, so JPEG
    // choices must be made again after each numbered export. The quality preset is not reset.
    jpegGpuColor_ = false;
    jpegBayerCode_ = 0;
    jpegDeviceKind_ = 0;
    jpegDeviceIndex_ = -1;
    jpegMethod_ = 3;
    return SetError(kErrSuccess);
}

// Counterpart of EndExport for path exports. It leaves the JPEG settings as they are, so they
// carry over into the next export.
bool CQuorinImageExporter::EndPathExport() {
    std::lock_guard lock(lock_);
    Mode mode;
    if (!RunningMode(mode) || numbered_) return SetError(kErrSuccess);
    EndCommon();
    return SetError(kErrSuccess);
}

// Replaces the pattern with which BuildStem formats the counter. A count outside 0-12 leaves the
// old pattern in place.
bool CQuorinImageExporter::SetDigitCount(int digits) {
    std::optional<std::wstring> pattern = NumberPattern(digits);
    if (!pattern) return SetError(kErrInvalidDigitCount);
    numberPattern_ = std::move(*pattern);
    return SetError(kErrSuccess);
}

// The separator becomes part of the file name, where a slash or backslash would move the file into
// another folder. A refusal keeps the old separator and, unlike SetDigitCount, sets no error code.
bool CQuorinImageExporter::SetNameSeparator(wchar_t separator) {
    if (kRefusedSeparators.find(separator) != std::wstring_view::npos) return false;
    separator_ = separator;
    return true;
}

// Stores both values unchecked; they last until the next call or until EndExport resets them to 0
// and -1.
bool CQuorinImageExporter::SetJpegDevice(std::int32_t kind, std::int32_t index) {
    jpegDeviceKind_ = kind;
    jpegDeviceIndex_ = index;
    return true;
}

bool CQuorinImageExporter::SetJpegQualityPreset(std::int32_t preset) {
    jpegQualityPreset_ = preset;
    return true;
}
