// The look-up-table engine: keeps a 1D or a 3D look-up converter of the imaging library,
// rebuilds its table when a setting or the depth or format of the incoming images changes, and
// applies it while converting an image to BGR 24-bit, BGR 48-bit, BGRx, mono 16-bit or mono
// 8-bit. The table is built from white balance (measured over a region of the image), colour
// balance, the ASC colour decision list, a LUT file, a predefined LUT and the registered LUT
// files; a rebuilt table can be saved to a file. Table conversions, mode switches and setting
// changes of one object come from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/ImageConverter.h"
#include "pixmorph/Ipp1DLookupConverter.h"
#include "pixmorph/Ipp3DLookupConverter.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Image.h"

namespace imaging::detail {
enum class LutTarget;
}

class CQuorinImageLutProcessing : public YErrorDetect {
  public:
    // Longest save-file path, in wide characters without the terminator.
    static constexpr std::size_t kMaxSavePath = 259;

    CQuorinImageLutProcessing();
    ~CQuorinImageLutProcessing() override;
    CQuorinImageLutProcessing(const CQuorinImageLutProcessing&) = delete;
    CQuorinImageLutProcessing& operator=(const CQuorinImageLutProcessing&) = delete;

    // 1D (false) or 3D mode; the other mode's converter is deleted. Marks nothing changed.
    void SetLutMode(bool threeD);
    bool Is3DLutMode() const { return !oneD_; }

    // Registers a LUT file with the library (once per path); true when it is or was listed.
    bool AddLutFile(const wchar_t* path);
    // Always true; a path that is not listed changes nothing.
    bool RemoveLutFile(const wchar_t* path);
    bool SetLutFile(const wchar_t* path);
    bool SetPreDefinedLut(int index);
    // Null empties the save file. A path longer than 259 characters is refused (false, the
    // save file unchanged). With `loadNow` the table is loaded from the file at once.
    bool SetLutSaveFile(const wchar_t* path, bool loadNow);
    // The current 1D table as an 8-bit LUT text file; false in 3D mode or for a path whose
    // UTF-8 form exceeds 259 bytes.
    bool ExportColorLut(const wchar_t* path);
    bool Get1DLut(int bits, bool rgbOrder, std::uint16_t* first, std::uint16_t* second,
                  std::uint16_t* third);
    CIpp1DLutManager* Get1DLutManager();

    void EnableWhiteBalance(bool enable);
    bool IsWhiteBalanceEnabled() const { return whiteBalance_; }
    void SetWhiteBalanceAlgorithm(int algorithm);
    int GetWhiteBalanceAlgorithm() const { return whiteBalanceAlgorithm_; }
    void SetWhiteBalanceRoi(double x0, double y0, double x1, double y1);
    void GetWhiteBalanceRoi(double* x0, double* y0, double* x1, double* y1) const;
    void RecalculateWhiteBalance();
    // Percent for red, green and blue.
    void SetColorBalance(int red, int green, int blue);
    void GetColorBalance(int* red, int* green, int* blue) const;
    // Three values each for red, green and blue.
    bool SetASCColorMapParam(const double* slope, const double* offset, const double* power);
    bool GetASCColorMapParam(double* slope, double* offset, double* power) const;
    void ResetASCColorMapParam();
    void SetImageClipLevel(int level);
    int GetImageClipLevel() const { return clipLevel_; }
    void SetMonoPseudoColorMode(int mode);
    int GetMonoPseudoColorMode() const { return pseudoColorMode_; }
    void SetReallocate(bool reallocate) { reallocate_ = reallocate; }
    bool IsFormatSupported(std::uint32_t format) const;

    static int GetPreDefinedLutCount();
    static bool GetPreDefinedLut(int index, wchar_t* name);
    static int Get1DFileFormatCount();
    static int Get3DFileFormatCount();
    static bool Get1DFileFormatInfo(int index, wchar_t* name, wchar_t* extension);
    static bool Get3DFileFormatInfo(int index, wchar_t* name, wchar_t* extension);

    // The table conversions; the result is the error code. With `inPlace` pointing at true, no
    // flip and a source already in the target layout, the table is applied inside the source
    // and the output is not touched; otherwise *inPlace becomes false.
    void ApplyToBGR24(CQuorinImage* source, CQuorinImage* output, bool flip, bool* inPlace);
    void ApplyToBGR48(CQuorinImage* source, CQuorinImage* output, bool flip, bool* inPlace);
    void ApplyToBGRx(CQuorinImage* source, CQuorinImage* output, bool flip, bool* inPlace);
    void ApplyToMono16(CQuorinImage* source, CQuorinImage* output, bool flip, bool* inPlace);
    void ApplyToMono8(CQuorinImage* source, CQuorinImage* output, bool flip, bool* inPlace);

    // How many times the table was rebuilt (for tests and diagnostics).
    int RebuildCount() const { return rebuilds_; }

  private:
    void Apply(imaging::detail::LutTarget target, CQuorinImage* source, CQuorinImage* output,
               bool flip, bool* inPlace);
    void PrepareLut(const CQuorinImage& image);
    void UpdateWhiteBalance(const CQuorinImage& image, bool geometryChanged);
    void ApplyLutFiles();
    CIppLutSettings& Settings();

    bool oneD_ = true;
    std::unique_ptr<CIpp1DLookupConverter> converter1D_;
    std::unique_ptr<CIpp3DLookupConverter> converter3D_;
    std::recursive_mutex converterLock_;
    CQuorinImageConverter converter_;
    bool changed_ = true;
    bool whiteBalancePending_ = true;
    bool whiteBalance_ = false;
    int whiteBalanceAlgorithm_ = 0;
    int colourBalance_[3] = {0, 0, 0};
    double slope_[3] = {1, 1, 1}, offset_[3] = {0, 0, 0}, power_[3] = {1, 1, 1};
    double saturation_ = 0.0;
    double roi_[4] = {0, 0, 100, 100};
    bool reallocate_ = false;
    int predefinedLut_ = -1;
    std::vector<std::wstring> lutFiles_;
    mutable std::recursive_mutex fileListLock_;
    std::wstring lutFile_;
    std::uint32_t lastBitDepth_ = 0, lastRealBitDepth_ = 0, lastFormat_ = 0;
    int pseudoColorMode_ = -1;
    int clipLevel_ = -1;
    std::wstring saveFile_;
    int rebuilds_ = 0;
};
