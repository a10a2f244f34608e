#include "seqlib/FrameConversion.h"

#include <atomic>

namespace seqlib {
namespace {

std::atomic<FrameConversion> installed{nullptr};

}  // namespace

void InstallFrameConversion(FrameConversion conversion) {
    installed.store(conversion);
}

bool ConvertFrame(const CQuorinImage& source, CQuorinImage& destination, ConversionTarget target) {
    const FrameConversion conversion = installed.load();
    return conversion != nullptr && conversion(source, destination, target);
}

}  // namespace seqlib
