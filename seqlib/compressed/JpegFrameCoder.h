// The JPEG coding that the JPEG sequencers on disk and in memory share: the quality and lossless
// setting, the layouts a sequence takes, the processor encoder set up for the frames' geometry,
// the worst-case record size, and the record (an i32 length that counts itself, then the
// stream) coded from a frame and decoded back. It also holds the GPU device a sequence encodes
// on: chosen by SetDevice, loaded and given back through the program's GPU device manager
// (seqlib/GpuDevices.h), and set up for the frames by StartOnDevice with the tables of the
// attached colour processing (seqlib/GpuColorTables.h), after which frames go to the device
// (EncodeOnDevice) and their streams come back to the callback given. A frame whose layout the
// encoder, on the processor or on the device, does not take is converted first
// (seqlib/FrameConversion.h) into the layout that encoder suggests, and its record holds that
// layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pixmorph/JpegDecoder.h"
#include "pixmorph/JpegEncoder.h"
#include "seqlib/Image.h"

class YImageColorProcessing;

namespace seqlib {

class JpegFrameCoder {
  public:
    JpegFrameCoder() = default;
    ~JpegFrameCoder() { work_.Release(true); }
    JpegFrameCoder(const JpegFrameCoder&) = delete;
    JpegFrameCoder& operator=(const JpegFrameCoder&) = delete;

    // Quality within 1..100.
    void Configure(std::int32_t quality, bool lossless);
    std::int32_t Quality() const { return param_.quality; }
    bool IsLossless() const { return param_.lossless; }
    // Compression code 17 when lossless, else 1.
    std::int32_t Code() const;

    // The layouts a sequence takes: lossless, grey at 8 or 16 bits; otherwise grey, BGR10
    // packed, BGR, RGB, BGRx, the YUV and UYV layouts and BGR555/565, converted where the
    // encoder does not take them as they are.
    bool Takes(const ImageInfo& info) const;
    // The layout a frame of `info` is encoded in, and the one it decodes back to (grey, or
    // BGR at 24 bits).
    ImageInfo EncodedLayout(const ImageInfo& info) const;
    ImageInfo DecodedLayout(const ImageInfo& info) const;
    // The largest record of a frame of this layout; 0 when the encoder cannot code it.
    std::size_t RecordCapacity(const ImageInfo& info) const;
    // Codes the frame into `out` (`capacity` bytes, at least RecordCapacity), converting it
    // first when its layout is not the encoded one. The record's length, or 0 when the frame
    // could not be converted or the encoder refused it.
    std::uint32_t Encode(const CQuorinImage& image, std::uint8_t* out, std::size_t capacity);
    // Decodes a record into `pixels` (`capacity` bytes); false when the stream is damaged or
    // its frame does not fit.
    bool Decode(std::span<const std::uint8_t> record, std::uint8_t* pixels, std::size_t capacity);
    // The geometry a record's stream declares; false when its header cannot be read.
    bool ReadGeometry(std::span<const std::uint8_t> record, ImageInfo& info);
    // Undoes the encoder's set-up; a device encoder first delivers every frame it holds.
    void Reset();

    // The options the encoder is set up with: colour encoding of Bayer data, colour processing
    // on the device and the Bayer code.
    void SetEncoderOptions(bool colorEncoding, bool gpuColorProcessing, std::int32_t bayerCode);
    // Attaches a colour processing (not owned) whose tables the device encoder applies; kept
    // only while colour processing on the device is chosen. Null forgets it.
    void SetColorProcessing(const YImageColorProcessing* processing);
    // Mode 1 with a GPU type (2 to 5) loads device `index` of that type (a device loaded
    // earlier is given back first); any other mode or type chooses the processor. False when
    // the load failed: the processor is chosen then. The decoder type goes to the decoder.
    bool SetDevice(std::int32_t type, std::int32_t index, std::int32_t mode,
                   std::int32_t decoderType);
    // Gives a loaded device back to the manager; the processor is chosen again.
    void ReleaseDevice();
    // The device type chosen: 1 for the processor, 2 to 5 for a loaded GPU device.
    std::int32_t DeviceType() const { return deviceType_; }
    // Sets the encoder up on the loaded device for frames of `info`, their streams going to
    // `callback`, and gives it the attached colour processing's look-up table (when colour
    // processing on the device is chosen) and colour matrix (when its matrix stage is on); no
    // table and the identity matrix without one. False, with the encoder left to the
    // processor, without a device, for lossless coding, or when the device refuses.
    bool StartOnDevice(const ImageInfo& info, CJPegEncoderCallback& callback);
    bool IsOnDevice() const { return onDevice_; }
    // Hands the frame to the device encoder with `token` as its output, converted first when
    // the device does not take its layout: 0 once it is taken, 15 when it could not be
    // converted, 185 when the device refused it.
    std::int32_t EncodeOnDevice(const CQuorinImage& image, void* token);
    // The encoder, for what it was set up with.
    const CIppJpegEncoder& Encoder() const { return encoder_; }

  private:
    // The frame itself when it is in its encoded layout, else its conversion into `work_`;
    // null when it cannot be converted.
    const CQuorinImage* ForEncoder(const CQuorinImage& image);

    CJPEGIppImageInitParam param_;
    CIppJpegEncoder encoder_;
    CIppJpegDecoder decoder_;
    CQuorinImage work_;        // the converted frame
    ImageInfo encoderInfo_{};  // the geometry the encoder is set up for; zero when it is not
    bool onDevice_ = false;    // the encoder is set up on the device
    bool colorEncoding_ = false;
    bool gpuColorProcessing_ = false;
    const YImageColorProcessing* colorProcessing_ = nullptr;  // the caller's
    std::int32_t bayerCode_ = 0;
    std::int32_t deviceType_ = 1;
    std::int32_t deviceIndex_ = -1;
    CGPUProcessStruct* device_ = nullptr;  // the manager's, while loaded
};

}  // namespace seqlib
