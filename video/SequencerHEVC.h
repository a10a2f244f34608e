// The HEVC sequencers of compression code 21, on disk and in memory: the video sequencers on
// their rows, coding through the imaging library's HEVC encoder and decoder.
#pragma once

#include "video/VideoDiskSequencer.h"
#include "video/VideoMemorySequencer.h"

class CQuorinSequenceDiskHEVC final : public VideoDiskSequencer {
  public:
    CQuorinSequenceDiskHEVC()
        : VideoDiskSequencer(VideoSequencerTraitsOf(VideoCodec::Hevc, false)) {}
};

class CQuorinSequenceRAWHEVC final : public VideoMemorySequencer {
  public:
    CQuorinSequenceRAWHEVC()
        : VideoMemorySequencer(VideoSequencerTraitsOf(VideoCodec::Hevc, true)) {}
};
