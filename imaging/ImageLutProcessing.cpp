/*
 * Applies colour lookup tables to images, using either a 1D or a 3D library converter, and writes
 * the result as 8, 16, 24, 32 or 48 bits per pixel. Setters mostly just store values and raise
 * changed_; the table itself is rebuilt lazily by PrepareLut at the next Apply, or when the
 * source's format or bit depths differ from those of the last rebuild. Apply then looks up the
 * conversion for the source and target, checks the source planes, chooses between the source's own
 * buffer and the output's, and runs the active converter. LUT files are held in a process-wide
 * registry, and this object keeps the list of paths it added so that it can release them.
 */
#include "imaging/ImageLutProcessing.h"

#include <algorithm>
#include <cstring>

#include "imaging/detail/LutDispatch.h"
#include "pixmorph/IppLutManager.h"
#include "platform/Text.h"
#include "seqlib/Codes.h"

using imaging::detail::LutTarget;

namespace {

constexpr std::size_t kTextBuffer = 260;  // wide characters or bytes, the terminator included

// What a table conversion writes: its layout and when a source is already in it.
struct LutTargetSpec {
    // Both values describe the output: the first sizes its buffer, the second goes into its
    // ImageInfo.
    std::uint32_t bytesPerPixel, bitDepth;
    std::uint32_t realBitDepth;  // 0: the source's
    std::uint32_t format;
    // True when the source already has the target's layout, which is what lets Apply overwrite its
    // pixels instead of filling the output.
    bool (*inPlaceSource)(const ImageInfo&);
    // The error reported when anything throws during the conversion.
    std::int32_t exceptionCode;
};

// Bayer data counts as mono here because it also holds one sample per pixel.
bool IsMonoOf(const ImageInfo& i, std::uint32_t depth) {
    return (i.imageFormat == kFormatMono || i.imageFormat == kFormatMonoBayer) &&
           i.bitDepth == depth;
}

// Targets of 16 bits per channel have real bit depth 0 here, so a 12-bit source yields an output
// still marked as 12 bits. The 8-bit targets state 8 outright.
LutTargetSpec SpecOf(LutTarget target) {
    switch (target) {
        case LutTarget::kBGR24:
            return {
                3,
                24,
                8,
                kFormatBgr,
                [](const ImageInfo& i) { return i.imageFormat == kFormatBgr && i.bitDepth == 24; },
                kErrConversionToBgr24};
        case LutTarget::kBGR48:
            return {
                6,
                48,
                0,
                kFormatBgr,
                [](const ImageInfo& i) { return i.imageFormat == kFormatBgr && i.bitDepth == 48; },
                kErrOutOfMemory};
        case LutTarget::kBGRx:
            return {
                4,
                32,
                8,
                kFormatBgrx,
                [](const ImageInfo& i) { return i.imageFormat == kFormatBgrx && i.bitDepth == 32; },
                kErrConversionToBgrx};
        case LutTarget::kMono16:
            return {2,
                    16,
                    0,
                    kFormatMono,
                    [](const ImageInfo& i) { return IsMonoOf(i, 16); },
                    kErrOutOfMemory};
        case LutTarget::kMono8:
            // Leaves the switch for the return below, which also serves any value without a case,
            // so every path returns a spec.
            break;
    }
    return {
        1, 8, 8, kFormatMono, [](const ImageInfo& i) { return IsMonoOf(i, 8); }, kErrOutOfMemory};
}

// The registry is one instance shared by all objects of this class, so each path added through it
// has to be released by the object that added it.
CIppLutManager& Registry() {
    return CIppLutManager::GetInstance();
}

// Copies a library text (UTF-8) into a caller's wide buffer of kTextBuffer characters.
void CopyText(const char* text, wchar_t* out) {
    const std::wstring wide = platform::Utf8ToWide(text);
    // Keeps one place for the terminator: a text of 300 characters is cut to 259 and out[259]
    // becomes the terminator.
    const std::size_t n = std::min(wide.size(), kTextBuffer - 1);
    std::wmemcpy(out, wide.data(), n);
    out[n] = L'\0';
}

// Shared by the 1D and 3D queries, which differ only in the registry member function passed as
// info. The caller's two buffers must each have room for kTextBuffer wide characters, and they are
// written only after the query has succeeded.
template <class Info>
bool FileFormatInfo(Info info, int index, wchar_t* name, wchar_t* extension) {
    char nameBytes[kTextBuffer] = {}, extensionBytes[kTextBuffer] = {};
    if (name == nullptr || extension == nullptr) return false;
    if (!(Registry().*info)(index, nameBytes, extensionBytes)) return false;
    CopyText(nameBytes, name);
    CopyText(extensionBytes, extension);
    return true;
}

}  // namespace

// Starts in 1D mode. SetLutMode creates the converter here because Settings, PrepareLut and Apply
// dereference the one of the current mode without a null check.
CQuorinImageLutProcessing::CQuorinImageLutProcessing() {
    Registry();
    SetLutMode(false);
}

// Destroys the converters first, then gives each listed path back to the registry. AddLutFile
// keeps the list free of duplicates, so each path is released once. The inner scope ends the first
// lock before the second is taken, so the two are not held together.
CQuorinImageLutProcessing::~CQuorinImageLutProcessing() {
    {
        std::lock_guard guard(converterLock_);
        converter3D_.reset();
        converter1D_.reset();
    }
    std::lock_guard guard(fileListLock_);
    for (const std::wstring& path : lutFiles_)
        Registry().ReleaseLutInfoU(path.c_str());
    lutFiles_.clear();
}

// Keeps only the converter of the chosen mode and destroys the other, along with any table it
// held. Asking for the mode already active keeps the existing converter.
void CQuorinImageLutProcessing::SetLutMode(bool threeD) {
    oneD_ = !threeD;
    std::lock_guard guard(converterLock_);
    if (oneD_) {
        converter3D_.reset();
        if (!converter1D_) {
            converter1D_ = std::make_unique<CIpp1DLookupConverter>();
            // A new converter has no white balance measured yet, so the next rebuild on a colour
            // image has to measure one.
            whiteBalancePending_ = true;
            // The clip level and pseudo colour mode are kept in this object so that they survive a
            // switch to 3D and back, which creates a fresh 1D converter.
            converter1D_->SetImageClipLevel(clipLevel_);
            converter1D_->SetMonoPseudoColorMode(pseudoColorMode_);
        }
    } else {
        converter1D_.reset();
        if (!converter3D_) {
            whiteBalancePending_ = true;
            converter3D_ = std::make_unique<CIpp3DLookupConverter>();
        }
    }
}

// Gives the white balance code one view of both managers through their common settings type. It
// relies on the converter of the current mode existing.
CIppLutSettings& CQuorinImageLutProcessing::Settings() {
    if (oneD_) return converter1D_->GetIpp1DLutManager();
    return *converter3D_->GetIpp3DLutManager();
}

bool CQuorinImageLutProcessing::AddLutFile(const wchar_t* path) {
    if (path == nullptr) return false;
    std::lock_guard guard(fileListLock_);
    // A path already listed is not added to the registry again, which keeps additions and releases
    // paired. The call still succeeds and asks for a rebuild. If the registry refuses a new path,
    // neither the list nor changed_ is touched.
    if (std::find(lutFiles_.begin(), lutFiles_.end(), path) == lutFiles_.end()) {
        if (!Registry().AddLutFileU(path)) return false;
        lutFiles_.emplace_back(path);
    }
    changed_ = true;
    return true;
}

// Removing null or a path that is not listed counts as success and causes no rebuild.
bool CQuorinImageLutProcessing::RemoveLutFile(const wchar_t* path) {
    if (path == nullptr) return true;
    std::lock_guard guard(fileListLock_);
    const auto found = std::find(lutFiles_.begin(), lutFiles_.end(), path);
    if (found != lutFiles_.end()) {
        Registry().ReleaseLutInfoU(path);
        lutFiles_.erase(found);
        changed_ = true;
    }
    return true;
}

// Null is stored as an empty path. Like the predefined index below, this is read only by the 1D
// branch of PrepareLut, though it marks the table as changed in either mode.
bool CQuorinImageLutProcessing::SetLutFile(const wchar_t* path) {
    lutFile_ = path ? path : L"";
    changed_ = true;
    return true;
}

bool CQuorinImageLutProcessing::SetPreDefinedLut(int index) {
    predefinedLut_ = index;
    changed_ = true;
    return true;
}

// Sets the file that every rebuild writes its table to; null turns saving off. A path over
// kMaxSavePath is refused and the earlier one kept. With loadNow the file is also read into the
// active manager, and the path stays set even if that load fails.
bool CQuorinImageLutProcessing::SetLutSaveFile(const wchar_t* path, bool loadNow) {
    if (path == nullptr) {
        saveFile_.clear();
        return true;
    }
    if (std::wcslen(path) > kMaxSavePath) return false;
    saveFile_ = path;
    if (!loadNow) return true;
    const bool loaded = oneD_ ? converter1D_->GetIpp1DLutManager().LoadLutU(path)
                              : converter3D_->GetIpp3DLutManager()->LoadLutU(path);
    // Clearing the flag keeps the next Apply from rebuilding over the loaded table. A source with
    // another format or bit depth than at the last rebuild still triggers a rebuild.
    if (loaded) changed_ = false;
    return loaded;
}

bool CQuorinImageLutProcessing::ExportColorLut(const wchar_t* path) {
    if (path == nullptr || !oneD_ || !converter1D_) return false;
    const std::string bytes = platform::WideToUtf8(path);
    // The limit counts UTF-8 bytes and leaves one for the terminator, so 259 bytes pass. A path of
    // 130 two-byte characters makes 260 and is refused.
    if (bytes.size() >= kTextBuffer) return false;
    return converter1D_->GetIpp1DLutManager().ExportCurrentColorLUT(bytes.c_str());
}

bool CQuorinImageLutProcessing::Get1DLut(int bits, bool rgbOrder, std::uint16_t* first,
                                         std::uint16_t* second, std::uint16_t* third) {
    return oneD_ && converter1D_ && converter1D_->Get1DLut(bits, rgbOrder, first, second, third);
}

// Null in 3D mode. The pointer must not be kept across SetLutMode(true), which destroys the
// converter it came from.
CIpp1DLutManager* CQuorinImageLutProcessing::Get1DLutManager() {
    return converter1D_ ? &converter1D_->GetIpp1DLutManager() : nullptr;
}

// Only switches the use of the balance at the next rebuild; an earlier measurement is not repeated
// for it.
void CQuorinImageLutProcessing::EnableWhiteBalance(bool enable) {
    whiteBalance_ = enable;
    changed_ = true;
}

void CQuorinImageLutProcessing::SetWhiteBalanceAlgorithm(int algorithm) {
    // Setting the same algorithm again must not cost a new measurement and rebuild.
    if (algorithm == whiteBalanceAlgorithm_) return;
    whiteBalanceAlgorithm_ = algorithm;
    changed_ = true;
    whiteBalancePending_ = true;
}

// Only stores the region. It is handed to the library at the next measurement, which
// RecalculateWhiteBalance can request.
void CQuorinImageLutProcessing::SetWhiteBalanceRoi(double x0, double y0, double x1, double y1) {
    roi_[0] = x0;
    roi_[1] = y0;
    roi_[2] = x1;
    roi_[3] = y1;
}

void CQuorinImageLutProcessing::GetWhiteBalanceRoi(double* x0, double* y0, double* x1,
                                                   double* y1) const {
    double* out[4] = {x0, y0, x1, y1};
    for (int i = 0; i < 4; ++i) {
        // Null pointers are skipped, so a caller can ask for just some of the values.
        if (out[i]) *out[i] = roi_[i];
    }
}

void CQuorinImageLutProcessing::RecalculateWhiteBalance() {
    changed_ = true;
    whiteBalancePending_ = true;
}

// Values are in percent: PrepareLut divides them by 100 before passing them on.
void CQuorinImageLutProcessing::SetColorBalance(int red, int green, int blue) {
    colourBalance_[0] = red;
    colourBalance_[1] = green;
    colourBalance_[2] = blue;
    changed_ = true;
}

void CQuorinImageLutProcessing::GetColorBalance(int* red, int* green, int* blue) const {
    int* out[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        if (out[i]) *out[i] = colourBalance_[i];
    }
}

bool CQuorinImageLutProcessing::SetASCColorMapParam(const double* slope, const double* offset,
                                                    const double* power) {
    // All three arrays must be given, with three values each, one per channel; otherwise nothing
    // is copied.
    if (slope == nullptr || offset == nullptr || power == nullptr) return false;
    std::copy(slope, slope + 3, slope_);
    std::copy(offset, offset + 3, offset_);
    std::copy(power, power + 3, power_);
    changed_ = true;
    return true;
}

bool CQuorinImageLutProcessing::GetASCColorMapParam(double* slope, double* offset,
                                                    double* power) const {
    if (slope == nullptr || offset == nullptr || power == nullptr) return false;
    std::copy(slope_, slope_ + 3, slope);
    std::copy(offset_, offset_ + 3, offset);
    std::copy(power_, power_ + 3, power);
    return true;
}

void CQuorinImageLutProcessing::ResetASCColorMapParam() {
    std::fill(slope_, slope_ + 3, 1.0);
    std::fill(offset_, offset_ + 3, 0.0);
    std::fill(power_, power_ + 3, 1.0);
    saturation_ = 0.0;
}

// Takes effect on the live 1D converter at once, without a table rebuild. In 3D mode the level is
// only remembered for the next 1D converter.
void CQuorinImageLutProcessing::SetImageClipLevel(int level) {
    clipLevel_ = level;
    if (oneD_ && converter1D_) converter1D_->SetImageClipLevel(level);
}

void CQuorinImageLutProcessing::SetMonoPseudoColorMode(int mode) {
    pseudoColorMode_ = mode;
    if (oneD_ && converter1D_) converter1D_->SetMonoPseudoColorMode(mode);
}

// The first group is accepted in both modes, the second only in 1D mode, so the answer can change
// after SetLutMode. Apply does not ask here; it relies on FindLutCall.
bool CQuorinImageLutProcessing::IsFormatSupported(std::uint32_t format) const {
    switch (format) {
        case 123:
        case 124:
        case 125:
        case 126:
        case 135:
        case 136:
        case 200:
        case 300:
        case 400:
        case 500:
        case 600:
        case 610:
        case 620:
        case 630:
        case 700:
        case 800:
        case 900:
        case 905:
        case 906:
            return true;
        case 100:
        case 101:
        case 112:
        case 113:
        case 114:
        case 115:
        case 131:
        case 132:
        case 133:
        case 134:
        case 137:
        case 138:
        case 910:
        case 920:
            return oneD_;
        default:
            return false;
    }
}

int CQuorinImageLutProcessing::GetPreDefinedLutCount() {
    return CIpp1DLutManager::GetPreDefinedLUTCount();
}

bool CQuorinImageLutProcessing::GetPreDefinedLut(int index, wchar_t* name) {
    wchar_t buffer[kTextBuffer];
    // Goes in as the capacity of the buffer and comes back as the number of characters to copy.
    // The caller's name is left alone on failure and must have room for that many characters.
    int length = static_cast<int>(kTextBuffer);
    if (name == nullptr || !CIpp1DLutManager::GetPreDefinedLUT(index, buffer, length)) {
        return false;
    }
    std::wmemcpy(name, buffer, static_cast<std::size_t>(length));
    return true;
}

int CQuorinImageLutProcessing::Get1DFileFormatCount() {
    return Registry().Get1DFileFormatInfoCount();
}

int CQuorinImageLutProcessing::Get3DFileFormatCount() {
    return Registry().Get3DFileFormatInfoCount();
}

bool CQuorinImageLutProcessing::Get1DFileFormatInfo(int index, wchar_t* name, wchar_t* extension) {
    return FileFormatInfo(&CIppLutManager::Get1DFileFormatInfo, index, name, extension);
}

bool CQuorinImageLutProcessing::Get3DFileFormatInfo(int index, wchar_t* name, wchar_t* extension) {
    return FileFormatInfo(&CIppLutManager::Get3DFileFormatInfo, index, name, extension);
}

// Applies the files one after another, in the order they were added, to the table the active
// manager holds at that moment, so the base table has to be in place first. The lock is held
// throughout, so adding or removing a file waits.
void CQuorinImageLutProcessing::ApplyLutFiles() {
    std::lock_guard guard(fileListLock_);
    for (const std::wstring& path : lutFiles_) {
        const pixmorph::LutFileInfoPtr info = Registry().ReadLutInfoU(path.c_str());
        // A file whose information cannot be read is left out and the rest are still applied.
        if (!info) continue;
        if (oneD_) {
            Registry().Apply1DLut(info, converter1D_->GetIpp1DLutManager().GetLut());
        } else {
            Registry().Apply3DLut(info, converter3D_->GetIpp3DLutManager()->GetLut());
        }
    }
}

// Measures the white balance from the image when one is pending or the layout has changed, then
// tells the settings whether to use it.
void CQuorinImageLutProcessing::UpdateWhiteBalance(const CQuorinImage& image,
                                                   bool geometryChanged) {
    CIppLutSettings& settings = Settings();
    const ImageInfo& info = *image.GetImageInfo();
    if (IsMonoFormat(info.imageFormat)) {
        // Mono images have no colour to balance. The pending flag is left set, so the measurement
        // takes place on the first colour image that leads to a rebuild.
        settings.PrepareApply(false);
        return;
    }
    if (whiteBalancePending_ || geometryChanged) {
        settings.SetAutoWhiteBalanceROI(roi_[0], roi_[1], roi_[2], roi_[3]);
        const auto measure = [&](const CQuorinImage& measured) {
            const ImageInfo& m = *measured.GetImageInfo();
            // Only a buffer that holds the whole frame is read.
            if (measured.BufferCapacity() < std::uint64_t{m.width} * m.height * m.bitDepth / 8) {
                return;
            }
            settings.SetAutoWhiteBalanceAlg(static_cast<COLOR_BALANCE_ALG>(whiteBalanceAlgorithm_));
            settings.CalculateColorBalance(measured.GetImageData()->plane0,
                                           static_cast<eIMAGEFORMAT>(m.imageFormat), m.width,
                                           m.height, m.bitDepth, m.realBitDepth);
        };
        // These layouts go to the measurement as they are; any other colour source is first
        // converted to a temporary BGR24 image.
        const bool direct = info.imageFormat == kFormatBgr || info.imageFormat == kFormatRgb ||
                            (info.imageFormat == kFormatBgrx && info.bitDepth == 32);
        if (direct) {
            measure(image);
        } else {
            CQuorinImage temporary;
            if (converter_.ConvertToBGR24(image, temporary, false)) measure(temporary);
            temporary.Release(true);
        }
        // Cleared even if the conversion failed or the buffer was too short, so the measurement is
        // not retried on every rebuild.
        whiteBalancePending_ = false;
    }
    settings.PrepareApply(whiteBalance_);
}

void CQuorinImageLutProcessing::PrepareLut(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    // Despite the name, only format and bit depths are compared. A new width or height alone does
    // not rebuild the table.
    const bool geometryChanged = info.bitDepth != lastBitDepth_ ||
                                 info.realBitDepth != lastRealBitDepth_ ||
                                 info.imageFormat != lastFormat_;
    if (!changed_ && !geometryChanged) {
        // A 3D rebuild without a save file only marks the table as changed, so the converter is
        // still asked to bring its lattice up to date when nothing else has to be done.
        if (!oneD_) converter3D_->CheckLutCalculatingStatus();
        return;
    }
    UpdateWhiteBalance(image, geometryChanged);
    // Turns percent into a factor: 100 gives 1.0 and 50 gives 0.5.
    const auto balance = [this](int i) {
        return static_cast<double>(static_cast<float>(colourBalance_[i])) / 100.0;
    };
    if (oneD_) {
        CIpp1DLutManager& manager = converter1D_->GetIpp1DLutManager();
        if (!IsMonoFormat(info.imageFormat))
            manager.SetColorBalance(balance(0), balance(1), balance(2));
        manager.SetASCColorMapParam(slope_, offset_, power_, saturation_);
        // The order matters: the single file and the predefined table go in before the listed
        // files, which work on the manager's current table. UpdateLut follows once all inputs are
        // in, and saving comes last so that the file reflects them.
        manager.Create1DLutFromFileU(lutFile_.c_str());
        manager.LoadLUTPreDefined(predefinedLut_);
        ApplyLutFiles();
        converter1D_->UpdateLut();
        if (!saveFile_.empty()) manager.SaveLutU(saveFile_.c_str());
    } else {
        CIpp3DLutManager& manager = *converter3D_->GetIpp3DLutManager();
        manager.SetColorBalance(balance(0), balance(1), balance(2));
        manager.SetASCColorMapParam(slope_, offset_, power_, saturation_);
        ApplyLutFiles();
        converter3D_->SetLutChanged();
        if (!saveFile_.empty()) {
            // The lattice is built first so that the file holds the table in use.
            converter3D_->CheckLutCalculatingStatus();
            manager.SaveLutU(saveFile_.c_str());
        }
    }
    // Recorded only after the whole rebuild. If a step above throws, changed_ and the old layout
    // remain as they were and the next call tries again.
    lastBitDepth_ = info.bitDepth;
    lastRealBitDepth_ = info.realBitDepth;
    lastFormat_ = info.imageFormat;
    changed_ = false;
    ++rebuilds_;
}

// This and the next four methods differ only in the target passed to Apply. They return nothing,
// so callers learn the outcome from the error code.
void CQuorinImageLutProcessing::ApplyToBGR24(CQuorinImage* source, CQuorinImage* output, bool flip,
                                             bool* inPlace) {
    Apply(LutTarget::kBGR24, source, output, flip, inPlace);
}
void CQuorinImageLutProcessing::ApplyToBGR48(CQuorinImage* source, CQuorinImage* output, bool flip,
                                             bool* inPlace) {
    Apply(LutTarget::kBGR48, source, output, flip, inPlace);
}
void CQuorinImageLutProcessing::ApplyToBGRx(CQuorinImage* source, CQuorinImage* output, bool flip,
                                            bool* inPlace) {
    Apply(LutTarget::kBGRx, source, output, flip, inPlace);
}
void CQuorinImageLutProcessing::ApplyToMono16(CQuorinImage* source, CQuorinImage* output, bool flip,
                                              bool* inPlace) {
    Apply(LutTarget::kMono16, source, output, flip, inPlace);
}
void CQuorinImageLutProcessing::ApplyToMono8(CQuorinImage* source, CQuorinImage* output, bool flip,
                                             bool* inPlace) {
    Apply(LutTarget::kMono8, source, output, flip, inPlace);
}

void CQuorinImageLutProcessing::Apply(LutTarget target, CQuorinImage* source, CQuorinImage* output,
                                      bool flip, bool* inPlace) {
    // Source and output must be different images, because the output's buffer may be released or
    // replaced while the source is still needed.
    if (source == nullptr || output == nullptr || source == output ||
        source->GetImageData()->plane0 == nullptr) {
        SetError(kErrNoImageData);
        return;
    }
    // Taken before the try block so that the handler can still read the exception code.
    const LutTargetSpec plan = SpecOf(target);
    try {
        PrepareLut(*source);
        const ImageInfo in = *source->GetImageInfo();
        const auto call = imaging::detail::FindLutCall(target, in);
        // A table entry may have a function for one mode only, so the check is for the current
        // mode. The calls at the end rely on it.
        const auto method =
            call ? (oneD_ ? call->oneD != nullptr : call->threeD != nullptr) : false;
        imaging::detail::Row reads;
        if (call) {
            reads.bitsPerPixel = call->bitsPerPixel;
            reads.planes = call->planes;
        }
        const imaging::detail::SourcePlanes planes = imaging::detail::PlanesOf(*source);
        // The planes are checked against the bits per pixel and plane count the chosen function
        // reads, before any output is touched.
        if (!method || !imaging::detail::SourceHolds(reads, *source, planes)) {
            SetError(kErrUnsupportedConversion);
            return;
        }
        std::uint8_t* destination;
        // In-place work needs the caller to ask for it by passing true, no flip and a source
        // already in the target layout. The source's pixels are then overwritten and the output
        // stays untouched. Otherwise *inPlace becomes false, telling the caller to look in the
        // output.
        if (inPlace && *inPlace && !flip && plan.inPlaceSource(in)) {
            destination = source->GetImageData()->plane0;
        } else {
            if (inPlace) *inPlace = false;
            const std::uint64_t size = std::uint64_t{in.width} * in.height * plan.bytesPerPixel;
            // Leaves room for the 8 extra bytes within 32 bits and makes the cast of size below
            // lossless. A 30000 x 30000 source to BGR48 would need 5,400,000,000 bytes and is
            // refused, while 1920 x 1080 to BGR24 needs 6,220,800.
            if (size > 0xFFFFFFFFu - 8) {
                SetError(kErrUnsupportedConversion);
                return;
            }
            ImageData& out = *output->GetImageData();
            const bool replace = reallocate_ || target == LutTarget::kMono16;
            // Compares with the size of the previous image, so this must come before SetImageInfo
            // overwrites it. Without the replace setting, a buffer that is large enough is reused;
            // Mono16 always gives up one of a different size.
            if (replace && out.plane0 != nullptr && output->GetImageInfo()->imageSize != size) {
                output->Release(false);
            }
            output->SetImageInfo(in.width, in.height, plan.bitDepth,
                                 plan.realBitDepth ? plan.realBitDepth : in.realBitDepth,
                                 static_cast<std::uint32_t>(size), plan.format);
            // A separate output would otherwise lose the frame's timestamp and metadata; in-place
            // work keeps them with the source.
            out.timestamp = source->GetImageData()->timestamp;
            out.metadata.Assign(source->GetImageData()->metadata);
            // A buffer too small for the target is replaced whatever the reallocate setting.
            if (out.plane0 == nullptr || output->BufferCapacity() < size) {
                if (!output->EnsureBuffer(size + 8)) {
                    SetError(kErrOutOfMemory);
                    return;
                }
            }
            // Read only now, because EnsureBuffer may have supplied a new buffer.
            destination = out.plane0;
        }
        const imaging::detail::Job job{in.width, in.height,   in.bitDepth, in.realBitDepth,
                                       planes,   destination, flip};
        if (oneD_) {
            call->oneD(*converter1D_, job);
        } else {
            call->threeD(*converter3D_, job);
        }
        SetError(kErrSuccess);
    } catch (...) {
        // Nothing thrown by the rebuild or the conversion reaches the caller; it becomes the
        // target's error code, for example kErrConversionToBgr24 for BGR24. The destination may be
        // partly written by then.
        SetError(plan.exceptionCode);
    }
}
