#include "video/VideoSequenceClasses.h"

#include <memory>
#include <utility>

#include "seqlib/Codes.h"
#include "seqlib/SequenceClasses.h"
#include "video/SequencerDiskH264.h"
#include "video/SequencerDiskH264Loop.h"
#include "video/SequencerRAMH264.h"
#include "video/SequencerRAMH264Loop.h"

namespace {

// The facade's options, or their defaults when a request comes without them.
const seqlib::SequenceOptions& OptionsOf(const seqlib::SequenceRequest& request) {
    static const seqlib::SequenceOptions defaults;
    return request.options != nullptr ? *request.options : defaults;
}

// The H.264 classes and the H.264 loop classes are made and created alike.
template <typename Disk>
bool CreateH264OnDisk(const seqlib::SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    const seqlib::SequenceOptions& options = OptionsOf(request);
    auto sequencer = std::make_unique<Disk>();
    Disk& disk = *sequencer;
    made = std::move(sequencer);
    return disk.Create(request.path, options.gopLength, options.bitRate, request.useIndexFile,
                       options.gpuDeviceType, options.gpuDeviceIndex, options.appendIndexCopy);
}

template <typename Memory>
bool CreateH264InMemory(const seqlib::SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    const seqlib::SequenceOptions& options = OptionsOf(request);
    auto sequencer = std::make_unique<Memory>();
    Memory& memory = *sequencer;
    made = std::move(sequencer);
    return memory.Create(options.gopLength, options.bitRate, options.gpuDeviceType,
                         options.gpuDeviceIndex);
}

template <typename Disk>
bool OpenH264(const seqlib::SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    bool readOnly = false;
    bool& flag = request.readOnly != nullptr ? *request.readOnly : readOnly;
    auto sequencer = std::make_unique<Disk>();
    Disk& disk = *sequencer;
    made = std::move(sequencer);
    // A reopened sequence never rewrites its appended copy.
    return disk.Open(request.path, request.allowIndexRebuild, request.useIndexFile, flag, false);
}

}  // namespace

void RegisterVideoSequenceClasses() {
    seqlib::RegisterSequenceClass(
        {kCompressionH264, kCompressionH264, &CreateH264OnDisk<CQuorinSequencerDiskH264>,
         &CreateH264InMemory<CQuorinSequencerRAMH264>, &OpenH264<CQuorinSequencerDiskH264>});
    seqlib::RegisterSequenceClass({kCompressionH264Loop, kCompressionH264Loop,
                                   &CreateH264OnDisk<CQuorinSequencerDiskH264Loop>,
                                   &CreateH264InMemory<CQuorinSequencerRAMH264Loop>,
                                   &OpenH264<CQuorinSequencerDiskH264Loop>});
}
