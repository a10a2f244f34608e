// CQuorinSequencerDiskWavelet: sequence files of 8-bit mono and mono Bayer frames coded by the
// imaging library's wavelet codec (compression code 9). The file is a compressed disk sequence
// with a 64-byte extended header of wavelet parameters at 1024, so the first record is at 1088:
//
//   0   s32  0     kept only        12  s32  100   kept only
//   4   u32  1     codec parameter  16  s32  100   kept only
//   8   s32  3     transform levels 20  u32  1     codec tiling
//   24  40 bytes of zeros
//
// Open accepts only an extended header of 64 bytes. The codec is set up on first use, for
// writing and for reading alike.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pixmorph/IppWavletCompression.h"
#include "seqlib/Codes.h"
#include "seqlib/compressed/CompressedDiskSequencer.h"

// The wavelet parameters of a sequence, as the extended header holds them.
struct WaveletExtendedHeader {
    static constexpr std::uint32_t kSize = 64;
    std::int32_t word0 = 0;
    std::uint32_t parameter = 1;
    std::int32_t levels = 3;
    std::int32_t word12 = 100;
    std::int32_t word16 = 100;
    std::uint32_t tiling = 1;

    std::array<std::uint8_t, kSize> Bytes() const;
    static WaveletExtendedHeader From(std::span<const std::uint8_t> bytes);
};

class CQuorinSequencerDiskWavelet : public seqlib::CompressedDiskSequencer {
  public:
    CQuorinSequencerDiskWavelet()
        : CompressedDiskSequencer(seqlib::CompressedKind{WaveletExtendedHeader::kSize, 0}) {}

    // A new sequence at `path` with the parameters the object holds.
    bool Create(std::wstring_view path, bool useIndexFile, bool appendIndexCopy);
    // An existing sequence; its parameters replace the object's.
    bool Open(std::wstring_view path, bool allowRebuild, bool useIndexFile, bool* readOnly,
              bool appendIndexCopy);

    std::int32_t GetCompressionType() override { return kCompressionWavelet; }
    // True exactly when a fixed frame size is set.
    bool CanRewrite() override { return records_.FixedFrameSize() > 0; }
    const WaveletExtendedHeader& ExtendedHeader() const { return extended_; }

  private:
    std::int32_t FormatError(const ImageInfo& info) const override;
    bool PrepareCodec(std::uint64_t rawSize, std::int32_t failureCode) override;
    std::int32_t CodecRefusalCode() const override { return kErrNoSequenceOrInvalidImage; }
    std::uint32_t EncodeFrame(const CQuorinImage& image) override;
    std::int32_t DecodeBlock(std::span<const std::uint8_t> block, std::uint8_t* plane,
                             std::size_t capacity) override;

    CIppWavletCompression codec_;
    WaveletExtendedHeader extended_;
    ImageInfo codecInfo_{};  // the geometry the codec is set up for; zeros when it is not
};
