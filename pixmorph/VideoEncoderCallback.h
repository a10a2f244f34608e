// What an asynchronous video encoder calls for every frame it has encoded, from its own thread,
// in the order the frames were submitted. `data` holds `length` payload bytes that stay the
// encoder's: the receiver copies them during the call and keeps no pointer to them.
#pragma once

#include <cstdint>

class CVideoEncoderCallback {
  public:
    virtual void OnEncodedFrame(std::uint8_t keyFlag, std::uint32_t keyValue,
                                std::uint16_t gopOffset, const std::uint8_t* data,
                                std::uint32_t length) = 0;

  protected:
    ~CVideoEncoderCallback() = default;
};
