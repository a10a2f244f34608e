// The H.264 sequencer of compression code 8 on disk: the disk video sequencer on its row.
#pragma once

#include "video/VideoDiskSequencer.h"

class CQuorinSequencerDiskH264 final : public VideoDiskSequencer {
  public:
    CQuorinSequencerDiskH264()
        : VideoDiskSequencer(VideoSequencerTraitsOf(VideoCodec::H264, false)) {}
};
