/*
 * Fills the CUDA, encoder and decoder function tables with entries that act on one
 * FakeVideoDrivers object, from which they take scripted answers and in which they record calls.
 * An encoded picture is its input copied unchanged: the encode call moves the bytes from input
 * buffer to bitstream, and locking the bitstream hands them out. On the decoding side a packet is
 * a list of records that drive the parser's callbacks, and a mapped picture is a computed pattern
 * that the copy to the host then reads. The object must be installed before a loader or a table
 * entry is called.
 */
#include "gpu/cuda/tests/FakeVideoDrivers.h"

#include <algorithm>
#include <cstring>

#include <dlfcn.h>

namespace cuda_test {
namespace {

// Set while a ScopedFakeVideoDrivers lives. The table entries are plain function pointers and can
// capture nothing, so they reach their state through this; calling Fake() while it is null is
// undefined.
FakeVideoDrivers* current = nullptr;

FakeVideoDrivers& Fake() {
    return *current;
}

// The handles only need to be non-null: nothing here reads or writes what they point to.
int session;  // its address is the session handle
int context;  // its address is the CUDA context

// Matches the `new` in the loaders. It does not use Fake(), so a table may still be freed after
// the fake has been uninstalled.
template <typename Table>
void FreeTable(Table** table) {
    delete *table;
    *table = nullptr;
}

int LoadCuda(CudaFunctions** table, void*) {
    *table = nullptr;
    if (Fake().cudaMissing) return -1;
    // The braces zero the table, so an entry not assigned below stays null and must not be called.
    auto* f = new CudaFunctions{};
    f->cuInit = [](unsigned int) { return CUDA_SUCCESS; };
    f->cuDeviceGetCount = [](int* count) {
        *count = Fake().deviceCount;
        return CUDA_SUCCESS;
    };
    // With a deviceCount of 2, ordinal 1 succeeds and ordinal 2 fails.
    f->cuDeviceGet = [](CUdevice* device, int ordinal) {
        *device = ordinal;
        return ordinal < Fake().deviceCount ? CUDA_SUCCESS : CUDA_ERROR_UNKNOWN;
    };
    f->cuDeviceComputeCapability = [](int* major, int* minor, CUdevice) {
        *major = Fake().major;
        *minor = Fake().minor;
        return CUDA_SUCCESS;
    };
    f->cuCtxCreate = [](CUcontext* out, unsigned int, CUdevice) {
        *out = reinterpret_cast<CUcontext>(&context);
        ++Fake().contextsCreated;
        return CUDA_SUCCESS;
    };
    f->cuCtxPopCurrent = [](CUcontext* out) {
        *out = reinterpret_cast<CUcontext>(&context);
        return CUDA_SUCCESS;
    };
    f->cuCtxDestroy = [](CUcontext) {
        ++Fake().contextsDestroyed;
        return CUDA_SUCCESS;
    };
    f->cuDeviceGetAttribute = [](int* value, CUdevice_attribute attribute, CUdevice) {
        *value = attribute == 35 ? Fake().computeOnlyDriver : 0;
        return CUDA_SUCCESS;
    };
    f->cuStreamCreate = [](CUstream* stream, unsigned int) {
        *stream = reinterpret_cast<CUstream>(&context);
        ++Fake().streamsCreated;
        return CUDA_SUCCESS;
    };
    f->cuStreamDestroy = [](CUstream) {
        ++Fake().streamsDestroyed;
        return CUDA_SUCCESS;
    };
    f->cuStreamSynchronize = [](CUstream) { return CUDA_SUCCESS; };
    f->cuCtxPushCurrent = [](CUcontext) { return CUDA_SUCCESS; };
    // Accepts only the start of the frame mapped last, so a caller must copy luma and chroma in
    // one go rather than by an offset into the frame. The bytes are copied before the call
    // returns, which is why cuStreamSynchronize has nothing to wait for.
    f->cuMemcpyDtoHAsync = [](void* to, CUdeviceptr from, std::size_t bytes, CUstream) {
        if (from != reinterpret_cast<CUdeviceptr>(Fake().mapped.data()) ||
            bytes > Fake().mapped.size()) {
            return CUDA_ERROR_UNKNOWN;
        }
        std::memcpy(to, Fake().mapped.data(), bytes);
        return CUDA_SUCCESS;
    };
    *table = f;
    return 0;
}

void FillEncoderList(NV_ENCODE_API_FUNCTION_LIST& api) {
    api.nvEncOpenEncodeSessionEx = [](NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS* params, void** handle) {
        // The device is checked before the scripted status, so a wrong device is reported even
        // when openStatus holds another failure.
        if (params->device == nullptr || params->deviceType != NV_ENC_DEVICE_TYPE_CUDA)
            return NV_ENC_ERR_INVALID_DEVICE;
        if (Fake().openStatus != NV_ENC_SUCCESS) return Fake().openStatus;
        *handle = &session;
        return NV_ENC_SUCCESS;
    };
    api.nvEncGetEncodeGUIDCount = [](void*, std::uint32_t* count) {
        *count = Fake().h264Listed ? 2 : 1;
        return NV_ENC_SUCCESS;
    };
    api.nvEncGetEncodeGUIDs = [](void*, GUID* guids, std::uint32_t size, std::uint32_t* count) {
        // HEVC stands first, so cutting the list to one entry is what removes H.264; the count
        // call above must agree with this.
        const GUID listed[] = {NV_ENC_CODEC_HEVC_GUID, NV_ENC_CODEC_H264_GUID};
        *count = std::min<std::uint32_t>(size, Fake().h264Listed ? 2 : 1);
        std::copy_n(listed, *count, guids);
        return NV_ENC_SUCCESS;
    };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    api.nvEncGetEncodePresetCount = [](void*, GUID, std::uint32_t* count) {
        *count = 2;
        return NV_ENC_SUCCESS;
    };
    api.nvEncGetEncodePresetGUIDs = [](void*, GUID, GUID* guids, std::uint32_t size,
                                       std::uint32_t* count) {
        // The count stays 2 either way: without HQ the HP preset is listed twice.
        const GUID listed[] = {NV_ENC_PRESET_HP_GUID,
                               Fake().hqListed ? NV_ENC_PRESET_HQ_GUID : NV_ENC_PRESET_HP_GUID};
        *count = std::min<std::uint32_t>(size, 2);
        std::copy_n(listed, *count, guids);
        return NV_ENC_SUCCESS;
    };
#pragma GCC diagnostic pop
    api.nvEncGetEncodePresetConfig = [](void*, GUID, GUID, NV_ENC_PRESET_CONFIG* preset) {
        // A caller that starts from this preset and leaves these fields alone will show 30, VBR
        // and 30 in the recorded config.
        preset->presetCfg.gopLength = 30;
        preset->presetCfg.rcParams.rateControlMode = NV_ENC_PARAMS_RC_VBR;
        preset->presetCfg.encodeCodecConfig.h264Config.idrPeriod = 30;
        return NV_ENC_SUCCESS;
    };
    api.nvEncInitializeEncoder = [](void*, NV_ENC_INITIALIZE_PARAMS* params) {
        Fake().initialised = *params;
        // Copied separately because `initialised` keeps only the pointer to the caller's
        // configuration, which may be gone when a test looks. encodeConfig must not be null.
        Fake().config = *params->encodeConfig;
        Fake().encoderInitialised = true;
        return NV_ENC_SUCCESS;
    };
    api.nvEncCreateInputBuffer = [](void*, NV_ENC_CREATE_INPUT_BUFFER* params) {
        if (Fake().createInputStatus != NV_ENC_SUCCESS) return Fake().createInputStatus;
        auto buffer = std::make_unique<FakeInputBuffer>();
        buffer->width = params->width;
        buffer->height = params->height;
        // Full-size luma and two quarter-size chroma planes, with rows as long as the pitch: a
        // pitch of 64 and a height of 32 give 3072 bytes.
        buffer->bytes.assign(std::size_t{Fake().PitchFor(params->width)} * params->height * 3 / 2,
                             0);
        params->inputBuffer = buffer.get();
        // The vector owns the buffer through a unique_ptr, so the handle just given out stays
        // valid when the vector grows.
        Fake().inputs.push_back(std::move(buffer));
        return NV_ENC_SUCCESS;
    };
    // Only counts: the buffer stays in Fake().inputs, so its bytes can still be read after the
    // encoder is torn down.
    api.nvEncDestroyInputBuffer = [](void*, NV_ENC_INPUT_PTR) {
        ++Fake().inputsDestroyed;
        return NV_ENC_SUCCESS;
    };
    api.nvEncCreateBitstreamBuffer = [](void*, NV_ENC_CREATE_BITSTREAM_BUFFER* params) {
        auto buffer = std::make_unique<FakeBitstream>();
        params->bitstreamBuffer = buffer.get();
        Fake().bitstreams.push_back(std::move(buffer));
        return NV_ENC_SUCCESS;
    };
    api.nvEncDestroyBitstreamBuffer = [](void*, NV_ENC_OUTPUT_PTR) {
        ++Fake().bitstreamsDestroyed;
        return NV_ENC_SUCCESS;
    };
    api.nvEncLockInputBuffer = [](void*, NV_ENC_LOCK_INPUT_BUFFER* params) {
        auto* buffer = static_cast<FakeInputBuffer*>(params->inputBuffer);
        params->bufferDataPtr = buffer->bytes.data();
        params->pitch = Fake().PitchFor(buffer->width);
        return NV_ENC_SUCCESS;
    };
    api.nvEncUnlockInputBuffer = [](void*, NV_ENC_INPUT_PTR) { return NV_ENC_SUCCESS; };
    // An end-of-stream call returns before any buffer is touched and uses up no scripted status.
    // Each other call takes one status from the front of the queue, and an empty queue means
    // success. Success and NEED_MORE_INPUT both store the picture; a different status leaves the
    // bitstream as it was.
    api.nvEncEncodePicture = [](void*, NV_ENC_PIC_PARAMS* params) {
        if ((params->encodePicFlags & NV_ENC_PIC_FLAG_EOS) != 0) {
            ++Fake().endOfStreams;
            return NV_ENC_SUCCESS;
        }
        NVENCSTATUS status = NV_ENC_SUCCESS;
        if (!Fake().encodeStatuses.empty()) {
            status = Fake().encodeStatuses.front();
            Fake().encodeStatuses.pop_front();
        }
        if (status != NV_ENC_SUCCESS && status != NV_ENC_ERR_NEED_MORE_INPUT) return status;
        auto* bitstream = static_cast<FakeBitstream*>(params->outputBitstream);
        // The whole buffer is copied, row padding included, so the payload is as large as the
        // input buffer.
        bitstream->payload = static_cast<FakeInputBuffer*>(params->inputBuffer)->bytes;
        bitstream->encoded = true;
        return status;
    };
    api.nvEncLockBitstream = [](void*, NV_ENC_LOCK_BITSTREAM* lock) {
        auto* bitstream = static_cast<FakeBitstream*>(lock->outputBitstream);
        // Encoding sets the flag and unlocking clears it, so a bitstream must be encoded again
        // before its next lock; a lock out of that order is counted and refused.
        if (!bitstream->encoded) {
            ++Fake().locksOfUnencoded;
            return NV_ENC_ERR_LOCK_BUSY;
        }
        lock->bitstreamBufferPtr = bitstream->payload.data();
        lock->bitstreamSizeInBytes = static_cast<std::uint32_t>(bitstream->payload.size());
        return NV_ENC_SUCCESS;
    };
    api.nvEncUnlockBitstream = [](void*, NV_ENC_OUTPUT_PTR output) {
        static_cast<FakeBitstream*>(output)->encoded = false;
        return NV_ENC_SUCCESS;
    };
    api.nvEncDestroyEncoder = [](void*) {
        ++Fake().encodersDestroyed;
        return NV_ENC_SUCCESS;
    };
}

int LoadNvenc(NvencFunctions** table, void*) {
    *table = nullptr;
    if (Fake().nvencMissing) return -1;
    auto* f = new NvencFunctions{};
    // With nvencEntryMissing the load still returns 0 and a table, but the entry in it is null,
    // which is a different case from a missing library.
    if (!Fake().nvencEntryMissing) {
        f->NvEncodeAPICreateInstance = [](NV_ENCODE_API_FUNCTION_LIST* api) {
            if (Fake().createInstanceStatus != NV_ENC_SUCCESS) return Fake().createInstanceStatus;
            if (api->version != NV_ENCODE_API_FUNCTION_LIST_VER) return NV_ENC_ERR_INVALID_VERSION;
            FillEncoderList(*api);
            return NV_ENC_SUCCESS;
        };
    }
    *table = f;
    return 0;
}

int decoder;  // its address is the decoder handle
int parser;   // its address is the parser handle
int lock;     // its address is the context lock

// Runs the scripted records of the packet through the parser's callbacks.
CUresult ParseScript(CUvideoparser, CUVIDSOURCEDATAPACKET* packet) {
    const CUVIDPARSERPARAMS& params = Fake().parser;
    // Bytes after the last whole record are ignored, and an empty packet runs no callback.
    const std::size_t count = packet->payload_size / sizeof(FakeStreamRecord);
    // A reference into the fake, so the answer to a sequence also holds for pictures in later
    // packets.
    bool& accepted = Fake().sequenceAccepted;
    for (std::size_t i = 0; i < count; ++i) {
        FakeStreamRecord record;
        // Copied out because the payload need not be aligned for the record type.
        std::memcpy(&record, packet->payload + i * sizeof(record), sizeof(record));
        if (record.kind == FakeStreamRecord::Kind::Sequence) {
            CUVIDEOFORMAT format{};
            format.codec = record.codec;
            format.progressive_sequence = 1;
            format.coded_width = record.codedWidth;
            format.coded_height = record.codedHeight;
            // Left, top, right and bottom; with the origin at 0, right and bottom equal the
            // display size.
            format.display_area = {0, 0, record.displayWidth, record.displayHeight};
            format.chroma_format = record.chroma;
            accepted = params.pfnSequenceCallback(params.pUserData, &format) != 0;
            continue;
        }
        // Pictures are dropped until the sequence callback has returned non-zero, and again after
        // one that returned 0.
        if (!accepted) continue;
        CUVIDPICPARAMS picture{};
        picture.CurrPicIdx = record.pictureIndex;
        // A picture is displayed only if its decode callback accepts it, and straight afterwards,
        // without reordering: pictures 3 and 1 run as decode 3, display 3, decode 1, display 1.
        if (params.pfnDecodePicture(params.pUserData, &picture) == 0) continue;
        CUVIDPARSERDISPINFO display{};
        display.picture_index = record.pictureIndex;
        display.progressive_frame = 1;
        params.pfnDisplayPicture(params.pUserData, &display);
    }
    return CUDA_SUCCESS;
}

int LoadCuvid(CuvidFunctions** table, void*) {
    *table = nullptr;
    if (Fake().cuvidMissing) return -1;
    auto* f = new CuvidFunctions{};
    f->cuvidCtxLockCreate = [](CUvideoctxlock* out, CUcontext) {
        *out = reinterpret_cast<CUvideoctxlock>(&lock);
        return CUDA_SUCCESS;
    };
    f->cuvidCtxLockDestroy = [](CUvideoctxlock) {
        ++Fake().locksDestroyed;
        return CUDA_SUCCESS;
    };
    f->cuvidCtxLock = [](CUvideoctxlock, unsigned int) {
        ++Fake().contextLocks;
        return CUDA_SUCCESS;
    };
    f->cuvidCtxUnlock = [](CUvideoctxlock, unsigned int) {
        ++Fake().contextUnlocks;
        return CUDA_SUCCESS;
    };
    f->cuvidCreateDecoder = [](CUvideodecoder* out, CUVIDDECODECREATEINFO* create) {
        Fake().decoderCreated = *create;
        ++Fake().decodersCreated;
        *out = reinterpret_cast<CUvideodecoder>(&decoder);
        return CUDA_SUCCESS;
    };
    f->cuvidDestroyDecoder = [](CUvideodecoder) {
        ++Fake().decodersDestroyed;
        return CUDA_SUCCESS;
    };
    f->cuvidDecodePicture = [](CUvideodecoder, CUVIDPICPARAMS* picture) {
        Fake().decoded.push_back(picture->CurrPicIdx);
        return CUDA_SUCCESS;
    };
    f->cuvidMapVideoFrame = [](CUvideodecoder, int index, unsigned long long* frame,
                               unsigned int* pitch, CUVIDPROCPARAMS*) {
        ++Fake().maps;
        *pitch = Fake().decodePitch;
        // Needs the decoder created first, for its target height: a pitch of 256 and a height of
        // 1088 give 417792 bytes. All mappings share this one buffer, so a new one overwrites the
        // previous picture and may move it.
        Fake().mapped.resize(std::size_t{Fake().decodePitch} *
                             Fake().decoderCreated.ulTargetHeight * 3 / 2);
        for (std::size_t i = 0; i < Fake().mapped.size(); ++i)
            Fake().mapped[i] = FakeMappedByte(index, i);
        *frame = reinterpret_cast<CUdeviceptr>(Fake().mapped.data());
        return CUDA_SUCCESS;
    };
    f->cuvidUnmapVideoFrame = [](CUvideodecoder, unsigned long long) {
        ++Fake().unmaps;
        return CUDA_SUCCESS;
    };
    f->cuvidCreateVideoParser = [](CUvideoparser* out, CUVIDPARSERPARAMS* params) {
        // The copy keeps the caller's callbacks and user pointer for ParseScript, so what
        // pUserData points to must live as long as packets are parsed.
        Fake().parser = *params;
        *out = reinterpret_cast<CUvideoparser>(&parser);
        return CUDA_SUCCESS;
    };
    f->cuvidParseVideoData = ParseScript;
    f->cuvidDestroyVideoParser = [](CUvideoparser) {
        ++Fake().parsersDestroyed;
        return CUDA_SUCCESS;
    };
    *table = f;
    return 0;
}

const cuda::VideoDriverLoaders fakeLoaders{LoadCuda,  FreeTable<CudaFunctions>,
                                           LoadNvenc, FreeTable<NvencFunctions>,
                                           LoadCuvid, FreeTable<CuvidFunctions>};

}  // namespace

// Asks the system's real dynamic loader, whether or not the fake is installed. False also covers a
// library that exists but cannot be loaded, for example for want of a dependency; dlclose gives
// back the reference taken here.
bool DriverLibraryPresent(const char* soname) {
    void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return false;
    dlclose(library);
    return true;
}

// Keeps the address of `fake`, which must outlive this object.
ScopedFakeVideoDrivers::ScopedFakeVideoDrivers(FakeVideoDrivers& fake) : loaders_(fakeLoaders) {
    current = &fake;
}

ScopedFakeVideoDrivers::~ScopedFakeVideoDrivers() {
    // Clears the pointer rather than restoring an earlier one, so these objects must not be
    // nested.
    current = nullptr;
}

}  // namespace cuda_test
