/*
 * Wraps the NVENC driver interface for H.264: opening a session, choosing a preset, configuring
 * the encoder, managing buffers and encoding. Open fills the function table that the other session
 * calls go through, so it must succeed before them, and CreateEncoder must succeed before pictures
 * are encoded. A picture goes through LockInput, UnlockInput and EncodeFrame, and ProcessOutput
 * later passes its coded bytes to the owner. The rate control selector is shared by the whole
 * process and can be loaded from the registry.
 */
#include "gpu/cuda/NvHWEncoder.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/common/SliceRows.h"
#include "platform/DebugOutput.h"
#include "platform/Registry.h"

namespace cuda {
namespace {

constexpr const char kSource[] = "mvH264\\Encoder\\NvHWEncoder";
constexpr wchar_t kSettingsKey[] = L"Software\\Tessal";
constexpr wchar_t kBitrateName[] = L"CUDAH264Bitrate";

// Starts at 1, which RateControlMode turns into constant bit rate; atomic because it is shared by
// every encoder in the process.
std::atomic<std::uint32_t> rateControlSelector{1};

// The presets the encoder can ask for by name. The names are those of the driver's original
// presets, which its header marks as going away.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct NamedPreset {
    const char* name;
    GUID guid;
};
const NamedPreset kPresets[] = {
    {"hq", NV_ENC_PRESET_HQ_GUID},
    {"lowLatencyHP", NV_ENC_PRESET_LOW_LATENCY_HP_GUID},
    {"hp", NV_ENC_PRESET_HP_GUID},
    {"lowLatencyHQ", NV_ENC_PRESET_LOW_LATENCY_HQ_GUID},
    {"lossless", NV_ENC_PRESET_LOSSLESS_DEFAULT_GUID},
};
// What Preset returns when the requested name is unknown or the driver does not list it.
const GUID kDefaultPreset = NV_ENC_PRESET_DEFAULT_GUID;
const GUID kLosslessPreset = NV_ENC_PRESET_LOSSLESS_DEFAULT_GUID;
#pragma GCC diagnostic pop

bool SameGuid(const GUID& a, const GUID& b) {
    // A GUID is 16 bytes without padding, so comparing the raw memory compares the values.
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// "CNvHWEncoder::<call> Faild <status>" on the debugger output; the status.
NVENCSTATUS Report(std::string_view call, NVENCSTATUS status) {
    if (status != NV_ENC_SUCCESS) {
        platform::DebugOutput(std::string_view("CNvHWEncoder::" + std::string(call) + " Faild " +
                                               std::to_string(static_cast<int>(status))));
    }
    return status;
}

}  // namespace

std::uint32_t RateControlSelector() {
    return rateControlSelector.load();
}

// A value present in the registry replaces the selector; otherwise the current selector is written
// out, so a first run leaves 1 there for a user to edit. It has to run before an encoder is
// initialised to affect that encoder.
void ReadRateControlSetting() {
    auto registry = platform::Registry::CurrentUser();
    registry.CreateKey(kSettingsKey);
    const auto query = registry.QueryDword(kSettingsKey, kBitrateName);
    if (query.state == platform::Registry::DwordQuery::State::Present) {
        rateControlSelector.store(query.value);
    } else {
        registry.SetDword(kSettingsKey, kBitrateName, rateControlSelector.load());
    }
}

NV_ENC_PARAMS_RC_MODE RateControlMode(std::uint32_t selector) {
    switch (selector) {
        case 0:
            return NV_ENC_PARAMS_RC_CONSTQP;
        case 2:
            return NV_ENC_PARAMS_RC_VBR;
        // The selector may come from the registry and hold any number, so everything except 0 and
        // 2, such as 1 or 7, means constant bit rate.
        default:
            return NV_ENC_PARAMS_RC_CBR;
    }
}

// The driver checks the version field of each structure it is given, so the ones kept as members
// are stamped here. Only a reference to the owner is kept, so the owner must outlive this object.
CNvHWEncoder::CNvHWEncoder(CompressionCallback& owner)
    : owner_(owner), sliceRows_(gpu::ReadSliceRows()) {
    api_.version = NV_ENCODE_API_FUNCTION_LIST_VER;
    initializeParams_.version = NV_ENC_INITIALIZE_PARAMS_VER;
    config_.version = NV_ENC_CONFIG_VER;
}

CNvHWEncoder::~CNvHWEncoder() {
    // The table entry is null until Open has filled it, and the session is null unless Open
    // succeeded.
    if (session_ != nullptr && api_.nvEncDestroyEncoder != nullptr)
        api_.nvEncDestroyEncoder(session_);
}

NVENCSTATUS CNvHWEncoder::Open(CUcontext context) {
    // A library that cannot be loaded is reported with the same status as exhausted memory, so
    // callers cannot tell the two apart.
    if (!LoadDriver(library_) || library_->NvEncodeAPICreateInstance == nullptr)
        return NV_ENC_ERR_OUT_OF_MEMORY;
    NVENCSTATUS status = library_->NvEncodeAPICreateInstance(&api_);
    if (status != NV_ENC_SUCCESS) return status;
    NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS params{};
    params.version = NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER;
    params.deviceType = NV_ENC_DEVICE_TYPE_CUDA;
    params.device = context;
    params.apiVersion = NVENCAPI_VERSION;
    status = api_.nvEncOpenEncodeSessionEx(&params, &session_);
    // Keeps the destructor from destroying a session that did not open.
    if (status != NV_ENC_SUCCESS) session_ = nullptr;
    return status;
}

// Needs an open session, because a known name is accepted only if the driver lists its GUID for
// H.264. Every failure, including a failed driver query, ends in the default preset, so the caller
// gets a usable GUID without checking for an error.
GUID CNvHWEncoder::Preset(const char* name) {
    const NamedPreset* named = nullptr;
    for (const auto& preset : kPresets)
        if (std::strcmp(preset.name, name) == 0) named = &preset;
    std::uint32_t count = 0;
    bool listed = false;
    if (named != nullptr && api_.nvEncGetEncodePresetCount(session_, NV_ENC_CODEC_H264_GUID,
                                                           &count) == NV_ENC_SUCCESS) {
        std::vector<GUID> guids(count);
        std::uint32_t filled = 0;
        if (api_.nvEncGetEncodePresetGUIDs(session_, NV_ENC_CODEC_H264_GUID, guids.data(), count,
                                           &filled) == NV_ENC_SUCCESS) {
            for (std::uint32_t i = 0; i < filled && i < count; ++i)
                listed = listed || SameGuid(guids[i], named->guid);
        }
    }
    // listed can become true only when named is set, so the pointer is valid here.
    if (listed) return named->guid;
    std::fprintf(stderr, "%s line %d: Unsupported preset guid %s\n", kSource, __LINE__, name);
    return kDefaultPreset;
}

NVENCSTATUS CNvHWEncoder::CreateEncoder(const NvEncodeSettings& settings, const GUID& preset) {
    // A maximum of 0 means the picture's own size: width 1920 with maxWidth 0 gives 1920. A
    // maximum that is set but smaller than the picture is rejected below.
    const std::int32_t maxWidth = settings.maxWidth != 0 ? settings.maxWidth : settings.width;
    const std::int32_t maxHeight = settings.maxHeight != 0 ? settings.maxHeight : settings.height;
    if (settings.width <= 0 || settings.height <= 0 || settings.width > maxWidth ||
        settings.height > maxHeight) {
        return NV_ENC_ERR_INVALID_PARAM;
    }
    std::uint32_t codecs = 0;
    bool supported = false;
    if (api_.nvEncGetEncodeGUIDCount(session_, &codecs) == NV_ENC_SUCCESS) {
        std::vector<GUID> guids(codecs);
        std::uint32_t filled = 0;
        if (api_.nvEncGetEncodeGUIDs(session_, guids.data(), codecs, &filled) == NV_ENC_SUCCESS) {
            for (std::uint32_t i = 0; i < filled && i < codecs; ++i)
                supported = supported || SameGuid(guids[i], NV_ENC_CODEC_H264_GUID);
        }
    }
    if (!supported) {
        std::fprintf(stderr, "%s line %d: codec not supported \n", kSource, __LINE__);
        return NV_ENC_ERR_UNSUPPORTED_PARAM;
    }

    auto& init = initializeParams_;
    init.encodeGUID = NV_ENC_CODEC_H264_GUID;
    init.presetGUID = preset;
    init.encodeWidth = static_cast<std::uint32_t>(settings.width);
    init.encodeHeight = static_cast<std::uint32_t>(settings.height);
    init.darWidth = init.encodeWidth;
    init.darHeight = init.encodeHeight;
    init.frameRateNum = static_cast<std::uint32_t>(settings.frameRate);
    init.frameRateDen = 1;
    init.enableEncodeAsync = 0;  // this system's driver encodes synchronously
    // The encoder chooses picture types and coding order itself, which is why EncodeFrame can
    // submit pictures in display order without giving a type.
    init.enablePTD = 1;
    init.reportSliceOffsets = 0;
    init.enableSubFrameWrite = 0;
    // Points at a member, so it remains valid after this call; config_ is filled below, before
    // nvEncInitializeEncoder reads it.
    init.encodeConfig = &config_;
    init.maxEncodeWidth = static_cast<std::uint32_t>(maxWidth);
    init.maxEncodeHeight = static_cast<std::uint32_t>(maxHeight);

    NV_ENC_PRESET_CONFIG presetConfig{};
    presetConfig.version = NV_ENC_PRESET_CONFIG_VER;
    // The nested configuration has its own version field, which the driver checks separately from
    // the outer one.
    presetConfig.presetCfg.version = NV_ENC_CONFIG_VER;
    if (api_.nvEncGetEncodePresetConfig(session_, init.encodeGUID, preset, &presetConfig) !=
        NV_ENC_SUCCESS) {
        std::fprintf(stderr, "%s line %d: nvEncGetEncodePresetConfig returned failure", kSource,
                     __LINE__);
        return NV_ENC_ERR_UNSUPPORTED_PARAM;
    }
    // The preset's configuration is the base and the caller's settings go on top, so this copy
    // must come before the assignments below or it would erase them.
    config_ = presetConfig.presetCfg;
    config_.version = NV_ENC_CONFIG_VER;

    config_.gopLength = static_cast<std::uint32_t>(settings.gopLength);
    // The distance from one P picture to the next: no B pictures gives 1, two give 3.
    config_.frameIntervalP = settings.bFrames + 1;
    config_.frameFieldMode = settings.pictureStructure == 1 ? NV_ENC_PARAMS_FRAME_FIELD_MODE_FRAME
                                                            : NV_ENC_PARAMS_FRAME_FIELD_MODE_FIELD;
    config_.mvPrecision = NV_ENC_MV_PRECISION_QUARTER_PEL;
    auto& rc = config_.rcParams;
    // One non-zero rate is enough to use the chosen rate control; with both at 0 there is no
    // target, so constant QP is used whatever the selector says.
    if (settings.bitRate != 0 || settings.maxBitRate != 0) {
        rc.rateControlMode = settings.rateControl;
        rc.averageBitRate = static_cast<std::uint32_t>(settings.bitRate);
        rc.maxBitRate = static_cast<std::uint32_t>(settings.maxBitRate);
        rc.vbvBufferSize = static_cast<std::uint32_t>(settings.vbvBufferSize);
        // The buffer starts nine tenths full: a size of 1,000,000 gives 900,000.
        rc.vbvInitialDelay = static_cast<std::uint32_t>(settings.vbvBufferSize * 9 / 10);
    } else {
        rc.rateControlMode = NV_ENC_PARAMS_RC_CONSTQP;
    }
    if (rc.rateControlMode == NV_ENC_PARAMS_RC_CONSTQP) {
        // Lossless coding needs QP 0, so that preset overrides the caller's value. This branch
        // also covers a caller who chose constant QP while giving a bit rate.
        const std::uint32_t qp = SameGuid(preset, kLosslessPreset) ? 0 : settings.qp;
        rc.constQP = {qp, qp, qp};
    }
    auto& h264 = config_.encodeCodecConfig.h264Config;
    // 1 is 4:2:0 in H.264, matching the NV12 input buffers.
    h264.chromaFormatIDC = 1;
    // Equal to the GOP length, so each GOP opens with an IDR picture from which decoding can
    // start.
    h264.idrPeriod = static_cast<std::uint32_t>(settings.gopLength);

    const NVENCSTATUS status = api_.nvEncInitializeEncoder(session_, &init);
    initialised_ = status == NV_ENC_SUCCESS;
    return status;
}

NVENCSTATUS CNvHWEncoder::CreateInputBuffer(std::uint32_t width, std::uint32_t height,
                                            NV_ENC_INPUT_PTR& buffer) {
    NV_ENC_CREATE_INPUT_BUFFER params{};
    params.version = NV_ENC_CREATE_INPUT_BUFFER_VER;
    params.width = width;
    params.height = height;
    params.bufferFmt = NV_ENC_BUFFER_FORMAT_NV12;
    const NVENCSTATUS status =
        Report("nvEncCreateInputBuffer", api_.nvEncCreateInputBuffer(session_, &params));
    buffer = params.inputBuffer;
    return status;
}

NVENCSTATUS CNvHWEncoder::CreateBitstreamBuffer(std::uint32_t size, NV_ENC_OUTPUT_PTR& buffer) {
    NV_ENC_CREATE_BITSTREAM_BUFFER params{};
    params.version = NV_ENC_CREATE_BITSTREAM_BUFFER_VER;
    params.size = size;
    // Cached system memory suits these buffers because the CPU reads the coded bytes from them.
    params.memoryHeap = NV_ENC_MEMORY_HEAP_SYSMEM_CACHED;
    const NVENCSTATUS status =
        Report("nvEncCreateBitstreamBuffer", api_.nvEncCreateBitstreamBuffer(session_, &params));
    buffer = params.bitstreamBuffer;
    return status;
}

// Null handles are skipped, so a slot that was only partly created can be passed as it is.
void CNvHWEncoder::DestroyBuffers(NV_ENC_INPUT_PTR input, NV_ENC_OUTPUT_PTR output) {
    if (input != nullptr)
        Report("nvEncDestroyInputBuffer", api_.nvEncDestroyInputBuffer(session_, input));
    if (output != nullptr)
        Report("nvEncDestroyBitstreamBuffer", api_.nvEncDestroyBitstreamBuffer(session_, output));
}

// The driver chooses the pitch, which may exceed the width, so the caller must step rows by it.
// The data pointer may be used only until UnlockInput.
NVENCSTATUS CNvHWEncoder::LockInput(NV_ENC_INPUT_PTR buffer, std::uint8_t*& data,
                                    std::uint32_t& pitch) {
    NV_ENC_LOCK_INPUT_BUFFER params{};
    params.version = NV_ENC_LOCK_INPUT_BUFFER_VER;
    params.inputBuffer = buffer;
    const NVENCSTATUS status =
        Report("nvEncLockInputBuffer", api_.nvEncLockInputBuffer(session_, &params));
    data = static_cast<std::uint8_t*>(params.bufferDataPtr);
    pitch = params.pitch;
    return status;
}

NVENCSTATUS CNvHWEncoder::UnlockInput(NV_ENC_INPUT_PTR buffer) {
    return Report("nvEncUnlockInputBuffer", api_.nvEncUnlockInputBuffer(session_, buffer));
}

NVENCSTATUS CNvHWEncoder::EncodeFrame(NV_ENC_INPUT_PTR input, NV_ENC_OUTPUT_PTR output,
                                      std::uint32_t width, std::uint32_t height) {
    NV_ENC_PIC_PARAMS params{};
    params.version = NV_ENC_PIC_PARAMS_VER;
    params.inputBuffer = input;
    params.bufferFmt = NV_ENC_BUFFER_FORMAT_NV12;
    params.inputWidth = width;
    params.inputHeight = height;
    params.outputBitstream = output;
    params.pictureStruct = NV_ENC_PIC_STRUCT_FRAME;
    params.frameIdx = 0;
    // The count of accepted pictures serves as the timestamp; it grows only on acceptance, so a
    // refused picture leaves no gap.
    params.inputTimeStamp = frameCount_;
    const NVENCSTATUS status = api_.nvEncEncodePicture(session_, &params);
    // Needing more input is not a failure: the encoder has taken the picture and will produce its
    // output after later ones arrive.
    if (status == NV_ENC_SUCCESS || status == NV_ENC_ERR_NEED_MORE_INPUT) {
        ++frameCount_;
        return status;
    }
    return Report("nvEncEncodePicture", status);
}

NVENCSTATUS CNvHWEncoder::EncodeEndOfStream() {
    NV_ENC_PIC_PARAMS params{};
    params.version = NV_ENC_PIC_PARAMS_VER;
    // The flag stands alone, without an input buffer, and frameCount_ does not change because no
    // picture is added.
    params.encodePicFlags = NV_ENC_PIC_FLAG_EOS;
    return api_.nvEncEncodePicture(session_, &params);
}

NVENCSTATUS CNvHWEncoder::ProcessOutput(NV_ENC_OUTPUT_PTR output) {
    NV_ENC_LOCK_BITSTREAM lock{};
    lock.version = NV_ENC_LOCK_BITSTREAM_VER;
    lock.outputBitstream = output;
    // Makes the lock wait until the picture is finished, so this call can block the encoding
    // thread.
    lock.doNotWait = 0;
    const NVENCSTATUS status = api_.nvEncLockBitstream(session_, &lock);
    if (status != NV_ENC_SUCCESS) {
        std::fprintf(stderr, "%s line %d: lock bitstream function failed \n", kSource, __LINE__);
        return status;
    }
    // The bytes belong to the driver and are valid only until the unlock below, so the owner must
    // use or copy them during this call.
    owner_.Compressed(lock.bitstreamSizeInBytes,
                      static_cast<const std::uint8_t*>(lock.bitstreamBufferPtr));
    return api_.nvEncUnlockBitstream(session_, output);
}

}  // namespace cuda
