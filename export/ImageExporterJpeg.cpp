// The image exporter's side of JPEG exports: the JPEG writer object is made and configured by
// the JPEG Begins, writes every image of the export, and is closed by EndExport.
#include "export/ImageExporter.h"
#include "export/JpegExporter.h"

void CQuorinImageExporter::StartJpegWriter() {
    jpegWriter_ = std::make_unique<CJpegExporter>();
    // A device that cannot be loaded leaves the writer on the processor; the Begin goes on.
    jpegWriter_->SetCompressionMethod(jpegMethod_, jpegDeviceKind_, jpegDeviceIndex_);
    jpegWriter_->SetQualityPreset(jpegQualityPreset_);
    jpegWriter_->SetBayerCode(jpegBayerCode_);
    jpegWriter_->SetColorFlag(jpegColor_);
    jpegWriter_->SetGpuColorProcessing(jpegGpuColor_);
    jpegWriter_->SetConverter(&converter_);
}

void CQuorinImageExporter::CloseJpegWriter() {
    if (!jpegWriter_) return;
    jpegWriter_->Close();
    jpegWriter_.reset();
}

bool CQuorinImageExporter::WriteJpeg(const FormatRow&, const CQuorinImage& image,
                                     const wchar_t* path) {
    if (!jpegWriter_ || !TargetName(path)) return false;
    return jpegWriter_->ExportImage(&image, 0, lastFileName_.c_str());
}

bool CQuorinImageExporter::SetJpegColorProcessing(YImageColorProcessing* processing) {
    Mode mode;
    if (!RunningMode(mode) || mode != Mode::Jpeg || !jpegWriter_ || processing == nullptr)
        return SetError(kErrExportNotBegun);
    return jpegWriter_->SetColorProcessing(processing);
}

bool CQuorinImageExporter::SetJpegExifTag(std::uint16_t tagId, std::uint16_t tagType,
                                          std::uint32_t count, const void* value) {
    Mode mode;
    if (!RunningMode(mode) || mode != Mode::Jpeg || !jpegWriter_)
        return SetError(kErrExportNotBegun);
    if (jpegMethod_ != 0 && jpegMethod_ != 1) return SetError(kErrInvalidJpegMethod);
    if (!jpegWriter_->SetExifTag(tagId, tagType, count, value))
        return SetError(jpegWriter_->GetLastErrorCode());
    return SetError(kErrSuccess);
}
