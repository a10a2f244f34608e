// The image exporter's side of DPX exports: a DPX Begin makes the writer object with the
// force-colour flag, every image is written with its LTC time code, and the End operations end
// the writer's export.
#include "export/DpxExporter.h"
#include "export/ImageExporter.h"
#include "export/detail/ImageContents.h"

namespace {

// The frame rate handed to the writer with every image.
constexpr double kDpxFrameRate = 30.0;

}  // namespace

void CQuorinImageExporter::StartDpxWriter() {
    dpxWriter_ = std::make_unique<CDpxExporter>();
    dpxWriter_->SetConverter(&converter_);
    dpxWriter_->SetForceColor(dpxForceColor_);
}

void CQuorinImageExporter::FinishDpxWriter() {
    if (dpxWriter_) dpxWriter_->FinishExport();
}

bool CQuorinImageExporter::WriteDpx(const FormatRow&, const CQuorinImage& image,
                                    const wchar_t* path) {
    if (!dpxWriter_ || !TargetName(path)) return false;
    const std::optional<std::uint32_t> timeCode = exporter::detail::LtcTimeCode(image);
    return dpxWriter_->ExportImage(image, lastFileName_.c_str(), timeCode.value_or(0),
                                   timeCode.has_value(), kDpxFrameRate) &&
           SetError(kErrSuccess);
}
