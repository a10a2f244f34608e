// The interfaces through which a sequencer reports to its client. Every base body is empty, so a
// client overrides only what it needs, and a sequencer without a client keeps a plain
// YSequencerCallbacks as its built-in receiver (notifications never need a null test).
#pragma once

#include <cstdint>

class YImage;

class YSequencerCallbacks {
  public:
    virtual ~YSequencerCallbacks() = default;

    // After every frame written by WriteFrame.
    virtual void OnFrameWritten(std::uintptr_t /*user1*/, std::uintptr_t /*user2*/) {}
    // Playback: the frame now shown (the sequencer's front image).
    virtual void OnNewFrame(YImage* /*frame*/, std::uintptr_t /*user1*/, std::uintptr_t /*user2*/) {
    }
    // Playback, right after OnNewFrame; clearing *playing stops playback. The user values are 0.
    virtual void OnAfterFrame(bool* /*playing*/, std::uintptr_t /*user1*/,
                              std::uintptr_t /*user2*/) {}
    // Playback passed the last (backward: the first) frame; it goes on unless *playing is cleared.
    virtual void OnEndOfSequence(bool* /*playing*/, std::uintptr_t /*user1*/,
                                 std::uintptr_t /*user2*/) {}
    // Playback left the loop range; it goes on at the range start unless *playing is cleared.
    virtual void OnEndOfLoopRange(bool* /*playing*/, std::uintptr_t /*user1*/,
                                  std::uintptr_t /*user2*/) {}
    // The playback thread is ending.
    virtual void OnPlaybackStopped(std::uintptr_t /*user1*/, std::uintptr_t /*user2*/) {}
};

// A second receiver interface that clients implement; nothing in the library calls it.
class YAviFileCallbacks {
  public:
    virtual ~YAviFileCallbacks() = default;
    virtual void OnAviEvent(std::uint32_t /*a*/, std::uint32_t /*b*/, std::uint32_t /*c*/,
                            std::uint32_t /*d*/) {}
    virtual void OnAviStatus(std::uint32_t /*a*/, std::uint32_t /*b*/) {}
};
