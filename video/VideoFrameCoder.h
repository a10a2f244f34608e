// What the video sequencers on disk and in memory share between their stores: the checks a
// frame passes before it is written (size rule 149, format rule 58), the encoder set up at the
// first frame, the conversion to planes and the encoding, and on reading the decoder with the
// pixel buffer it writes into. The class's traits row decides where they differ, its codec
// pair which imaging-library classes code the frames.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "imaging/ImageConverter.h"
#include "seqlib/Image.h"
#include "seqlib/SequenceHeader.h"
#include "video/VideoCodecPair.h"
#include "video/VideoRecordCore.h"
#include "video/VideoSequencerTraits.h"

// The user-data kinds of a frame that arrives already encoded.
inline constexpr std::int32_t kUserDataH264 = 8;
inline constexpr std::int32_t kUserDataH264Rgb = 16;
inline constexpr std::int32_t kUserDataHevc = 21;
inline constexpr std::int32_t kUserDataMpeg4 = 22;
// The widest and tallest picture the video codecs code: larger frames are refused with 149, and
// a larger geometry read from a file sizes no buffer.
inline constexpr std::uint32_t kMaxVideoSide = 16384;

// How WriteFrame's encoding step ended.
struct EncodeOutcome {
    std::uint32_t error = 0;  // 0, 58, 162 or the encoding error (150, 177)
    bool queued = false;      // handed to the asynchronous encoder; the record comes later
    bool stored = false;      // the record was stored (not discarded by the key-frame gate)
};

class VideoFrameCoder {
  public:
    explicit VideoFrameCoder(const VideoSequencerTraits& traits);

    // The rules checked before the lock is taken: 149 for the size, 58 for the format; 0 when
    // the frame may go on. `preEncoded` tells whether the user data is the record.
    std::uint32_t CheckFrame(const CQuorinImage& image, bool storeUserData, bool& preEncoded) const;

    // Maps the GPU type as the class does (2 and 3 to 2; H.264 keeps 4 and 5, HEVC keeps 5;
    // else 1) and binds the encoder to it. A codec without GPU encoding is left alone.
    void BindEncoder(std::int32_t gpuType, std::int32_t gpuIndex, CVideoEncoderCallback* callback);
    bool Synchronous() const { return synchronous_; }

    // Create and Open start afresh: no encoder set up, no first frame.
    void ResetEncoderState();
    bool FirstFrameTaken() const { return firstFrameTaken_; }
    // The first frame fixes the sequence: header ImageInfo, decoded image info and format,
    // true image size, the pre-encoded marking. Raw frames then set the encoder up.
    // Returns 0 or the error code.
    std::uint32_t TakeFirstFrame(const CQuorinImage& image, bool preEncoded, SequenceHeader& header,
                                 VideoRecordCore& core);
    // Sets the encoder, the planes and the record buffer up for raw frames, once: at the first
    // raw frame, also when pre-encoded frames came before it. 0, or 58 when it cannot.
    std::uint32_t SetUpEncoder(const SequenceHeader& header, VideoRecordCore& core);
    // A frame to be written, once the class's own refusals passed: CheckFrame (149, 58), then
    // 47 unless the sequence is `ready` to take frames and, when it holds frames, was recorded
    // by this object (an opened one's encoder never saw them), then AdmitImage.
    std::uint32_t AdmitFrame(const CQuorinImage& image, bool storeUserData, bool ready,
                             SequenceHeader& header, VideoRecordCore& core, bool& preEncoded);
    // The first frame's setup, or for a later one the check that it matches the sequence (64).
    std::uint32_t AdmitImage(const CQuorinImage& image, bool preEncoded, SequenceHeader& header,
                             VideoRecordCore& core);
    // The admitted frame's record, stored as frame `frame` of `store`: copied from a
    // pre-encoded image's user data (47 when it holds none), or converted and encoded from its
    // pixels (47 without them). With an asynchronous encoder the frame is queued instead (63
    // when memory runs out). Otherwise the record passes the key-frame gate with the image's
    // timestamp behind its payload: a discarded pre-encoded frame gives 162, discarded encoder
    // output nothing; a failed store gives `storeError`.
    EncodeOutcome WriteRecord(const CQuorinImage& image, bool preEncoded,
                              const SequenceHeader& header, VideoRecordCore& core,
                              VideoRecordStore& store, std::uint32_t frame,
                              std::uint32_t storeError);
    // Drains and stops the encoder; call it without the sequencer lock (the asynchronous
    // encoder's callback takes it).
    void StopEncoder() { codec_->StopEncoder(); }

    // The decoded image info from an opened header (Open): the header's decoded format when
    // set, else 200 for a BGR sequence and 400 otherwise; 400 with the pre-encoded flag.
    void TakeOpenedHeader(const SequenceHeader& header);
    const ImageInfo& DecodedInfo() const { return decodedInfo_; }
    bool MonoSource() const { return monoSource_; }
    // Bytes of the pixel buffer the decoder writes into, in 64 bits; empty for a geometry no
    // buffer can be made for (the read gives 62).
    std::optional<std::uint64_t> DecodeBufferSize(const SequenceHeader& header) const;
    // Gives the image the decoded image info and a pixel buffer of the decode size. False
    // when the size is absurd or memory runs out.
    bool PrepareImage(CQuorinImage& image, const SequenceHeader& header) const;
    void InitializeDecoder(const SequenceHeader& header);
    // Decodes `record` as frame `frame` into the image's pixels and answers the error the read
    // gives: 0 when decoded, the class's decoding error (151, 178) when it failed; a decoder
    // that needs more frames gives 179 on a single-frame read of a class that tells it apart
    // and counts as decoded on the GOP-start path. A class that consults the decode-on-read
    // option skips the decoding when it is off.
    std::uint32_t DecodeFrame(std::uint32_t frame, std::span<const std::uint8_t> record,
                              CQuorinImage& image, bool decodeOnRead, bool gopStart);
    // The user-data kind an image read by `rule` gets: `current` when unchanged (the
    // sequence's for an image that has none), 21 or 22 for their codecs, else 16 when the
    // header says the frames came pre-encoded and 8 when not.
    static std::int32_t KindAfterRead(ReadKind rule, std::int32_t current,
                                      const SequenceHeader& header);
    int LastDecodedFrame() const { return codec_->LastDecodedFrame(); }
    void RestartDecoder() { codec_->RestartDecoder(); }
    void StopDecoder() { codec_->StopDecoder(); }

  private:
    // The frame's record into the core's record buffer (queued with an asynchronous encoder).
    EncodeOutcome MakeRecord(const CQuorinImage& image, bool preEncoded,
                             const SequenceHeader& header, VideoRecordCore& core);
    // Converts and encodes a raw frame into the record buffer (or queues it).
    EncodeOutcome Encode(const CQuorinImage& image, VideoRecordCore& core);

    const VideoSequencerTraits& traits_;
    std::unique_ptr<VideoCodecPair> codec_;
    CQuorinImageConverter converter_;
    ImageInfo decodedInfo_;
    bool monoSource_ = false;
    bool synchronous_;
    bool firstFrameTaken_ = false;
    bool encoderSetUp_ = false;
};

// Whether `kind` is one of `kinds`.
bool IsKindIn(std::int32_t kind, std::span<const std::int32_t> kinds);
