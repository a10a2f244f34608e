// A stand-in for the media interface's dispatcher, linked into test binaries in place of the
// real library: the C functions the codec objects call, over a scripted runtime whose answers
// the tests set (implementations that open, the API version, plugins present, busy and
// more-data answers, a too-small output buffer once, sync points that complete one call
// late). Its encoder writes an access unit delimiter and then a checksum of the picture's
// planes; its JPEG decoder is libjpeg-turbo; its HEVC decoder reads the scripted streams that
// ScriptedHevc builds. One runtime per process: Reset() between tests.
#pragma once

#include <mfx/mfxvideo.h>
// The codec and plugin declarations need the one above.
#include <mfx/mfxjpeg.h>
#include <mfx/mfxplugin.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace fake_mfx {

enum class JpegOutput { Nv12, Yuy2, Rgb4 };

struct Settings {
    // MFXInit / MFXInitEx result per implementation code; codes not listed open.
    std::map<mfxIMPL, mfxStatus> initResults;
    // What MFXQueryIMPL reports; by default the implementation that opened.
    std::optional<mfxIMPL> reportedImplementation;
    mfxVersion apiVersion{{35, 1}};
    // Plugin identifiers (32 hex digits) that load; all three HEVC plugins by default.
    std::set<std::string> plugins{"15dd936825ad475ea34e35f3f54217a6",
                                  "e5400a06c74d41f5b12d430bbaa23d0b",
                                  "2fca99749fdb49aeb121a5b63ef568f7"};
    mfxStatus encodeInitResult = MFX_ERR_NONE;
    int encodeBusy = 0;                // EncodeFrameAsync answers "device busy" this many times
    int vppBusy = 0;                   // RunFrameVPPAsync likewise
    int decodeBusy = 0;                // DecodeFrameAsync likewise
    int encodeDelay = 0;               // pictures the encoder holds before its first output
    bool notEnoughBufferOnce = false;  // the first encode of a session asks for a bigger buffer
    mfxU16 bufferSizeInKB = 64;        // what GetVideoParam reports
    bool syncOneCallLater = false;     // a sync point reports "in execution" once
    mfxU16 encodeSurfaces = 1;         // QueryIOSurf suggestions
    mfxU16 vppSurfaces = 1;
    mfxU16 decodeSurfaces = 4;
    JpegOutput jpegOutput = JpegOutput::Nv12;
    bool jpegHoldsPicture = false;  // the JPEG decoder gives its picture only when drained
};

// What the runtime saw.
struct Log {
    std::vector<mfxIMPL> initImplementations;  // every MFXInit / MFXInitEx, in order
    std::vector<mfxVersion> initVersions;
    std::vector<std::string> pluginLoads;  // identifiers asked for, loaded or not
    std::vector<mfxVideoParam> encodeInits;
    std::vector<mfxVideoParam> vppInits;
    std::vector<mfxVideoParam> decodeInits;
    std::vector<std::uint32_t> encodeBufferSizes;  // MaxLength of every bitstream encoded into
    std::vector<mfxU16> headerPicStructs;          // PicStruct handed to DecodeHeader
    std::vector<std::vector<std::uint8_t>> decodeInputs;  // bytes seen by each DecodeFrameAsync
    int openSessions = 0;
    int syncCalls = 0;
};

void Reset();
Settings& Configure();
const Log& Seen();

// The checksum the fake encoder writes for a picture: FNV-1a over `width` bytes of each of
// `height` luma rows and `height` / 2 chroma rows, read at their pitch.
std::uint32_t PlaneChecksum(const std::uint8_t* luma, const std::uint8_t* chroma,
                            std::uint32_t pitch, std::uint32_t width, std::uint32_t height);

// The coded picture the fake encoder writes: access unit delimiter (00 00 00 01 09 F0 for
// H.264, 00 00 00 01 46 01 for HEVC), then 00 00 00 01, a NAL byte and the checksum (u32 LE).
std::vector<std::uint8_t> CodedPicture(mfxU32 codec, std::uint32_t checksum);

// Scripted HEVC: start-code NAL units that the fake decoder understands. A sequence header
// gives the frame-buffer and crop sizes; a picture carries one byte that fills its luma plane
// (its chroma gets the byte + 1).
std::vector<std::uint8_t> HevcSequenceHeader(mfxU16 width, mfxU16 height, mfxU16 cropWidth,
                                             mfxU16 cropHeight);
std::vector<std::uint8_t> HevcPicture(std::uint8_t value);

}  // namespace fake_mfx
