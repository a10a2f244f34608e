// The MPEG-4 sequencers of compression code 22, on disk and in memory: the video sequencers on
// their rows. They always encode on the caller's thread and take no GPU device.
#pragma once

#include <cstdint>
#include <string_view>

#include "video/VideoDiskSequencer.h"
#include "video/VideoMemorySequencer.h"

class CQuorinSequencerDiskMPEG4 final : public VideoDiskSequencer {
  public:
    CQuorinSequencerDiskMPEG4()
        : VideoDiskSequencer(VideoSequencerTraitsOf(VideoCodec::Mpeg4, false)) {}

    using VideoDiskSequencer::Create;
    bool Create(std::wstring_view path, std::int32_t gopLength, std::int32_t bitRate,
                bool useIndexFile, bool appendIndex) {
        return Create(path, gopLength, bitRate, useIndexFile, 1, -1, appendIndex);
    }
};

class CQuorinSequencerRAMMPEG4 final : public VideoMemorySequencer {
  public:
    CQuorinSequencerRAMMPEG4()
        : VideoMemorySequencer(VideoSequencerTraitsOf(VideoCodec::Mpeg4, true)) {}

    using VideoMemorySequencer::Create;
    bool Create(std::int32_t gopLength, std::int32_t bitRate) {
        return Create(gopLength, bitRate, 1, -1);
    }
};
