/* Bixor32: lossless and lossy predictive coding of 8-bit mono and raw Bayer frames.
 *
 * A frame stream is a 24-byte header ("BXR", version 1, width, height, Bayer pattern, bits per
 * pixel, mode word) followed by one Huffman-coded block. Calls keep no state and may run on any
 * thread at the same time; every buffer passed in stays the caller's. Usable from C and C++. */
#ifndef TARNEL_RAWCODEC_BIXOR_H
#define TARNEL_RAWCODEC_BIXOR_H

#include <stdint.h>

#if defined(BIXOR_BUILDING_LIBRARY)
#define BIXOR_API __attribute__((visibility("default")))
#else
#define BIXOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Image descriptor: input of compression, output of decompression. */
typedef struct BixorImageInfo {
    uint32_t width;        /* pixels per row: even, 2 to 65534 */
    uint32_t height;       /* rows: even, 2 to 65534 */
    int32_t stride;        /* bytes between row starts; negative: rows lie bottom-up */
    uint32_t bufferSize;   /* bytes in the caller's buffer, at least height * |stride| */
    uint32_t bayerPattern; /* 0 to 3, carried through the stream unchanged */
    uint32_t bitsPerPixel; /* must be 8 */
} BixorImageInfo;

/* Results of BixorCompress and BixorDecompress. */
enum BixorResult {
    BIXOR_OK = 0,
    BIXOR_NO_SOURCE = 1,
    BIXOR_NO_DESTINATION = 2, /* also: no descriptor given to BixorDecompress */
    BIXOR_CORRUPT_STREAM = 3,
    BIXOR_DESTINATION_TOO_SMALL = 4,
    BIXOR_NOT_A_FRAME = 5,
    BIXOR_BAD_GEOMETRY = 6,
    BIXOR_BAD_PATTERN = 7,
    BIXOR_BAD_DEPTH = 8,
    BIXOR_BAD_MODE = 9,
    BIXOR_ODD_SIZE = 10,
    BIXOR_OUT_OF_MEMORY = 12
};

/* Compression types of BixorCompress. */
enum BixorType {
    BIXOR_LOSSLESS = 0,
    BIXOR_LOSSY_LEVEL1 = 1, /* each pixel within 1 of the source */
    BIXOR_LOSSY_LEVEL3 = 2, /* within 3 */
    BIXOR_LOSSY_LEVEL4 = 3  /* within 15 */
};

/* Always 1. */
BIXOR_API int32_t BixorVersion(void);

/* Compresses one frame. With a null destination it returns BIXOR_NO_DESTINATION and sets
 * *outSize to the exact stream size; with too small a capacity BIXOR_DESTINATION_TOO_SMALL and
 * the size needed. */
BIXOR_API int32_t BixorCompress(const uint8_t* source, const BixorImageInfo* info,
                                uint8_t* destination, uint32_t capacity, uint32_t* outSize,
                                uint32_t type);

/* Decompresses one frame into packed rows (stride = width), top row first. With a null
 * destination it returns BIXOR_NO_DESTINATION after filling *info from the stream's header.
 * *consumed receives the stream's length (-1 when a corrupt block's length is unknown). */
BIXOR_API int32_t BixorDecompress(const uint8_t* source, uint32_t size, int32_t* consumed,
                                  uint8_t* destination, uint32_t capacity, BixorImageInfo* info);

#ifdef __cplusplus
}
#endif

#endif /* TARNEL_RAWCODEC_BIXOR_H */
