/*
 * Turns a compression code into a running sequencer. FindSequenceClass looks through a constant
 * table and then a locked list filled by RegisterSequenceClass, and returns an entry of function
 * pointers. The chosen maker takes the request, builds one concrete class through Make, passes it
 * the stored options its class accepts, runs Create or Open, and hands the object over with the
 * result. Makers hold no state of their own; the registered list is the one thing shared between
 * calls.
 */
#include "seqlib/SequenceClasses.h"

#include <deque>
#include <mutex>
#include <utility>

#include "seqlib/Codes.h"
#include "seqlib/SequencerDisk.h"
#include "seqlib/SequencerDiskAsync.h"
#include "seqlib/SequencerRAM.h"
#include "seqlib/compressed/SequencerDiskCompress.h"
#include "seqlib/compressed/SequencerDiskJPEG.h"
#include "seqlib/compressed/SequencerDiskWavelet.h"
#include "seqlib/compressed/SequencerRAMCompress.h"
#include "seqlib/compressed/SequencerRAMJPEG.h"
#include "seqlib/compressed/WystrelBYRCompressDisk.h"
#include "seqlib/compressed/WystrelBYRCompressRAM.h"

namespace seqlib {
namespace {

// The operation receives the concrete type, because Create and Open take different arguments from
// class to class; the caller gets only the base pointer.
template <typename Sequencer, typename Operation>
bool Make(std::unique_ptr<YSequencer>& made, Operation&& operation) {
    auto sequencer = std::make_unique<Sequencer>();
    const bool result = operation(*sequencer);
    // Runs whatever the result was, so after a failed Create or Open the caller holds both false
    // and the object, and can still ask that object for its error code. If the operation throws,
    // this line is not reached and `made` keeps its old value.
    made = std::move(sequencer);
    return result;
}

// The facade's asynchronous-writer option: on, with a preallocated frame count.
bool UsesAsyncWriter(const SequenceRequest& request) {
    // Without options, or with the writer on but a count of 0, the plain disk class is used.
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

// `readOnly` must point to a bool here, since both branches dereference it; the compressed classes
// are given the pointer itself.
bool OpenRaw(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    // The same test as for creating, but here the count only selects the class: Open is not given
    // it.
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

// The facade's JPEG options for a class that encodes JPEG (nothing for another): the
// encoder's, then the device (a device that does not load leaves the frames to the processor
// and fails nothing).
template <typename Sequencer>
void SetJpegOptions(const SequenceRequest& request, Sequencer& sequencer) {
    // Decided at compile time: for a class without a four-argument SetDevice the whole body is
    // dropped, so OpenCompressed can call this for any class it is instantiated with.
    if constexpr (requires { sequencer.SetDevice(0, 0, 0, 0); }) {
        if (request.options == nullptr) return;
        const SequenceOptions& options = *request.options;
        sequencer.SetEncoderOptions(options.jpegColorEncoding, options.gpuColorProcessing,
                                    options.encoderBayerPattern);
        sequencer.SetDevice(options.gpuDeviceType, options.gpuDeviceIndex, options.jpegEncodingMode,
                            options.jpegDecoderType);
    }
}

// Opens an existing compressed disk sequence of the class.
template <typename Sequencer>
bool OpenCompressed(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<Sequencer>(made, [&](Sequencer& sequencer) {
        // Set before Open, so the options are already in place while the file is being opened.
        SetJpegOptions(request, sequencer);
        return sequencer.Open(request.path, request.allowIndexRebuild, request.useIndexFile,
                              request.readOnly, AppendsIndexCopy(request));
    });
}

bool CreateLosslessOnDisk(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerDiskCompress>(made, [&](CQuorinSequencerDiskCompress& sequencer) {
        // The table entry covers a range of codes, so the exact code has to be passed on for the
        // class to know which one was asked for.
        return sequencer.Create(request.path, request.useIndexFile, request.compression,
                                AppendsIndexCopy(request));
    });
}

bool CreateLosslessInMemory(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerRAMCompress>(made, [&](CQuorinSequencerRAMCompress& sequencer) {
        return sequencer.Create(request.compression);
    });
}

bool CreateJpegOnDisk(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerDiskJPEG>(made, [&](CQuorinSequencerDiskJPEG& sequencer) {
        SetJpegOptions(request, sequencer);
        // Two table entries share this maker, and this comparison tells them apart:
        // kCompressionLosslessJpeg gives true, kCompressionJpeg gives false. The quality is passed
        // in both cases.
        return sequencer.Create(request.path, request.useIndexFile, request.jpegQuality,
                                request.compression == kCompressionLosslessJpeg,
                                AppendsIndexCopy(request));
    });
}

bool CreateJpegInMemory(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerRAMJPEG>(made, [&](CQuorinSequencerRAMJPEG& sequencer) {
        SetJpegOptions(request, sequencer);
        return sequencer.Create(request.jpegQuality,
                                request.compression == kCompressionLosslessJpeg);
    });
}

bool CreateWaveletOnDisk(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinSequencerDiskWavelet>(made, [&](CQuorinSequencerDiskWavelet& sequencer) {
        return sequencer.Create(request.path, request.useIndexFile, AppendsIndexCopy(request));
    });
}

// The raw codec's Bayer pattern and mode from the facade's options, defaults without them.
template <typename Sequencer>
void SetBixorOptions(const SequenceRequest& request, Sequencer& sequencer) {
    // The fallbacks, pattern 0 and mode 1, equal the initial values in SequenceOptions. The
    // explicit load makes both arms plain integers; an atomic and an integer convert into each
    // other, so the conditional would not compile without it.
    sequencer.SetBayerPattern(
        request.options != nullptr ? request.options->encoderBayerPattern.load() : 0);
    sequencer.SetMode(request.options != nullptr ? request.options->bixorMode.load() : 1);
}

bool CreateBixorOnDisk(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinWystrelBYRCompressDisk>(made, [&](CQuorinWystrelBYRCompressDisk& sequencer) {
        const bool created =
            sequencer.Create(request.path, request.useIndexFile, AppendsIndexCopy(request));
        // Follows Create, while OpenBixor sets the same options before Open. It also runs when
        // Create failed; the saved result is what gets returned.
        SetBixorOptions(request, sequencer);
        return created;
    });
}

bool CreateBixorInMemory(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinWystrelBYRCompressRAM>(made, [&](CQuorinWystrelBYRCompressRAM& sequencer) {
        const bool created = sequencer.Create();
        SetBixorOptions(request, sequencer);
        return created;
    });
}

bool OpenBixor(const SequenceRequest& request, std::unique_ptr<YSequencer>& made) {
    return Make<CQuorinWystrelBYRCompressDisk>(made, [&](CQuorinWystrelBYRCompressDisk& sequencer) {
        SetBixorOptions(request, sequencer);
        return sequencer.Open(request.path, request.allowIndexRebuild, request.useIndexFile,
                              request.readOnly, AppendsIndexCopy(request));
    });
}

// Code ranges include both ends and the first match wins, so a new row must not overlap an earlier
// one. A null maker, as for wavelet in memory, has to be tested for before the call.
constexpr SequenceClass kSequenceClasses[] = {
    {kCompressionRaw, kCompressionRaw, &CreateRawOnDisk, &CreateRawInMemory, &OpenRaw},
    {kCompressionRle, kCompressionLzFast, &CreateLosslessOnDisk, &CreateLosslessInMemory,
     &OpenCompressed<CQuorinSequencerDiskCompress>},
    {kCompressionWavelet, kCompressionWavelet, &CreateWaveletOnDisk, nullptr,
     &OpenCompressed<CQuorinSequencerDiskWavelet>},
    {kCompressionBixor, kCompressionBixor, &CreateBixorOnDisk, &CreateBixorInMemory, &OpenBixor},
    {kCompressionJpeg, kCompressionJpeg, &CreateJpegOnDisk, &CreateJpegInMemory,
     &OpenCompressed<CQuorinSequencerDiskJPEG>},
    {kCompressionLosslessJpeg, kCompressionLosslessJpeg, &CreateJpegOnDisk, &CreateJpegInMemory,
     &OpenCompressed<CQuorinSequencerDiskJPEG>},
};

// The registered entries; a deque keeps each one where it is while others join.
struct RegisteredClasses {
    std::mutex lock;
    std::deque<SequenceClass> entries;
};

// Built on the first call, so a registration made during another source file's static
// initialisation already finds a constructed list.
RegisteredClasses& Registered() {
    static RegisteredClasses registered;
    return registered;
}

}  // namespace

const SequenceClass* FindSequenceClass(std::int32_t compression) {
    const auto covers = [compression](const SequenceClass& entry) {
        return compression >= entry.firstCode && compression <= entry.lastCode;
    };
    // Searched first and without the lock, as the table is constant; a registered entry therefore
    // cannot replace a built-in code.
    for (const SequenceClass& entry : kSequenceClasses) {
        if (covers(entry)) return &entry;
    }
    RegisteredClasses& registered = Registered();
    std::lock_guard guard(registered.lock);
    for (const SequenceClass& entry : registered.entries) {
        // The pointer is used after the lock is released, which relies on entries never being
        // erased.
        if (covers(entry)) return &entry;
    }
    return nullptr;
}

void RegisterSequenceClass(const SequenceClass& entry) {
    RegisteredClasses& registered = Registered();
    std::lock_guard guard(registered.lock);
    for (SequenceClass& known : registered.entries) {
        // Only an identical range counts as the same entry. With 10 to 12 registered, adding 11 to
        // 14 appends a second entry: codes 11 and 12 still find the first, 13 and 14 the second.
        if (known.firstCode == entry.firstCode && known.lastCode == entry.lastCode) {
            // Overwritten in place, so a pointer returned earlier by FindSequenceClass now shows
            // the new makers.
            known = entry;
            return;
        }
    }
    registered.entries.push_back(entry);
}

}  // namespace seqlib
