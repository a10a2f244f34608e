#include "seqlib/SequenceClasses.h"

#include <utility>

#include "seqlib/Codes.h"
#include "seqlib/SequencerDisk.h"
#include "seqlib/SequencerDiskAsync.h"
#include "seqlib/SequencerRAM.h"
#include "seqlib/compressed/SequencerDiskCompress.h"
#include "seqlib/compressed/SequencerDiskJPEG.h"
#include "seqlib/compressed/SequencerRAMCompress.h"
#include "seqlib/compressed/SequencerRAMJPEG.h"

namespace seqlib {
namespace {

template <typename Sequencer, typename Operation>
bool Make(std::unique_ptr<YSequencer>& made, Operation&& operation) {
    auto sequencer = std::make_unique<Sequencer>();
    const bool result = operation(*sequencer);
    made = std::move(sequencer);
    return result;
}

// The facade's asynchronous-writer option: on, with a preallocated frame count.
bool UsesAsyncWriter(const SequenceRequest& request) {
    return request.options != nullptr && request.options->asyncDiskWriter &&
           request.options->asyncPreallocCount != 0;
}

bool CreateRawOnDisk(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    if (UsesAsyncWriter(request)) {
        return Make<CQuorinSequencerDiskAsync>(made, [&](CQuorinSequencerDiskAsync& sequencer) {
            return sequencer.Create(request.path, request.unbuffered ? 1 : 0,
                                    request.options->asyncPreallocCount);
        });
    }
    return Make<CQuorinSequencerDisk>(made, [&](CQuorinSequencerDisk& sequencer) {
        return sequencer.Create(request.path, request.unbuffered);
    });
}

bool CreateRawInMemory(const SequenceRequest&, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerRAM>(
        made, [](CQuorinSequencerRAM& sequencer) { return sequencer.Create(); });
}

bool OpenRaw(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    if (UsesAsyncWriter(request)) {
        return Make<CQuorinSequencerDiskAsync>(made, [&](CQuorinSequencerDiskAsync& sequencer) {
            return sequencer.Open(request.path, *request.readOnly, request.unbuffered ? 1 : 0);
        });
    }
    return Make<CQuorinSequencerDisk>(made, [&](CQuorinSequencerDisk& sequencer) {
        return sequencer.Open(request.path, *request.readOnly, request.unbuffered ? 1 : 0);
    });
}

bool AppendsIndexCopy(const SequenceRequest& request) {
    return request.options != nullptr && request.options->appendIndexCopy;
}

bool CreateLosslessOnDisk(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerDiskCompress>(made, [&](CQuorinSequencerDiskCompress& sequencer) {
        return sequencer.Create(request.path, request.useIndexFile, request.compression,
                                AppendsIndexCopy(request));
    });
}

bool CreateLosslessInMemory(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerRAMCompress>(made, [&](CQuorinSequencerRAMCompress& sequencer) {
        return sequencer.Create(request.compression);
    });
}

bool OpenLossless(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerDiskCompress>(made, [&](CQuorinSequencerDiskCompress& sequencer) {
        return sequencer.Open(request.path, request.allowIndexRebuild, request.useIndexFile,
                              request.readOnly, AppendsIndexCopy(request));
    });
}

bool CreateJpegOnDisk(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerDiskJPEG>(made, [&](CQuorinSequencerDiskJPEG& sequencer) {
        return sequencer.Create(request.path, request.useIndexFile, request.jpegQuality,
                                request.compression == kCompressionLosslessJpeg,
                                AppendsIndexCopy(request));
    });
}

bool CreateJpegInMemory(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerRAMJPEG>(made, [&](CQuorinSequencerRAMJPEG& sequencer) {
        return sequencer.Create(request.jpegQuality,
                                request.compression == kCompressionLosslessJpeg);
    });
}

bool OpenJpeg(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerDiskJPEG>(made, [&](CQuorinSequencerDiskJPEG& sequencer) {
        return sequencer.Open(request.path, request.allowIndexRebuild, request.useIndexFile,
                              request.readOnly, AppendsIndexCopy(request));
    });
}

constexpr SequenceClass kSequenceClasses[] = {
    {kCompressionRaw, kCompressionRaw, &CreateRawOnDisk, &CreateRawInMemory, &OpenRaw},
    {kCompressionRle, kCompressionLzFast, &CreateLosslessOnDisk, &CreateLosslessInMemory,
     &OpenLossless},
    {kCompressionJpeg, kCompressionJpeg, &CreateJpegOnDisk, &CreateJpegInMemory, &OpenJpeg},
    {kCompressionLosslessJpeg, kCompressionLosslessJpeg, &CreateJpegOnDisk, &CreateJpegInMemory,
     &OpenJpeg},
};

}  // namespace

const SequenceClass* FindSequenceClass(std::int32_t compression) {
    for (const SequenceClass& entry : kSequenceClasses) {
        if (compression >= entry.firstCode && compression <= entry.lastCode) return &entry;
    }
    return nullptr;
}

}  // namespace seqlib
