// The image exporter's side of FITS exports: a FITS Begin makes a writer object that gives
// every image files of its own, a FITS cube Begin one that writes every image into the cube
// named from the base name; the End operations close it.
#include "export/FitsExporter.h"
#include "export/ImageExporter.h"

namespace {

// The path without the extension of its last component (its last '.' and what follows).
std::wstring WithoutExtension(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"/\\");
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator))
        return path;
    return path.substr(0, dot);
}

}  // namespace

void CQuorinImageExporter::StartFitsWriter() {
    fitsWriter_ = std::make_unique<CFitsExporter>();
    fitsWriter_->Init(0, &converter_, nullptr);
}

void CQuorinImageExporter::StartFitsCubeWriter() {
    fitsWriter_ = std::make_unique<CFitsExporter>();
    fitsWriter_->Init(1, &converter_, baseName_.c_str());
}

void CQuorinImageExporter::CloseFitsWriter() {
    if (fitsWriter_) fitsWriter_->Close();
}

// A path export's own extension gives way to the writer's; the stem of a numbered export is
// used as it is, so that a dot in it never makes its images share one file.
bool CQuorinImageExporter::WriteFits(const FormatRow&, const CQuorinImage& image,
                                     const wchar_t* path) {
    if (!fitsWriter_ || !TargetName(path)) return false;
    const std::wstring stem = path != nullptr ? WithoutExtension(lastFileName_) : lastFileName_;
    return fitsWriter_->ExportImage(image, stem.c_str()) && SetError(kErrSuccess);
}
