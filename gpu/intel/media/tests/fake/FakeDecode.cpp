// The fake decoder: JPEG through libjpeg-turbo into the surface's FourCC, HEVC from scripted
// NAL units.
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "FakeRuntime.h"

namespace fake_mfx {

namespace {

// HevcHeader and DecodeHevc compare with the literals 33 and 1, so a change here has to be made
// there too.
constexpr std::uint8_t kSequenceType = 33;
constexpr std::uint8_t kPictureType = 1;

// Writes a four-byte start code and a two-byte unit header. The type sits one bit up in the first
// header byte, so 33 becomes 0x42, and NalType shifts it back down.
void AppendNalStart(std::vector<std::uint8_t>& bytes, std::uint8_t type) {
    const std::uint8_t start[] = {0, 0, 0, 1, static_cast<std::uint8_t>(type << 1), 0x01};
    for (const std::uint8_t byte : start)
        bytes.push_back(byte);
}

// A u16 as three bytes of seven bits with the high bit set: never part of a start code.
void AppendValue(std::vector<std::uint8_t>& bytes, mfxU16 value) {
    // The shifts 14, 7 and 0 put the highest bits first. 1280 is 10 * 128, so it becomes 0x80,
    // 0x8A, 0x80, and ReadValue turns that back into 1280.
    for (int shift = 14; shift >= 0; shift -= 7) {
        bytes.push_back(static_cast<std::uint8_t>(0x80 | ((value >> shift) & 0x7F)));
    }
}

}  // namespace

// The result is 18 bytes: six of start code and header, then four values of three bytes.
// HevcHeader reads them by position, so their order is part of the format.
std::vector<std::uint8_t> HevcSequenceHeader(mfxU16 width, mfxU16 height, mfxU16 cropWidth,
                                             mfxU16 cropHeight) {
    std::vector<std::uint8_t> bytes;
    AppendNalStart(bytes, kSequenceType);
    for (const mfxU16 value : {width, height, cropWidth, cropHeight})
        AppendValue(bytes, value);
    return bytes;
}

// The single payload byte is the luma value DecodeHevc fills the picture with; chroma gets that
// value plus one.
std::vector<std::uint8_t> HevcPicture(std::uint8_t value) {
    std::vector<std::uint8_t> bytes;
    AppendNalStart(bytes, kPictureType);
    bytes.push_back(value);
    return bytes;
}

}  // namespace fake_mfx

using fake_mfx::detail::Find;
using fake_mfx::detail::TheRuntime;

namespace {

// Reads exactly three bytes, so the caller has to check the length first. Masking with 0x7F takes
// off the marker bit AppendValue set.
mfxU16 ReadValue(const std::uint8_t* bytes) {
    return static_cast<mfxU16>((bytes[0] & 0x7F) << 14 | (bytes[1] & 0x7F) << 7 |
                               (bytes[2] & 0x7F));
}

// The largest frame side the fake decoder takes, as a device has its limits.
constexpr mfxU16 kMaximumSide = 4096;

// All positions are offsets from the pointer given to NalUnits, and `end` is exclusive.
struct Nal {
    std::size_t start;    // first byte of its start code
    std::size_t payload;  // first byte after the start code
    std::size_t end;      // the next start code, or the end of the data
    bool complete;        // a start code follows it
};

// The NAL units of `bytes`, each from its start code on.
std::vector<Nal> NalUnits(const std::uint8_t* bytes, std::size_t length) {
    std::vector<Nal> units;
    // Written as an addition because `length - 3` would wrap around for input shorter than three
    // bytes.
    for (std::size_t i = 0; i + 3 <= length; ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
        // A zero before the three-byte pattern belongs to the start code. For 0, 0, 0, 1 at the
        // beginning the match is at i = 1, but the unit starts at 0, so the previous unit does not
        // end in a stray zero.
        const std::size_t start = i > 0 && bytes[i - 1] == 0 ? i - 1 : i;
        if (!units.empty()) {
            units.back().end = start;
            units.back().complete = true;
        }
        // The end is provisional: it stays at the end of the data, with `complete` false, unless a
        // later start code closes the unit.
        units.push_back({start, i + 3, length, false});
        // Together with the loop's own increment this continues at the first payload byte.
        i += 2;
    }
    return units;
}

// A unit without payload gives 0xFF, which no six-bit type can equal, so callers need no separate
// check for it.
std::uint8_t NalType(const std::uint8_t* bytes, const Nal& unit) {
    return unit.payload < unit.end ? (bytes[unit.payload] >> 1) & 0x3F : 0xFF;
}

// Fills the frame information from the first usable sequence header and consumes nothing, so the
// same bytes can go on to DecodeHevc. Without such a header the answer is MFX_ERR_MORE_DATA.
mfxStatus HevcHeader(const mfxBitstream& bitstream, mfxVideoParam* parameters) {
    const std::uint8_t* bytes = bitstream.Data + bitstream.DataOffset;
    for (const Nal& unit : NalUnits(bytes, bitstream.DataLength)) {
        // The payload has to hold the two header bytes and four values of three bytes. A header
        // cut short is passed over like any other unit, so the caller is asked for more data
        // instead of reading past the end.
        if (NalType(bytes, unit) != 33 || unit.end - unit.payload < 2 + 12) continue;
        const std::uint8_t* values = bytes + unit.payload + 2;
        mfxFrameInfo& info = parameters->mfx.FrameInfo;
        info.FourCC = MFX_FOURCC_NV12;
        info.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
        info.Width = ReadValue(values);
        info.Height = ReadValue(values + 3);
        info.CropX = info.CropY = 0;
        info.CropW = ReadValue(values + 6);
        info.CropH = ReadValue(values + 9);
        // The frame information has already been overwritten when this refuses, so after
        // MFX_ERR_UNSUPPORTED the caller's parameters hold the refused sizes.
        if (info.Width == 0 || info.Height == 0 || info.Width > kMaximumSide ||
            info.Height > kMaximumSide || info.CropW > info.Width || info.CropH > info.Height) {
            return MFX_ERR_UNSUPPORTED;  // what a real decoder refuses
        }
        // Just an unknown picture structure is replaced; one the caller has set is kept.
        if (info.PicStruct == MFX_PICSTRUCT_UNKNOWN) info.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
        return MFX_ERR_NONE;
    }
    return MFX_ERR_MORE_DATA;
}

// Reads the size and colour space of a JPEG without decoding or consuming it. The FourCC follows
// the `output` setting alone, so a grey picture can be reported as YUY2 or RGB4 with a monochrome
// chroma format.
mfxStatus JpegHeader(const mfxBitstream& bitstream, mfxVideoParam* parameters,
                     fake_mfx::JpegOutput output) {
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    const int failed =
        tjDecompressHeader3(decoder, bitstream.Data + bitstream.DataOffset, bitstream.DataLength,
                            &width, &height, &subsampling, &colourSpace);
    // Destroyed before the result is looked at, so that the early return does not leak the
    // decoder.
    tjDestroy(decoder);
    // Unreadable data and a picture over the size limit get the same status here, unlike in
    // HevcHeader.
    if (failed != 0 || width <= 0 || height <= 0 || width > kMaximumSide || height > kMaximumSide) {
        return MFX_ERR_MORE_DATA;
    }
    mfxFrameInfo& info = parameters->mfx.FrameInfo;
    const bool grey = colourSpace == TJCS_GRAY;
    info.FourCC = output == fake_mfx::JpegOutput::Yuy2   ? MFX_FOURCC_YUY2
                  : output == fake_mfx::JpegOutput::Rgb4 ? MFX_FOURCC_RGB4
                                                         : MFX_FOURCC_NV12;
    info.ChromaFormat = grey ? MFX_CHROMAFORMAT_MONOCHROME : MFX_CHROMAFORMAT_YUV420;
    parameters->mfx.JPEGChromaFormat = info.ChromaFormat;
    // The frame is rounded up to a multiple of 16 while the crop keeps the real size: a width of
    // 100 gives (100 + 15) / 16 * 16 = 112 with CropW 100. The largest side, 4096, is already a
    // multiple, so the result fits an mfxU16.
    info.Width = static_cast<mfxU16>((width + 15) / 16 * 16);
    info.Height = static_cast<mfxU16>((height + 15) / 16 * 16);
    info.CropX = info.CropY = 0;
    info.CropW = static_cast<mfxU16>(width);
    info.CropH = static_cast<mfxU16>(height);
    if (info.PicStruct == MFX_PICSTRUCT_UNKNOWN) info.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    return MFX_ERR_NONE;
}

// Needed because the conversion can leave the byte range: pure blue gives U = ((128 * 255 + 128)
// >> 8) + 128 = 256, which would wrap to 0 without the clamp.
std::uint8_t Clamp(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Full-range BT.601, as JPEG codes colour.
void RgbToYuv(const std::uint8_t* rgb, int* y, int* u, int* v) {
    // Fixed point with 8 fraction bits; the 128 inside the shift rounds. The luma weights add up
    // to 256 and each chroma row to 0, so white gives Y = 255 and U = V = 128, and a grey pixel
    // stays neutral.
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    *y = (77 * r + 150 * g + 29 * b + 128) >> 8;
    *u = ((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128;
    *v = ((128 * r - 107 * g - 21 * b + 128) >> 8) + 128;
}

// Writes a decoded RGB picture into the surface in its FourCC.
void StoreRgb(const std::vector<std::uint8_t>& rgb, int width, int height,
              mfxFrameSurface1& surface) {
    mfxFrameData& data = surface.Data;
    // The RGB rows are packed, three bytes a pixel with no padding, unlike the surface rows, which
    // are data.Pitch bytes apart.
    const auto pixel = [&](int x, int y) { return &rgb[(std::size_t(y) * width + x) * 3]; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int Y, U, V;
            RgbToYuv(pixel(x, y), &Y, &U, &V);
            const std::size_t row = std::size_t(y) * data.Pitch;
            switch (surface.Info.FourCC) {
                case MFX_FOURCC_NV12:
                    data.Y[row + x] = Clamp(Y);
                    // Chroma is taken from the top left pixel of each 2x2 block, not averaged.
                    // Pixel (4, 6) writes its pair to chroma row 3 at bytes 4 and 5; the byte
                    // offset equals x because U and V are interleaved.
                    if (x % 2 == 0 && y % 2 == 0) {
                        std::uint8_t* uv = data.UV + std::size_t(y / 2) * data.Pitch + x;
                        uv[0] = Clamp(U);
                        uv[1] = Clamp(V);
                    }
                    break;
                case MFX_FOURCC_YUY2:
                    data.Y[row + 2 * x] = Clamp(Y);
                    // Two pixels share four bytes in the order Y, U, Y, V. For x = 2 luma goes to
                    // byte 4, U to 5 and V to 7, and x = 3 fills byte 6. An odd width still writes
                    // the V of its last pixel, so the row needs room for an even number of pixels.
                    if (x % 2 == 0) {
                        data.Y[row + 2 * x + 1] = Clamp(U);
                        data.Y[row + 2 * x + 3] = Clamp(V);
                    }
                    break;
                default: {  // RGB4: B, G, R, A
                    // Addressed from data.B because blue is the first byte of each pixel in
                    // memory.
                    std::uint8_t* bgra = data.B + row + 4 * std::size_t(x);
                    bgra[0] = pixel(x, y)[2];
                    bgra[1] = pixel(x, y)[1];
                    bgra[2] = pixel(x, y)[0];
                    bgra[3] = 0xFF;
                }
            }
        }
    }
}

// `status` is set before each step to what a failure of that step means, so every path reaches the
// one tjDestroy at the end. Unreadable data gives MFX_ERR_MORE_DATA, and a picture of another size
// than the surface's crop gives MFX_ERR_INCOMPATIBLE_VIDEO_PARAM.
mfxStatus DecodeJpeg(const mfxBitstream& bitstream, mfxFrameSurface1& surface) {
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    const std::uint8_t* bytes = bitstream.Data + bitstream.DataOffset;
    mfxStatus status = MFX_ERR_MORE_DATA;
    if (tjDecompressHeader3(decoder, bytes, bitstream.DataLength, &width, &height, &subsampling,
                            &colourSpace) == 0) {
        status = MFX_ERR_INCOMPATIBLE_VIDEO_PARAM;
        if (width == surface.Info.CropW && height == surface.Info.CropH) {
            // Grey samples can be copied straight into an NV12 luma plane, and the chroma plane is
            // then left as it was. For the other formats a grey picture is decoded as RGB and
            // takes the normal path.
            const bool grey = colourSpace == TJCS_GRAY && surface.Info.FourCC == MFX_FOURCC_NV12;
            std::vector<std::uint8_t> pixels(std::size_t(width) * height * (grey ? 1 : 3));
            status = MFX_ERR_MORE_DATA;
            // The 0 for the pitch means packed rows, which is how `pixels` is sized and read. The
            // flag makes the decode stop on data the library would otherwise just warn about.
            if (tjDecompress2(decoder, bytes, bitstream.DataLength, pixels.data(), width, 0, height,
                              grey ? TJPF_GRAY : TJPF_RGB, TJFLAG_STOPONWARNING) == 0) {
                status = MFX_ERR_NONE;
                if (grey) {
                    for (int y = 0; y < height; ++y) {
                        std::memcpy(surface.Data.Y + std::size_t(y) * surface.Data.Pitch,
                                    &pixels[std::size_t(y) * width], width);
                    }
                } else {
                    StoreRgb(pixels, width, height, surface);
                }
            }
        }
    }
    tjDestroy(decoder);
    return status;
}

// One scripted HEVC picture into the surface: the sequence headers before it are passed over
// and consumed with it; a picture that is not yet complete stays in the data.
mfxStatus DecodeHevc(mfxBitstream& bitstream, mfxFrameSurface1& surface) {
    const std::uint8_t* bytes = bitstream.Data + bitstream.DataOffset;
    const bool wholeFrame = (bitstream.DataFlag & MFX_BITSTREAM_COMPLETE_FRAME) != 0;
    for (const Nal& unit : NalUnits(bytes, bitstream.DataLength)) {
        if (NalType(bytes, unit) != 1) continue;
        // Without a following start code the end of the picture is unknown, as more of it may come
        // with the next data. The complete-frame flag is the caller's word that nothing is
        // missing.
        if (!unit.complete && !wholeFrame) {
            // Drops what precedes the picture but keeps its start code, so the next call finds it
            // again once data has been appended.
            bitstream.DataOffset += static_cast<mfxU32>(unit.start);
            bitstream.DataLength -= static_cast<mfxU32>(unit.start);
            return MFX_ERR_MORE_DATA;
        }
        // The value follows the two header bytes; a picture without it is filled with 0.
        const std::uint8_t value = unit.payload + 2 < unit.end ? bytes[unit.payload + 2] : 0;
        const mfxFrameData& data = surface.Data;
        // The whole frame is filled, not just the crop. memset keeps the low byte, so a value of
        // 255 gives chroma 0.
        for (std::uint32_t y = 0; y < surface.Info.Height; ++y) {
            std::memset(data.Y + std::size_t(y) * data.Pitch, value, surface.Info.Width);
        }
        for (std::uint32_t y = 0; y < surface.Info.Height / 2u; ++y) {
            std::memset(data.UV + std::size_t(y) * data.Pitch, value + 1, surface.Info.Width);
        }
        // One picture is taken per call. With an 18-byte sequence header and two 7-byte pictures,
        // the first ends at 25, so the offset grows by 25 and 7 of the 32 bytes remain.
        bitstream.DataOffset += static_cast<mfxU32>(unit.end);
        bitstream.DataLength -= static_cast<mfxU32>(unit.end);
        return MFX_ERR_NONE;
    }
    bitstream.DataOffset += bitstream.DataLength;  // sequence headers only: all taken
    bitstream.DataLength = 0;
    return MFX_ERR_MORE_DATA;
}

// The caller has to hold the runtime's mutex. `*status` is an error even when a session is
// returned, so it has meaning just for a null result.
_mfxSession* Decoder(fake_mfx::detail::Runtime& runtime, mfxSession session, mfxStatus* status) {
    _mfxSession* found = Find(runtime, session);
    *status = found == nullptr ? MFX_ERR_INVALID_HANDLE : MFX_ERR_NOT_INITIALIZED;
    return found != nullptr && found->decodeOpen ? found : nullptr;
}

}  // namespace

mfxStatus MFXVideoDECODE_DecodeHeader(mfxSession session, mfxBitstream* bitstream,
                                      mfxVideoParam* parameters) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    if (Find(runtime, session) == nullptr) return MFX_ERR_INVALID_HANDLE;
    if (bitstream == nullptr || parameters == nullptr) return MFX_ERR_NULL_PTR;
    // Logged before parsing, because the header readers replace an unknown picture structure and
    // the log is to show what the caller passed.
    runtime.log.headerPicStructs.push_back(parameters->mfx.FrameInfo.PicStruct);
    if (bitstream->Data == nullptr || bitstream->DataLength == 0) return MFX_ERR_MORE_DATA;
    return parameters->mfx.CodecId == MFX_CODEC_JPEG
               ? JpegHeader(*bitstream, parameters, runtime.settings.jpegOutput)
               : HevcHeader(*bitstream, parameters);
}

mfxStatus MFXVideoDECODE_Query(mfxSession session, mfxVideoParam* in, mfxVideoParam* out) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    if (Find(runtime, session) == nullptr) return MFX_ERR_INVALID_HANDLE;
    if (out == nullptr) return MFX_ERR_NULL_PTR;
    // A null `in` succeeds and leaves `*out` untouched.
    if (in == nullptr) return MFX_ERR_NONE;
    if (in->mfx.FrameInfo.Width == 0 || in->mfx.FrameInfo.Height == 0) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    if (in != out) *out = *in;
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoDECODE_QueryIOSurf(mfxSession session, mfxVideoParam* parameters,
                                     mfxFrameAllocRequest* request) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    if (Find(runtime, session) == nullptr) return MFX_ERR_INVALID_HANDLE;
    *request = fake_mfx::detail::Request(parameters->mfx.FrameInfo, MFX_MEMTYPE_FROM_DECODE,
                                         runtime.settings.decodeSurfaces);
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoDECODE_Init(mfxSession session, mfxVideoParam* parameters) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    _mfxSession* found = Find(runtime, session);
    if (found == nullptr) return MFX_ERR_INVALID_HANDLE;
    // Logged before the checks that follow, so an Init refused for its parameters is recorded as
    // well.
    runtime.log.decodeInits.push_back(*parameters);
    // The plugin is looked up with false here and with true in MFXVideoENCODE_Init.
    if (parameters->mfx.CodecId == MFX_CODEC_HEVC &&
        !fake_mfx::detail::HevcPluginLoaded(runtime, *found, false)) {
        return MFX_ERR_UNSUPPORTED;
    }
    if (parameters->mfx.FrameInfo.Width == 0 || parameters->mfx.FrameInfo.Height == 0) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    found->decodeParameters = *parameters;
    found->decodeOpen = true;
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoDECODE_Close(mfxSession session) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    mfxStatus status;
    _mfxSession* found = Decoder(runtime, session, &status);
    if (found == nullptr) return status;
    found->decodeOpen = false;
    // Forgets a held picture, so that draining after a new Init cannot return a surface from the
    // earlier run.
    found->heldSurface = nullptr;
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoDECODE_DecodeFrameAsync(mfxSession session, mfxBitstream* bitstream,
                                          mfxFrameSurface1* work, mfxFrameSurface1** out,
                                          mfxSyncPoint* sync) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    mfxStatus status;
    _mfxSession* found = Decoder(runtime, session, &status);
    if (found == nullptr) return status;
    if (work == nullptr || out == nullptr || sync == nullptr) return MFX_ERR_NULL_PTR;
    *out = nullptr;
    *sync = nullptr;
    // Answered before the input is logged or consumed, so the caller can repeat the call with the
    // same data. Each busy answer uses up one of the count.
    if (runtime.settings.decodeBusy > 0) {
        --runtime.settings.decodeBusy;
        return MFX_WRN_DEVICE_BUSY;
    }
    const bool jpeg = found->decodeParameters.mfx.CodecId == MFX_CODEC_JPEG;
    // A null bitstream asks for what is still held, and gives MFX_ERR_MORE_DATA once nothing is
    // left. `work` has to be non-null even then, because of the check above.
    if (bitstream == nullptr) {  // draining
        if (found->heldSurface == nullptr) return MFX_ERR_MORE_DATA;
        *out = std::exchange(found->heldSurface, nullptr);
    } else {
        const std::uint8_t* bytes = bitstream->Data + bitstream->DataOffset;
        // Logs all the data still waiting, so bytes left over by one HEVC call show up again in
        // the entry of the next.
        runtime.log.decodeInputs.emplace_back(bytes, bytes + bitstream->DataLength);
        if (jpeg) {
            status = DecodeJpeg(*bitstream, *work);
            // JPEG data is used up whether or not it decoded, as a call is taken to hold one whole
            // picture; DecodeHevc moves the offset itself.
            bitstream->DataOffset += bitstream->DataLength;
            bitstream->DataLength = 0;
        } else {
            status = DecodeHevc(*bitstream, *work);
        }
        if (status != MFX_ERR_NONE) return status;
        // The picture is already in `work`, but it is handed out by a later draining call. Until
        // then the session refers to the caller's surface.
        if (jpeg && runtime.settings.jpegHoldsPicture) {
            found->heldSurface = work;
            return MFX_ERR_MORE_DATA;
        }
        *out = work;
    }
    *sync = fake_mfx::detail::NewSync(runtime);
    return MFX_ERR_NONE;
}
