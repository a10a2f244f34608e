#include "seqlib/GpuColorTables.h"

#include <atomic>

namespace seqlib {
namespace {

std::atomic<GpuColorTables> installed{nullptr};

}  // namespace

void InstallGpuColorTables(GpuColorTables tables) {
    installed.store(tables);
}

void SendGpuColorTables(CIppJpegEncoder& encoder, const YImageColorProcessing* processing,
                        bool withLut) {
    if (const GpuColorTables tables = installed.load(); tables != nullptr) {
        tables(encoder, processing, withLut);
        return;
    }
    encoder.UpdateGPUCompression1DLut(nullptr);
    encoder.UpdateGPUCompressionColorMatrix(CIppJpegEncoder::kIdentityColorMatrix.data());
}

}  // namespace seqlib
