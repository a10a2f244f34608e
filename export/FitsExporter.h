// The FITS writer of the image exporter, through CFITSIO. Mode 0 writes every image into files
// of its own; mode 1 (a cube) writes all images of an export into one file each, image k as
// plane k of a three-axis image. Mono images become one 8-bit or unsigned 16-bit image
// ("<stem>.fit"); colour images are split into one file per component ("<stem>_R.fit",
// "_G.fit", "_B.fit"). Rows are flipped, so the file's first row is the image's bottom row.
// Each file's header carries the writer's keywords (format name, real bit depth, image size,
// date, time stamp).
//
// Every CFITSIO failure is reported on the debug output and fails the image. A failed image of
// mode 0 leaves none of its files behind; a cube keeps the planes written before it (each
// plane is flushed before it counts) and refuses images of another description.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/ImageConverter.h"
#include "seqlib/Image.h"

class CFitsExporter {
  public:
    CFitsExporter();
    // Closes what is still open.
    virtual ~CFitsExporter();
    CFitsExporter(const CFitsExporter&) = delete;
    CFitsExporter& operator=(const CFitsExporter&) = delete;

    // Mode 0 (a file per image) or 1 (a cube named from `baseName`, at most 255 characters
    // kept); the converter is not owned.
    bool Init(std::uint8_t mode, CQuorinImageConverter* converter, const wchar_t* baseName);
    // Writes one image: in mode 0 `stem` names its files, in mode 1 it is not used.
    bool ExportImage(const CQuorinImage& image, const wchar_t* stem);
    // Closes the cube's files; false when one of them could not be closed cleanly.
    bool Close();

  private:
    struct OutputFile;

    bool CreateFiles(const std::wstring& stem);
    // Closes every open file; the list keeps their names.
    bool CloseFiles();
    // Closes and removes every file of the list, and empties it.
    void DeleteFiles();
    // Writes component `component` of every pixel of the converted image into `file`.
    bool WritePlane(OutputFile& file, const CQuorinImage& converted, int component);
    bool WriteHeaderKeys(OutputFile& file);
    void ResetStatus();
    bool ReportStatus(const char* context = nullptr);
    // Brings every cube file back to the planes written before a failed image.
    void RollBackCube();

    ImageInfo cached_;
    CQuorinImage conversion_;
    CQuorinImageConverter* converter_ = nullptr;
    std::uint8_t mode_ = 0;
    std::optional<std::wstring> baseName_;
    int status_ = 0;
    std::int32_t timestampMilliseconds_ = 0;
    std::int32_t timestampSeconds_ = 0;
    std::int64_t planes_ = 0;  // images written into the cube
    std::vector<OutputFile> files_;
    std::vector<std::uint8_t> componentBuffer_;
};
