// The DPX writer of the image exporter: one image per file, DPX version "V2.0", with a header
// writer and line packing of its own. Every file holds one image element: mono images as
// luminance, colour images as RGB (red, green, blue in the file whatever the order in memory);
// 8- and 16-bit samples one byte or one 16-bit value each, 10-bit samples three to a 32-bit
// word and 12-bit samples one to a 16-bit value (filled, method A), all little-endian. With the
// force-colour flag every image becomes a 10-bit RGB file. All images of one export must have
// the description of the first one packed.
//
// An image is converted and checked before its file is created, so a refused image leaves no
// file behind; a file whose write fails is removed again. Lines are packed and written a block
// at a time, by three threads at once (joined before ExportImage returns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "export/detail/DpxHeader.h"
#include "imaging/ImageConverter.h"
#include "seqlib/Image.h"

// Bytes of one packed line of `samples` samples of `count` components at `bits` bits with
// `packing` 0 (packed), 1 or 2 (filled); 0 for a bit size the format does not define.
std::uint64_t DpxBytesPerLine(std::uint32_t count, std::uint64_t samples, std::uint32_t bits,
                              std::uint32_t packing);
// Components of a pixel of an image element descriptor; 0 for an unknown descriptor.
std::uint32_t DpxComponentCount(std::uint8_t descriptor);

class CDpxExporter {
  public:
    CDpxExporter();
    virtual ~CDpxExporter();
    CDpxExporter(const CDpxExporter&) = delete;
    CDpxExporter& operator=(const CDpxExporter&) = delete;

    // Starts an export: the converter (not owned), a reset header, no description yet.
    bool SetConverter(CQuorinImageConverter* converter);
    void SetForceColor(bool force) { forceColor_ = force; }
    // Writes `image` as the file `fileName`. The time code is stored when its flag is set; the
    // frame rate goes to no field. False when the writer is not ready, the image differs from
    // the export's description, its format or depth cannot be written, its packed image would
    // pass 2 GB, or the file cannot be created or written.
    bool ExportImage(const CQuorinImage& image, const wchar_t* fileName, std::uint32_t timeCode,
                     bool timeCodeFlag, double frameRate);
    // Ends the export and frees its buffers; the writer is not ready until SetConverter.
    bool FinishExport();

    // One line of 16-bit little-endian samples packed at `bits` 10 or 12 with `packing` 1
    // (padding in the low bits) or 2 (padding in the high bits), words written little-endian
    // (`byteOrder` 1) or big-endian (2). 10-bit: three samples a 32-bit word, the first in the
    // low field, or in the high field with `orderFlag`. 12-bit: one sample a 16-bit value.
    // Samples are cut to their bits. Other bit sizes, packings or byte orders write nothing.
    static void PackLine(const std::uint8_t* samples, std::size_t count, unsigned bits,
                         unsigned packing, unsigned byteOrder, bool orderFlag,
                         std::uint8_t* destination);
    // As PackLine at 10 bits, from samples of `realBits` 1-16 (one byte each up to 8 bits, else
    // 16-bit little-endian) first widened or narrowed to 10 bits.
    static void WidenAndPackLine(const std::uint8_t* line, std::size_t count, unsigned realBits,
                                 unsigned packing, unsigned byteOrder, bool orderFlag,
                                 std::uint8_t* destination);

  private:
    // How the image to write goes into the file.
    struct Plan {
        exporter::detail::DpxImageLayout layout;
        std::uint64_t samplesPerLine = 0;
        std::uint64_t bytesPerLine = 0;   // a packed line, padding included
        std::uint64_t sourceStride = 0;   // bytes of a line of the image to write
        std::uint32_t linesPerBlock = 0;  // lines packed and written at a time
        std::uint32_t realBits = 0;
        bool rgbSource = false;  // samples in memory R, G, B (format 400), else B, G, R
        bool forced = false;
    };

    // The export's description and target format (first image), or the check against them.
    bool CheckImage(const ImageInfo& info);
    // The image itself, or the work image holding its conversion; null when it is refused.
    const CQuorinImage* PrepareImage(const CQuorinImage& image);
    bool PlanImage(const CQuorinImage& image, Plan& plan) const;
    // Checks the pixels and readies the block buffer; the image then fixes the description.
    bool ReserveLines(const CQuorinImage& image, const Plan& plan);
    void PackLines(const CQuorinImage& image, const Plan& plan, std::uint32_t first,
                   std::uint32_t count, std::uint8_t* block) const;
    void PackMonoLine(const Plan& plan, const std::uint8_t* source, std::uint8_t* line) const;
    void PackColorLine(const Plan& plan, const std::uint8_t* source, std::uint8_t* line) const;
    bool WriteDpxFile(const std::wstring& name, const CQuorinImage& image, const Plan& plan);

    ImageInfo cached_;  // width, height, depths and format of the export; size held at 0
    std::uint32_t targetFormat_ = 0;
    CQuorinImage workImage_;
    CQuorinImageConverter* converter_ = nullptr;
    exporter::detail::DpxHeader header_;
    std::unique_ptr<std::uint8_t[]> lines_;  // the blocks of packed lines
    std::size_t linesSize_ = 0;
    std::uint64_t packedSize_ = 0;  // 0 until an image of the export has been packed
    bool ready_ = false;
    bool forceColor_ = false;
};
