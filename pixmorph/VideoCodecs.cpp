/*
 * Connects the public codec classes to the shared encoder and decoder cores and holds no state of
 * its own. Setup calls pass through StartEncoder, which turns the source format into the core's
 * mono flag. The encode and decode calls forward their buffers and capacities unchanged, then
 * reduce the core's answer to the bool or int that each class promises. A device is chosen through
 * SetHDAccelEncoder, apart from Initialize.
 */
#include "pixmorph/VideoCodecs.h"

using pixmorph::DecodeStatus;

bool pixmorph::detail::StartEncoder(pixmorph::detail::VideoEncoderCore& encoder, int width,
                                    int height, VideoEndoerSorceFormat sourceFormat, int gopLength,
                                    int bitRate) {
    // Both mono formats, 0 and 1, give the core the same setting; only 2 brings chroma planes.
    if (sourceFormat < kVideoSourceMono || sourceFormat > kVideoSourceYUV420) return false;
    return encoder.Initialize(width, height, sourceFormat != kVideoSourceYUV420, gopLength,
                              bitRate);
}

bool CH264Conversion::SetHDAccelEncoder(GPU_DEVICE_TYPE type, bool& synchronous, int deviceIndex,
                                        CVideoEncoderCallback* callback) {
    // The return value doesn't tell which mode was chosen: the caller has to read `synchronous`.
    encoder_.SelectDevice(type, deviceIndex, callback, synchronous);
    return true;
}

int CH264Conversion::EncodeImage(std::uint8_t* record, const std::uint8_t* y, const std::uint8_t* u,
                                 const std::uint8_t* v, std::size_t recordCapacity) {
    return encoder_.Encode(record, recordCapacity, y, u, v);
}

bool CHEVCEncoder::SetHDAccelEncoder(GPU_DEVICE_TYPE type, bool& synchronous, int deviceIndex,
                                     CVideoEncoderCallback* callback) {
    encoder_.SelectDevice(type, deviceIndex, callback, synchronous);
    return true;
}

bool CHEVCEncoder::Initialize(int width, int height, VideoEndoerSorceFormat sourceFormat,
                              int gopLength, int bitRate, int /*bits*/, int /*reserved*/) {
    return pixmorph::detail::StartEncoder(encoder_, width, height, sourceFormat, gopLength,
                                          bitRate);
}

bool CHEVCEncoder::UnInitialize() {
    encoder_.UnInitialize();
    return true;
}

bool CHEVCEncoder::EncodeImage(std::uint8_t* record, const std::uint8_t* y, const std::uint8_t* u,
                               const std::uint8_t* v, std::size_t recordCapacity) {
    // The core's 0 (no key frame yet) and its negative failures both become false here.
    return encoder_.Encode(record, recordCapacity, y, u, v) > 0;
}

bool CHEVCDecoder::Initialize(int width, int height, int /*realBitDepth*/, int /*reserved*/) {
    return decoder_.Initialize(width, height);
}

bool CHEVCDecoder::UnInitialize() {
    decoder_.UnInitialize();
    return true;
}

int CHEVCDecoder::DecodeImage(int frameNumber, const std::uint8_t* record, std::uint8_t* pixels,
                              std::size_t recordBytes, std::size_t pixelCapacity) {
    switch (decoder_.Decode(frameNumber, record, recordBytes, pixels, pixelCapacity)) {
        case DecodeStatus::kDecoded:
            return 1;
        // Kept apart from failure, so that the caller can go on feeding records.
        case DecodeStatus::kNeedMore:
            return -1;
        case DecodeStatus::kFailed:
            break;
    }
    return 0;
}

bool CMPEG4Conversion::EncodeImage(std::uint8_t* record, const std::uint8_t* y,
                                   const std::uint8_t* u, const std::uint8_t* v,
                                   std::size_t recordCapacity) {
    // A null record means "queue it" to an asynchronous encoder; this class has none, so null is
    // refused before the core sees the frame.
    return record != nullptr && encoder_.Encode(record, recordCapacity, y, u, v) > 0;
}
