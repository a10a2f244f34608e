#include "export/detail/TiffFile.h"

#include <geotiff/xtiffio.h>
#include <unistd.h>

#include "platform/Text.h"

namespace exporter::detail {

std::unique_ptr<TiffFile> TiffFile::Create(const std::wstring& name) {
    TIFF* tiff = XTIFFOpen(platform::WideToUtf8(name).c_str(), "w");
    if (tiff == nullptr) return nullptr;
    return std::unique_ptr<TiffFile>(new TiffFile(tiff, name));
}

TiffFile::~TiffFile() {
    if (tiff_ != nullptr) XTIFFClose(tiff_);
}

void TiffFile::Abandon() {
    // libtiff's own close would first flush the failed page's directory; the handle is freed
    // without a flush instead, and its descriptor closed here.
    const int descriptor = TIFFFileno(tiff_);
    TIFFCleanup(tiff_);
    tiff_ = nullptr;
    ::close(descriptor);
}

}  // namespace exporter::detail
