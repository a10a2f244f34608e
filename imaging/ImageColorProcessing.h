// Colour processing: one source image into one output image through up to three stages, always
// in this order: Bayer demosaicing of a single-channel raw image, a 1D or 3D look-up table, and
// a colour matrix of 12 coefficients. Each stage is switched separately; the output format
// follows from the switches (BGR 24-bit, BGRx 32-bit or BGR 48-bit). One thread at a time
// processes; the Bayer lock makes the algorithm and sample-factor setters safe against a
// demosaic running on another thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "imaging/ImageConverter.h"
#include "imaging/ImageLutProcessing.h"
#include "pixmorph/IppBayerConvertor.h"
#include "pixmorph/IppColorMatrixCorrection.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Image.h"

class CQuorinImageColorProcessing : public YErrorDetect {
  public:
    CQuorinImageColorProcessing();
    ~CQuorinImageColorProcessing() override;
    CQuorinImageColorProcessing(const CQuorinImageColorProcessing&) = delete;
    CQuorinImageColorProcessing& operator=(const CQuorinImageColorProcessing&) = delete;

    // Runs the stages. False, with the error code untouched, for a skipped frame or when no
    // stage is on; kErrNoImageData for a null image; kErrBayerConversionFailed for a colour
    // source with only the Bayer stage on.
    bool Process(CQuorinImage* source, CQuorinImage* output);
    // As Process, but lets the look-up table work inside the source: on return *inPlace is true
    // only when the result stayed in the source.
    bool ProcessEx(CQuorinImage* source, CQuorinImage* output, bool* inPlace);

    void EnableBayer(bool enable) { bayerOn_ = enable; }
    void EnableLut(bool enable) { lutOn_ = enable; }
    void EnableColorMatrix(bool enable) { matrixOn_ = enable; }
    void Enable32BitOutput(bool enable) { output32_ = enable; }
    void EnableKeep16Bit(bool enable) { keep16_ = enable; }
    void EnableLutHighBit(bool enable) { lutHighBit_ = enable; }
    bool IsBayerEnabled() const { return bayerOn_; }
    bool IsLutEnabled() const { return lutOn_; }
    bool IsColorMatrixEnabled() const { return matrixOn_; }
    bool Is32BitOutput() const { return output32_; }
    bool IsKeep16Bit() const { return keep16_; }
    bool IsLutHighBit() const { return lutHighBit_; }

    // 0 GB-RG, 1 GR-BG, 2 BG-GR, 3 RG-GB; any other value is refused and the last one kept.
    void SetBayerPattern(int pattern);
    int GetBayerPattern() const { return bayerPattern_; }
    void SetBayerAlgorithm(int algorithm);
    int GetBayerAlgorithm() const { return bayerAlgorithm_; }
    // The output rows (ascending) the Bayer stage writes when it is the only stage on, for a
    // caller that shows only some of them; the other rows are left as they are. Empty (the
    // default): every row. Rows outside the output make the stage fail.
    void SetBayerRows(std::vector<std::uint32_t> rows) { bayerRows_ = std::move(rows); }
    // 1, 2, 4 or 8; a factor other than 1 also puts the demosaicer on algorithm 0.
    void SetSampleFactor(int factor);
    int GetSampleFactor();
    void SetColorMatrix(double m0, double m1, double m2, double m3, double m4, double m5, double m6,
                        double m7, double m8, double m9, double m10, double m11);
    void GetColorMatrix(double* m0, double* m1, double* m2, double* m3, double* m4, double* m5,
                        double* m6, double* m7, double* m8, double* m9, double* m10,
                        double* m11) const;

    CQuorinImageLutProcessing* GetLutProcessing() { return &lut_; }
    // Whether frames are skipped by their metadata ("KinectEnabled").
    bool IsSkipByMetadata() const { return skipByMetadata_; }

  private:
    // Gives `image` the ImageInfo `info` and a buffer for it, unless all six fields are equal
    // already (a buffer too small for them is replaced all the same). False when memory runs
    // out.
    static bool PrepareOutput(CQuorinImage& image, const ImageInfo& info);
    bool IsFrameSkipped(const CQuorinImage* source) const;
    bool ProcessImage(CQuorinImage* source, CQuorinImage* output, bool* inPlace);
    bool DemosaicImage(const CQuorinImage& source, CQuorinImage& target,
                       std::span<const std::uint32_t> rows);
    void RunLutStage(CQuorinImage*& current, CQuorinImage& output, CQuorinImage& lutInput,
                     CQuorinImage& lutOutput, bool* inPlace, bool& matrixStage);
    CQuorinImage* PrepareLutInput(CQuorinImage* current, CQuorinImage& temporary, bool* inPlace);
    void RunMatrixStage(CQuorinImage& current, CQuorinImage& output, CQuorinImage& temporary);

    std::recursive_mutex bayerLock_;
    CIppBayerConvertor bayer_;
    bool matrixOn_ = false;
    CQuorinImageConverter converter_;
    CIppColorMatrixCorrection matrix_;
    CQuorinImageLutProcessing lut_;
    bool bayerOn_ = false;
    bool output32_ = false;
    bool keep16_ = false;
    int bayerPattern_ = 0;
    int bayerAlgorithm_ = 0;
    std::vector<std::uint32_t> bayerRows_;
    bool lutOn_ = false;
    bool lutHighBit_ = false;
    bool skipByMetadata_ = false;
};
