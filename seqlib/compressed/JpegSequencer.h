// What the JPEG sequencers on disk and in memory share on top of their compressed sequencer
// base (`Base`): the coder (quality, lossless flag, processor encoder, GPU device) and the GPU
// write path (seqlib/compressed/JpegGpuQueue.h), with the three ways WriteFrame stores a frame:
// the JPEG record an image read from a JPEG sequence carries (user-data kind 1, copied as it
// is; a lossless sequence codes every frame again), a frame handed to the GPU device's queue,
// whose worker stores it later through WriteAysc, or a frame encoded on the processor.
//
// The first frame accepted, queued ones included, fixes the geometry; every later frame is
// checked against it (64). The device is set up with the first frame written after Create or
// Open when SetDevice loaded one (frames of a layout it does not take are converted for it);
// a device that refuses the set-up leaves them to the processor. Close stops the queue without
// the class lock (its worker needs the lock to store the frames it still holds), then closes
// the sequence and gives the device back. A frame written synchronously has OnFrameWritten
// called after the class lock is left.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "seqlib/Image.h"
#include "seqlib/compressed/JpegFrameCoder.h"
#include "seqlib/compressed/JpegGpuQueue.h"

namespace seqlib {

template <typename Base>
class JpegSequencer : public Base, private JpegAsyncWriter {
  public:
    // `notifiesAsyncWrites`: OnFrameWritten follows a frame that the queue's worker stored.
    template <typename... BaseArguments>
    explicit JpegSequencer(bool notifiesAsyncWrites, BaseArguments&&... arguments)
        : Base(std::forward<BaseArguments>(arguments)...),
          notifiesAsyncWrites_(notifiesAsyncWrites) {}
    ~JpegSequencer() override;

    // Mode 1 with a GPU type (2 to 5) loads device `index` of that type through the program's
    // GPU device manager; any other mode or type encodes on the processor. A load that fails
    // is logged and recorded (73) and the frames are encoded on the processor. True.
    bool SetDevice(std::int32_t type, std::int32_t index, std::int32_t mode,
                   std::int32_t decoderType);
    // Colour encoding of Bayer data, colour processing on the GPU and the encoder's Bayer
    // code. True.
    bool SetEncoderOptions(bool colorEncoding, bool gpuColorProcessing, std::int32_t bayerCode);
    // Kept (not owned) only when colour processing on the GPU is chosen: the device encoder
    // set up with the next first frame gets its look-up table and colour matrix. Close forgets
    // it. True.
    bool SetColorProcessing(YImageColorProcessing* processing) override;
    // 1 for the processor, 2 to 5 for the loaded GPU device.
    std::int32_t GetDeviceType() const { return coder_.DeviceType(); }

    std::int32_t GetCompressionType() override { return coder_.Code(); }
    // Refused with 48 while an asynchronous write error is latched.
    bool WriteFrame(CQuorinImage* image) override;
    // A latched asynchronous write error becomes the last error.
    void Flush() override;
    // Forgets the colour processing. False with 48 when a queued frame was lost since Create
    // or Open.
    bool Close() override;
    bool IsAsyncCompressionActive() override { return gpu_.IsRunning(); }

    std::int32_t Quality() const { return coder_.Quality(); }
    bool IsLossless() const { return coder_.IsLossless(); }

  protected:
    // Close without giving the device back, for the next Create or Open.
    bool CloseKeepingDevice();

    JpegFrameCoder coder_;
    JpegGpuQueue gpu_{coder_, *this};

  private:
    void WriteAysc(CQuorinImage& finished) final;
    // Under the class lock: the base's refusals, the geometry, the device set up for the first
    // frame; false with the code set.
    bool Admit(const CQuorinImage& image);
    // The record a frame carries when it is to be written as it is: kind 1 user data kept on
    // a baseline sequence. Empty when the frame is to be encoded; `valid` false (logged) when
    // the block is no record.
    std::span<const std::uint8_t> PreEncodedRecord(const CQuorinImage& image, bool& valid);

    bool notifiesAsyncWrites_;
    bool geometryFixed_ = false;  // a frame was accepted: the header's geometry holds
    bool deviceTried_ = false;    // the device was offered the frames
};

}  // namespace seqlib
