// The H.264 sequencer of compression code 8 in memory: the memory video sequencer on its row.
#pragma once

#include "video/VideoMemorySequencer.h"

class CQuorinSequencerRAMH264 final : public VideoMemorySequencer {
  public:
    CQuorinSequencerRAMH264()
        : VideoMemorySequencer(VideoSequencerTraitsOf(VideoCodec::H264, true)) {}
};
