/*
 * Reads the 1D table and the colour matrix from a processing and hands both to the encoder. Both
 * updates are made on every call, with null or the identity standing for a stage that is off.
 */
#include "imaging/GpuColorTables.h"

#include <array>

#include "imaging/ImageColorProcessing.h"
#include "imaging/YImageColorProcessing.h"

void ProgramGpuColorTables(CIppJpegEncoder& encoder, const YImageColorProcessing* processing,
                           bool withLut) {
    const CIpp1DLutManager* lut = nullptr;
    if (processing != nullptr && withLut && processing->GetImpl() != nullptr)
        lut = processing->GetImpl()->GetLutProcessing()->Get1DLutManager();
    encoder.UpdateGPUCompression1DLut(lut);
    std::array<double, 12> matrix = CIppJpegEncoder::kIdentityColorMatrix;
    // The matrix does not depend on `withLut`: that switch governs the table alone.
    if (processing != nullptr && processing->IsColorMatrixEnabled()) {
        processing->GetColorMatrix(&matrix[0], &matrix[1], &matrix[2], &matrix[3], &matrix[4],
                                   &matrix[5], &matrix[6], &matrix[7], &matrix[8], &matrix[9],
                                   &matrix[10], &matrix[11]);
    }
    encoder.UpdateGPUCompressionColorMatrix(matrix.data());
}
