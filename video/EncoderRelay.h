// What a video sequencer hands its asynchronous encoder as the callback: a member that passes
// each frame on to the sequencer's own OnEncodedFrame, called directly. The encoder's thread
// may deliver until the sequencer's destructor has stopped it, and by then the destructors of
// the classes derived from the sequencer have rewritten the object's dispatch table; the
// relay's own table stays as it is until the sequencer's members go, after the encoder.
#pragma once

#include <cstdint>

#include "pixmorph/VideoEncoderCallback.h"

template <class Sequencer>
class EncoderRelay final : public CVideoEncoderCallback {
  public:
    explicit EncoderRelay(Sequencer& sequencer) : sequencer_(sequencer) {}

    void OnEncodedFrame(std::uint8_t keyFlag, std::uint32_t keyValue, std::uint16_t gopOffset,
                        const std::uint8_t* data, std::uint32_t length) override {
        sequencer_.Sequencer::OnEncodedFrame(keyFlag, keyValue, gopOffset, data, length);
    }

  private:
    Sequencer& sequencer_;
};
