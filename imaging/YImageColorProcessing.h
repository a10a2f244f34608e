// Public facade of the colour processing: forwards every call to its
// CQuorinImageColorProcessing (images as the wrapped CQuorinImage). Cheap to build: the viewer
// makes one for every frame it demosaics.
#pragma once

#include <cstdint>
#include <vector>

#include "seqlib/YImage.h"

// The declaration is enough because this header only stores and returns a pointer. Code that calls
// methods on the result of GetImpl() must include imaging/ImageColorProcessing.h itself.
class CQuorinImageColorProcessing;

class YImageColorProcessing {
  public:
    YImageColorProcessing();
    // Virtual, so that deleting a derived object through a YImageColorProcessing pointer runs the
    // derived destructor and then frees impl_.
    virtual ~YImageColorProcessing();
    // A copy would share impl_, and both destructors would delete it. Declaring the copy
    // operations also keeps the compiler from adding move operations, so a facade stays where it
    // was built.
    YImageColorProcessing(const YImageColorProcessing&) = delete;
    YImageColorProcessing& operator=(const YImageColorProcessing&) = delete;

    bool Process(YImage* source, YImage* output);
    bool ProcessEx(YImage* source, YImage* output, bool* inPlace);
    void EnableBayer(bool enable);
    void EnableLut(bool enable);
    void EnableColorMatrix(bool enable);
    void Enable32BitOutput(bool enable);
    void EnableKeep16Bit(bool enable);
    void EnableLutHighBit(bool enable);
    bool IsBayerEnabled() const;
    bool IsLutEnabled() const;
    bool IsColorMatrixEnabled() const;
    bool Is32BitOutput() const;
    bool IsKeep16Bit() const;
    bool IsLutHighBit() const;
    // Lends the implementation without giving up ownership: the pointer is valid only as long as
    // this facade lives and must not be deleted by the caller. Although the method is const, the
    // pointer allows changes.
    CQuorinImageColorProcessing* GetImpl() const { return impl_; }
    int GetLastErrorCode() const;
    void SetErrorReporting(bool log, bool messageBox, bool verbose);

    void SetBayerPattern(int pattern);
    int GetBayerPattern() const;
    void SetBayerAlgorithm(int algorithm);
    int GetBayerAlgorithm() const;
    // Taken by value: a caller that passes a temporary or uses std::move avoids a copy, and any
    // other caller keeps its own vector unchanged.
    void SetBayerRows(std::vector<std::uint32_t> rows);
    void SetSampleFactor(int factor);
    int GetSampleFactor() const;
    void SetColorMatrix(double m0, double m1, double m2, double m3, double m4, double m5, double m6,
                        double m7, double m8, double m9, double m10, double m11);
    void GetColorMatrix(double* m0, double* m1, double* m2, double* m3, double* m4, double* m5,
                        double* m6, double* m7, double* m8, double* m9, double* m10,
                        double* m11) const;

    // The look-up table (imaging/ImageLutProcessing.h).
    void SetLutMode(bool threeD);
    bool Is3DLutMode() const;
    bool AddLutFile(const wchar_t* path);
    bool RemoveLutFile(const wchar_t* path);
    bool SetLutFile(const wchar_t* path);
    bool SetPreDefinedLut(int index);
    bool SetLutSaveFile(const wchar_t* path, bool loadNow);
    bool ExportColorLut(const wchar_t* path);
    // The tables hold 16-bit entries whatever value bits has, because the pointer types are fixed.
    bool Get1DLut(int bits, bool rgbOrder, std::uint16_t* first, std::uint16_t* second,
                  std::uint16_t* third);
    void EnableWhiteBalance(bool enable);
    bool IsWhiteBalanceEnabled() const;
    void SetWhiteBalanceAlgorithm(int algorithm);
    int GetWhiteBalanceAlgorithm() const;
    void SetWhiteBalanceRoi(double x0, double y0, double x1, double y1);
    void GetWhiteBalanceRoi(double* x0, double* y0, double* x1, double* y1) const;
    void RecalculateWhiteBalance();
    void SetColorBalance(int red, int green, int blue);
    void GetColorBalance(int* red, int* green, int* blue) const;
    bool SetASCColorMapParam(const double* slope, const double* offset, const double* power);
    bool GetASCColorMapParam(double* slope, double* offset, double* power) const;
    void ResetASCColorMapParam();
    void SetImageClipLevel(int level);
    int GetImageClipLevel() const;
    void SetMonoPseudoColorMode(int mode);
    int GetMonoPseudoColorMode() const;

    static int GetPreDefinedLutCount();
    // name is an output without a length argument, so the caller must know beforehand how much
    // room the text needs. The format queries below work the same way for both of their texts.
    static bool GetPreDefinedLut(int index, wchar_t* name);
    static int Get1DFileFormatCount();
    static bool Get1DFileFormatInfo(int index, wchar_t* name, wchar_t* extension);
    static int Get3DFileFormatCount();
    static bool Get3DFileFormatInfo(int index, wchar_t* name, wchar_t* extension);

  private:
    // Owned: set once by the constructor, deleted by the destructor and never null in between.
    CQuorinImageColorProcessing* impl_;
};
