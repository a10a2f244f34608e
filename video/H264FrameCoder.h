// What the H.264 sequencers on disk and in memory share between their stores: the checks a
// frame passes before it is written (size rule 149, format rule 58), the encoder set up at the
// first frame, the conversion to planes and the encoding, and on reading the decoder with the
// pixel buffer it writes into. The class's traits row decides where the two differ.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "imaging/ImageConverter.h"
#include "pixmorph/VideoCodecs.h"
#include "seqlib/Image.h"
#include "seqlib/SequenceHeader.h"
#include "video/VideoRecordCore.h"
#include "video/VideoSequencerTraits.h"

// The user-data kinds of a frame that arrives already encoded.
inline constexpr std::int32_t kUserDataH264 = 8;
inline constexpr std::int32_t kUserDataH264Rgb = 16;

// How WriteFrame's encoding step ended.
struct EncodeOutcome {
    std::uint32_t error = 0;  // 0, 58, 150 or 162
    bool queued = false;      // handed to the asynchronous encoder; the record comes later
};

// How a frame's write went up to storing its record.
struct PreparedRecord {
    std::uint32_t error = 0;  // the refusal's code, 0 otherwise
    bool queued = false;      // handed to the asynchronous encoder: the record comes later
    bool discarded = false;   // encoder output the key-frame gate let go (no error)
    std::optional<SealedRecord> sealed;  // else the record to store (empty without a record)
};

class H264FrameCoder {
  public:
    explicit H264FrameCoder(const VideoSequencerTraits& traits) : traits_(traits) {}

    // The rules checked before the lock is taken: 149 for the size, 58 for the format; 0 when
    // the frame may go on. `preEncoded` tells whether the user data is the record.
    std::uint32_t CheckFrame(const CQuorinImage& image, bool storeUserData, bool& preEncoded) const;

    // Maps the GPU type (2 and 3 to 2, 4 and 5 kept, else 1) and binds the encoder to it.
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
    // The frame's record into the core's record buffer: copied from a pre-encoded image's user
    // data (47 when it holds none), or converted and encoded from its pixels (47 without them;
    // queued with an asynchronous encoder).
    EncodeOutcome MakeRecord(const CQuorinImage& image, bool preEncoded,
                             const SequenceHeader& header, VideoRecordCore& core);
    // MakeRecord, then for a frame not queued the record sealed with the image's timestamp
    // through the core's size log and key-frame gate; a queued frame's timestamp and metadata
    // join the core's queue (63 when memory runs out), a pre-encoded frame the gate discards
    // gives 162.
    PreparedRecord PrepareRecord(const CQuorinImage& image, bool preEncoded,
                                 const SequenceHeader& header, VideoRecordCore& core);
    // Drains and stops the encoder; call it without the sequencer lock (the asynchronous
    // encoder's callback takes it).
    void StopEncoder() { encoder_.UnInitialize(true); }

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
    bool Decode(std::uint32_t frame, std::span<const std::uint8_t> record, CQuorinImage& image);
    int LastDecodedFrame() const { return decoder_.GetLastDecodeFrameIndex(); }
    void RestartDecoder() { decoder_.ReleaseDecodeResource(); }
    void StopDecoder() { decoder_.UnInitialize(false); }

  private:
    // Converts and encodes a raw frame into the record buffer (or queues it).
    EncodeOutcome Encode(const CQuorinImage& image, VideoRecordCore& core);

    const VideoSequencerTraits& traits_;
    CH264Conversion encoder_;
    CH264Conversion decoder_;
    CQuorinImageConverter converter_;
    ImageInfo decodedInfo_;
    bool monoSource_ = false;
    bool synchronous_ = true;
    bool firstFrameTaken_ = false;
    bool encoderSetUp_ = false;
};

// Whether `kind` is one of `kinds`.
bool IsKindIn(std::int32_t kind, std::span<const std::int32_t> kinds);
