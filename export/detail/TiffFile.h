// A TIFF file that the TIFF writers have open: opened and closed through the GeoTIFF wrapper (so
// that libtiff knows the GeoTIFF tags), with its name and the pages completed in it.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace exporter::detail {

class TiffFile {
  public:
    // Creates (or truncates) the file; null when it cannot be opened.
    static std::unique_ptr<TiffFile> Create(const std::wstring& name);
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* Handle() const { return tiff_; }
    const std::wstring& Name() const { return name_; }

    // Pages whose directories are in the file, the next page's index.
    std::uint32_t Pages() const { return pages_; }
    void PageCompleted() { ++pages_; }
    // Ends the file after a failed page: it stays as it lies on disk, with the pages completed
    // before, and nothing more is written to it. Only destruction may follow.
    void Abandon();

  private:
    TiffFile(TIFF* tiff, std::wstring name) : tiff_(tiff), name_(std::move(name)) {}

    TIFF* tiff_;
    std::wstring name_;
    std::uint32_t pages_ = 0;
};

}  // namespace exporter::detail
