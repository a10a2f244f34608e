// The pixel-format converter: turns a source image of any image format into one of seven target
// layouts through the imaging library's converter, and decodes the camera-specific JPEG,
// double-rate and quad-rate frames itself. One converter serves one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/CameraDecoders.h"
#include "pixmorph/IppImageConverter.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Image.h"

namespace imaging::detail {
struct Row;
struct TargetSpec;
}  // namespace imaging::detail

class CQuorinImageConverter : public YErrorDetect {
  public:
    CQuorinImageConverter();
    ~CQuorinImageConverter() override;
    CQuorinImageConverter(const CQuorinImageConverter&) = delete;
    CQuorinImageConverter& operator=(const CQuorinImageConverter&) = delete;

    // Each conversion writes the destination's ImageInfo, timestamp and metadata (a copy of the
    // source's), gives it a buffer when it has none or one too small (with reallocate on, also
    // when its recorded size differs), then converts. `flip` asks for the rows in reverse order.
    bool ConvertToBGR24(const CQuorinImage& source, CQuorinImage& destination, bool flip);
    bool ConvertToBGRx(const CQuorinImage& source, CQuorinImage& destination);
    bool ConvertToRGB24(const CQuorinImage& source, CQuorinImage& destination, bool flip);
    bool ConvertToBGR48(const CQuorinImage& source, CQuorinImage& destination, bool flip);
    bool ConvertToMono16(const CQuorinImage& source, CQuorinImage& destination, bool flip);
    bool ConvertToMono16MSB(const CQuorinImage& source, CQuorinImage& destination, bool flip);
    bool ConvertToMono8(const CQuorinImage& source, CQuorinImage& destination, bool flip);

    void SetReallocate(bool reallocate) { reallocate_ = reallocate; }
    CIppImageConverter& GetIppConverter() { return ipp_; }

    // Look-up-table settings of the imaging library's converter. Paths are converted to UTF-8;
    // a path longer than 259 bytes is refused.
    bool LoadLUTFrom(const wchar_t* path);
    bool LoadLUTPredfined(int index) { return ipp_.LoadLUTPredfined(index); }
    bool ExportCurrentColorLUT(const wchar_t* path);
    bool ExportCurrentMonoLUT(const wchar_t* path);
    int Get1DPreDefinedLUTCount() const { return ipp_.Get1DPreDefinedLUTCount(); }
    bool Get1DPreDefinedLUT(int index, wchar_t* name, int& length) const {
        return ipp_.Get1DPreDefinedLUT(index, name, length);
    }
    void SetMonoPseudoColorMode(int mode) { ipp_.SetMonoPseudoColorMode(mode); }
    int GetMonoPseudoColorMode() const { return ipp_.GetMonoPseudoColorMode(); }
    void SetImageColorMap(bool enable) { ipp_.SetImageColorMap(enable); }
    bool EnableImageColorMap() const { return ipp_.EnableImageColorMap(); }
    void SetASCColorMap(bool enable) { ipp_.SetASCColorMap(enable); }
    bool GetASCColorMap() const { return ipp_.GetASCColorMap(); }
    bool SetASCColorMapParam(double* slope, double* offset, double* power) {
        return ipp_.SetASCColorMapParam(slope, offset, power);
    }
    bool GetASCColorMapParam(double* slope, double* offset, double* power) const {
        return ipp_.GetASCColorMapParam(slope, offset, power);
    }
    void SetImageClipLevel(int level) { ipp_.SetImageClipLevel(level); }
    int GetImageClipLevel() const { return ipp_.GetImageClipLevel(); }

  private:
    bool Convert(const imaging::detail::TargetSpec& target, const CQuorinImage& source,
                 CQuorinImage& destination, bool flip);
    bool Dispatch(const imaging::detail::TargetSpec& target, const CQuorinImage& source,
                  CQuorinImage& destination, bool flip);
    bool RunDecoded(const imaging::detail::Row& row, const CQuorinImage& source,
                    std::uint8_t* destination, bool flip);
    bool FrameGrabberJpeg(const imaging::detail::TargetSpec& target, const CQuorinImage& source,
                          std::uint8_t* destination, bool flip);

    std::unique_ptr<CQuorinEuresysJpegConv> frameGrabberDecoder_;
    imaging::detail::RateDecoders rateDecoders_;
    bool reallocate_ = false;
    CIppImageConverter ipp_;
};
