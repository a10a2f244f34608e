#include "video/VideoSequenceClasses.h"

#include <memory>
#include <utility>

#include "imaging/GpuColorTables.h"
#include "imaging/ImageConverter.h"
#include "seqlib/Codes.h"
#include "seqlib/FrameConversion.h"
#include "seqlib/GpuColorTables.h"
#include "seqlib/GpuDevices.h"
#include "seqlib/SequenceClasses.h"
#include "video/GPUManager.h"
#include "video/SequencerDiskH264.h"
#include "video/SequencerDiskH264Loop.h"
#include "video/SequencerHEVC.h"
#include "video/SequencerMPEG4.h"
#include "video/SequencerRAMH264.h"
#include "video/SequencerRAMH264Loop.h"

namespace {

// The imaging library's converters for the JPEG sequencers, one converter a thread (a converter
// keeps state between calls); rows are not flipped.
bool ConvertForJpeg(const CQuorinImage& source, CQuorinImage& destination,
                    seqlib::ConversionTarget target) {
    thread_local CQuorinImageConverter converter;
    switch (target) {
        case seqlib::ConversionTarget::kMono8:
            return converter.ConvertToMono8(source, destination, false);
        case seqlib::ConversionTarget::kMono16:
            return converter.ConvertToMono16(source, destination, false);
        case seqlib::ConversionTarget::kBgr24:
            return converter.ConvertToBGR24(source, destination, false);
        case seqlib::ConversionTarget::kBgr48:
            return converter.ConvertToBGR48(source, destination, false);
    }
    return false;
}

// The facade's options, or their defaults when a request comes without them.
const seqlib::SequenceOptions& OptionsOf(const seqlib::SequenceRequest& request) {
    static const seqlib::SequenceOptions defaults;
    return request.options != nullptr ? *request.options : defaults;
}

// A class without GPU encoding ignores the GPU type and index.
template <class Disk>
bool CreateOnDisk(const seqlib::SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    const seqlib::SequenceOptions& options = OptionsOf(request);
    auto sequencer = std::make_unique<Disk>();
    Disk& disk = *sequencer;
    made = std::move(sequencer);
    return disk.Create(request.path, options.gopLength, options.bitRate, request.useIndexFile,
                       options.gpuDeviceType, options.gpuDeviceIndex, options.appendIndexCopy);
}

template <class Memory>
bool CreateInMemory(const seqlib::SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    const seqlib::SequenceOptions& options = OptionsOf(request);
    auto sequencer = std::make_unique<Memory>();
    Memory& memory = *sequencer;
    made = std::move(sequencer);
    return memory.Create(options.gopLength, options.bitRate, options.gpuDeviceType,
                         options.gpuDeviceIndex);
}

template <class Disk>
bool OpenOnDisk(const seqlib::SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    bool readOnly = false;
    bool& flag = request.readOnly != nullptr ? *request.readOnly : readOnly;
    auto sequencer = std::make_unique<Disk>();
    Disk& disk = *sequencer;
    made = std::move(sequencer);
    // A reopened sequence never rewrites its appended copy.
    return disk.Open(request.path, request.allowIndexRebuild, request.useIndexFile, flag, false);
}

template <std::int32_t kCode, class Disk, class Memory>
constexpr seqlib::SequenceClass kVideoClass{kCode, kCode, &CreateOnDisk<Disk>,
                                            &CreateInMemory<Memory>, &OpenOnDisk<Disk>};

}  // namespace

void RegisterVideoSequenceClasses() {
    // The JPEG sequencers borrow their GPU devices from the program's manager.
    seqlib::InstallGpuDeviceManager(
        {[](std::int32_t type, std::int32_t index, CGPUProcessStruct** device) {
             return theGPUManager.LoadDeviceOfType(type, index, device);
         },
         [](std::int32_t type, std::int32_t index, const CGPUProcessStruct* device) {
             return theGPUManager.ReleaseDeviceOfType(type, index, device);
         }});
    // They convert frames their encoder does not take through the imaging library.
    seqlib::InstallFrameConversion(&ConvertForJpeg);
    // Their device encoders apply the tables of an attached colour processing.
    seqlib::InstallGpuColorTables(&ProgramGpuColorTables);
    seqlib::RegisterSequenceClass(
        kVideoClass<kCompressionH264, CQuorinSequencerDiskH264, CQuorinSequencerRAMH264>);
    seqlib::RegisterSequenceClass(
        kVideoClass<kCompressionHevc, CQuorinSequenceDiskHEVC, CQuorinSequenceRAWHEVC>);
    seqlib::RegisterSequenceClass(
        kVideoClass<kCompressionMpeg4, CQuorinSequencerDiskMPEG4, CQuorinSequencerRAMMPEG4>);
    seqlib::RegisterSequenceClass(kVideoClass<kCompressionH264Loop, CQuorinSequencerDiskH264Loop,
                                              CQuorinSequencerRAMH264Loop>);
}
