// The JPEG writer of the image exporter: one JPEG file per image by one of four methods,
//   0 the imaging library's still-image export (CIppImageExport),
//   1 the imaging library's JPEG encoder on a GPU device chosen by device kind and index,
//   2 the same encoder on the processor,
//   3 FreeImage.
// An encoder on a GPU device hands its images to the asynchronous compression manager, which
// calls back here to prepare each queued item and, on its worker thread, to write each
// finished file; every other path writes the file before ExportImage returns. EXIF tags set
// here become an APP1 segment (CExif) that goes into the files.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "export/Exif.h"
#include "imaging/ImageConverter.h"
#include "imaging/YImageColorProcessing.h"
#include "pixmorph/GPUProcessManager.h"
#include "pixmorph/ImageExport.h"
#include "pixmorph/JpegEncoder.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Image.h"
#include "seqlib/JpegAsyncCompress.h"

struct FIBITMAP;

class CJpegExporter : public YErrorDetect, public CJpegAsyncCompressCallback {
  public:
    // The quality of a preset (1 50, 2 85, 3 100, 4 90, 5 80, 6 70, 7 25, any other 75) and
    // the FreeImage save flags of a preset.
    static std::int32_t PresetQuality(std::int32_t preset);
    static int PresetFreeImageFlags(std::int32_t preset);

    CJpegExporter();
    // Writes what the manager still holds, then frees everything (the device too).
    ~CJpegExporter() override;
    CJpegExporter(const CJpegExporter&) = delete;
    CJpegExporter& operator=(const CJpegExporter&) = delete;

    // With device kind 1 (the processor) a method other than 0 and 2 becomes 0. Method 1 with
    // a GPU kind (2-5) loads that device through the program's GPU device manager; when it
    // cannot be loaded the kind becomes 1 and the result is false, with method, index and
    // encoder kind as they were and no code recorded. Any method other than 1 sets kind 1.
    bool SetCompressionMethod(std::int32_t method, std::int32_t kind, std::int32_t index);
    bool SetQualityPreset(std::int32_t preset);
    std::int32_t GetQualityPreset() const { return preset_; }
    void SetBayerCode(std::int32_t code) { bayerCode_ = code; }
    void SetColorFlag(bool enable) { colorFlag_ = enable; }
    void SetGpuColorProcessing(bool enable) { gpuColorFlag_ = enable; }
    // The image exporter's converter (not owned); the encoder is set up again with the next
    // image and a write error of an earlier run is forgotten.
    bool SetConverter(CQuorinImageConverter* converter);
    // Kept only while the GPU colour flag is set (not owned).
    bool SetColorProcessing(YImageColorProcessing* processing);
    // Methods 0 and 1 only (else 4); 161 when CExif refuses the tag.
    bool SetExifTag(std::uint16_t tagId, std::uint16_t tagType, std::uint32_t count,
                    const void* value);

    // Writes `image` as the JPEG file `path`: through FreeImage with a nonzero flag or method
    // 3, else by the method. Codes: 6 for an image without pixels (or an encoded frame whose
    // length word does not fit its block), 15 when encoding fails or the queue refuses the
    // image, 48 when the file cannot be written by the encoder methods (also, once a queued
    // file failed, for every later image), 58 for a format the encoder does not take, 73 when
    // the still-image export cannot be set up. A file that FreeImage or the still-image export
    // cannot write gives false without a code.
    bool ExportImage(const CQuorinImage* image, std::uint8_t freeImageFlag, const wchar_t* path);

    bool ReleaseDevice();
    // Ends the export: the queued files are written, the device is given back and every
    // setting but the method and the asynchronous write error returns to its start value.
    bool Close();

    bool PrepareFrame(const CQuorinImage* source, CompressQueueItem* item) override;
    bool WriteFrame(CQuorinImage* image, const std::uint8_t* userData,
                    std::int32_t userLength) override;

  private:
    bool ExportThroughFreeImage(const CQuorinImage& image, const wchar_t* path);
    bool ExportThroughLibrary(const CQuorinImage& image, const wchar_t* path);
    bool ExportThroughEncoder(const CQuorinImage& image, const wchar_t* path);
    bool EncodeAndWrite(const CQuorinImage& image, const wchar_t* path);
    void SetUpEncoder(const ImageInfo& info);
    bool InitializeEncoder(const ImageInfo& info);
    // The image itself when it has the suggested layout, else the work image with a copy
    // converted to it; null when the conversion fails.
    const CQuorinImage* PrepareForSuggested(const CQuorinImage& image);
    // The EXIF payload of the builder, empty without one (or when it cannot be built).
    std::vector<std::uint8_t> ExifBytes() const;

    CIppJpegEncoder encoder_;
    std::unique_ptr<CIppImageExport> imageExport_;
    ImageInfo lastInfo_;
    std::uint32_t suggestedFormat_ = 0;
    std::uint32_t suggestedBitDepth_ = 0;
    std::uint32_t suggestedRealBitDepth_ = 0;
    std::unique_ptr<CJPEGIppImageInitParam> exportParams_;
    std::int32_t deviceKind_ = 1;
    std::int32_t deviceIndex_ = -1;
    CGPUProcessStruct* device_ = nullptr;
    std::int32_t method_ = 0;
    JPEG_ENCODER encoderKind_ = static_cast<JPEG_ENCODER>(0);
    bool gpuColorFlag_ = false;
    bool colorFlag_ = false;
    std::int32_t bayerCode_ = 0;
    std::int32_t preset_ = 0;
    std::unique_ptr<CExif> exif_;
    FIBITMAP* bitmap_ = nullptr;
    std::recursive_mutex queueLock_;
    std::recursive_mutex writeLock_;
    CQuorinImageConverter* converter_ = nullptr;
    YImageColorProcessing* colorProcessing_ = nullptr;
    std::vector<std::uint8_t> encodeBuffer_;
    CJPEGIppImageInitParam encoderParams_;
    CQuorinImage workImage_;
    std::int32_t imagesWritten_ = -1;    // under the write lock
    std::int32_t asyncWriteError_ = 0;   // under the write lock
    CJpegAsyncCompressManager manager_;  // last: stopped before the rest goes
};
