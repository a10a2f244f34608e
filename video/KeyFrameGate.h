// Until a sequencer has stored a frame since Create or Open, a frame that is no key frame
// (key value 0) and does not open its GOP (GOP offset not 0) cannot be decoded and is
// discarded; the first frame that passes opens the gate for good.
#pragma once

#include <cstdint>

class KeyFrameGate {
  public:
    // True when the frame may be stored.
    bool Admit(std::uint32_t keyValue, std::uint32_t gopOffset) {
        if (!keyFrameSeen_ && keyValue == 0 && gopOffset != 0) return false;
        keyFrameSeen_ = true;
        return true;
    }
    bool KeyFrameSeen() const { return keyFrameSeen_; }
    void Reset() { keyFrameSeen_ = false; }

  private:
    bool keyFrameSeen_ = false;
};
