// The three exports: descriptor checks, row packing, the 24-byte frame header, and the run of
// predictor and coder. A call keeps no state; every buffer it makes is released before it
// returns, and no exception leaves it (a failed allocation is BIXOR_OUT_OF_MEMORY).
#define BIXOR_BUILDING_LIBRARY
#include "rawcodec/Bixor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "rawcodec/detail/Huffman.h"
#include "rawcodec/detail/Predictor.h"

namespace bixor {
namespace {

// Frame header: "BXR" and version byte 1, then u32 width, height, Bayer pattern, bits per pixel
// and mode word.
constexpr uint32_t kHeaderSize = 24;
constexpr uint8_t kMagic[4] = {'B', 'X', 'R', 1};
constexpr std::size_t kMagicChecked = 3;  // the version byte is not checked
// Frames must fit the coder's 32-bit sizes together with the header and the largest table (a
// Huffman code never needs more than 8 bits per byte on average).
constexpr uint64_t kMaxFrameBytes =
    uint64_t(INT32_MAX) - kHeaderSize - kBlockHeaderSize - kEntrySize * 256;

uint64_t PackedRowSize(const BixorImageInfo& info) {
    return (uint64_t(info.width) * info.bitsPerPixel + 7) / 8;
}

int32_t ValidateImageInfo(const BixorImageInfo& info) {
    const uint64_t stride = uint64_t(std::abs(int64_t(info.stride)));
    if (info.width == 0 || info.height == 0 || info.width >= 65536 || info.height >= 65536) {
        return BIXOR_BAD_GEOMETRY;
    }
    if (info.bufferSize < uint64_t(info.height) * stride) return BIXOR_BAD_GEOMETRY;
    if (uint64_t(info.bitsPerPixel) * info.width > stride * 8) return BIXOR_BAD_GEOMETRY;
    if (info.width % 2 != 0 || info.height % 2 != 0) return BIXOR_ODD_SIZE;
    if (info.bayerPattern > 3) return BIXOR_BAD_PATTERN;
    if (info.bitsPerPixel != 8) return BIXOR_BAD_DEPTH;
    if (uint64_t(info.height) * PackedRowSize(info) > kMaxFrameBytes) return BIXOR_BAD_GEOMETRY;
    return BIXOR_OK;
}

uint32_t ModeForType(uint32_t type) {
    static constexpr uint32_t kModes[] = {0x10002, 0x10102, 0x10302, 0x10402};
    return type < 4 ? kModes[type] : 0;
}

using Buffer = std::unique_ptr<uint8_t[]>;
Buffer Allocate(uint64_t bytes) {
    return Buffer(new (std::nothrow) uint8_t[bytes]);
}

// The frame as packed rows, top row first: the source itself when its stride is the row size,
// otherwise a copy into `copy`. Null when the copy cannot be had.
const uint8_t* PackRows(const uint8_t* source, const BixorImageInfo& info, Buffer& copy) {
    const uint64_t row = PackedRowSize(info);
    if (info.stride == int64_t(row)) return source;
    copy = Allocate(row * info.height);
    if (!copy) return nullptr;
    const int64_t stride = info.stride;
    const uint8_t* top = stride >= 0 ? source : source + (info.height - 1) * uint64_t(-stride);
    for (uint32_t r = 0; r < info.height; ++r) {
        std::memcpy(copy.get() + r * row, top + r * stride, row);
    }
    return copy.get();
}

int32_t Compress(const uint8_t* source, const BixorImageInfo& info, uint8_t* destination,
                 uint32_t capacity, uint32_t& outSize, uint32_t type) {
    if (const int32_t check = ValidateImageInfo(info); check != BIXOR_OK) return check;
    if (source == nullptr) return BIXOR_NO_SOURCE;
    const uint32_t mode = ModeForType(type);
    const std::unique_ptr<Predictor> predictor = CreatePredictor(mode);
    const std::unique_ptr<Compressor> coder = CreateEntropyCoder(mode);
    if (!predictor || !coder) return BIXOR_BAD_MODE;

    Buffer copy;
    const uint8_t* packed = PackRows(source, info, copy);
    const uint64_t frameBytes = PackedRowSize(info) * info.height;
    const Buffer residuals = Allocate(frameBytes);
    if (!packed || !residuals) return BIXOR_OUT_OF_MEMORY;

    const int32_t width = int32_t(PackedRowSize(info));
    RunBands({predictor.get(), &Predictor::Encode, packed, residuals.get(), width,
              int32_t(info.height)});
    const int64_t room = std::min<int64_t>(int64_t(capacity) - kHeaderSize, INT32_MAX);
    int32_t blockSize = 0;
    const bool written = coder->Compress(residuals.get(), int32_t(frameBytes),
                                         destination ? destination + kHeaderSize : nullptr,
                                         int32_t(room), &blockSize);
    outSize = kHeaderSize + uint32_t(blockSize);
    if (!written) return destination ? BIXOR_DESTINATION_TOO_SMALL : BIXOR_NO_DESTINATION;

    platform::ByteWriter header({destination, kHeaderSize});
    header.Bytes(kMagic);
    for (uint32_t field : {info.width, info.height, info.bayerPattern, info.bitsPerPixel, mode})
        header.U32(field);
    return BIXOR_OK;
}

int32_t Decompress(const uint8_t* source, uint32_t size, int32_t* consumed, uint8_t* destination,
                   uint32_t capacity, BixorImageInfo& info) {
    platform::ByteReader frame({source, size});
    const std::span<const uint8_t> magic = frame.Bytes(sizeof kMagic);
    info.width = frame.U32();
    info.height = frame.U32();
    info.bayerPattern = frame.U32();
    info.bitsPerPixel = frame.U32();
    const uint32_t mode = frame.U32();
    const uint64_t row = PackedRowSize(info);
    info.stride = int32_t(uint32_t(row));
    info.bufferSize = uint32_t(row * info.height);
    if (!frame.Ok() || ValidateImageInfo(info) != BIXOR_OK ||
        !std::equal(kMagic, kMagic + kMagicChecked, magic.begin())) {
        return BIXOR_NOT_A_FRAME;
    }
    if (destination == nullptr) return BIXOR_NO_DESTINATION;
    if (info.bufferSize > capacity) return BIXOR_DESTINATION_TOO_SMALL;

    const std::unique_ptr<Predictor> predictor = CreatePredictor(mode);
    const std::unique_ptr<Compressor> coder = CreateEntropyCoder(mode);
    if (!predictor || !coder) return BIXOR_BAD_MODE;
    // The decoder's scratch (it decodes the residuals into the destination and rebuilds them
    // there).
    const Buffer scratch = Allocate(info.bufferSize);
    if (!scratch) return BIXOR_OUT_OF_MEMORY;

    const std::span<const uint8_t> block = frame.Bytes(frame.Remaining());
    const int32_t available = int32_t(std::min<uint64_t>(block.size(), INT32_MAX));
    const FrameRebuild rebuild{predictor.get(), destination, scratch.get(), int32_t(row),
                               int32_t(info.height)};
    int32_t blockSize = 0;
    const bool decoded = coder->DecompressFrame(block.data(), available, int32_t(info.bufferSize),
                                                &blockSize, rebuild);
    if (consumed) *consumed = decoded || blockSize > 0 ? int32_t(kHeaderSize) + blockSize : -1;
    if (!decoded) return BIXOR_CORRUPT_STREAM;
    return BIXOR_OK;
}

}  // namespace
}  // namespace bixor

extern "C" {

int32_t BixorVersion(void) {
    return 1;
}

int32_t BixorCompress(const uint8_t* source, const BixorImageInfo* info, uint8_t* destination,
                      uint32_t capacity, uint32_t* outSize, uint32_t type) {
    uint32_t size = 0;
    int32_t result = BIXOR_BAD_GEOMETRY;  // no descriptor: nothing to compress
    if (info != nullptr) {
        try {
            result = bixor::Compress(source, *info, destination, capacity, size, type);
        } catch (const std::exception&) {
            result = BIXOR_OUT_OF_MEMORY;
            size = 0;
        }
    }
    if (outSize) *outSize = size;
    return result;
}

int32_t BixorDecompress(const uint8_t* source, uint32_t size, int32_t* consumed,
                        uint8_t* destination, uint32_t capacity, BixorImageInfo* info) {
    if (source == nullptr) return BIXOR_NO_SOURCE;
    if (info == nullptr) return BIXOR_NO_DESTINATION;
    if (size < bixor::kHeaderSize) return BIXOR_CORRUPT_STREAM;
    try {
        return bixor::Decompress(source, size, consumed, destination, capacity, *info);
    } catch (const std::exception&) {
        return BIXOR_OUT_OF_MEMORY;
    }
}

}  // extern "C"
