// The per-work-item bodies of the GPU JPEG stages, one source for the OpenCL program, the CUDA
// kernels and the host checks: input conversion and Bayer demosaicing to level-shifted float
// planes, the forward DCT with quantisation, Huffman coding of blocks and of restart intervals,
// bit packing with byte stuffing, the final assembly of the entropy-coded segment, and one group
// of the exclusive prefix sum. Each body takes its work-item's coordinates as arguments; the
// kernels of each language pass them in.
//
// Word streams between the stages: word i of unit b lies at element i x stride + b, each word
// holding four stream bytes (first byte least significant), bits most significant first.
#ifndef TARNEL_GPU_COMMON_JPEG_DEVICE_STAGES_H
#define TARNEL_GPU_COMMON_JPEG_DEVICE_STAGES_H

#if !defined(__OPENCL_VERSION__)
#include "gpu/common/DeviceLanguage.h"
namespace jpeg_device {
#endif

#define BLOCK_SIZE 8
#define MCU_BLOCK_SIZE 64
#define MCU_INTERBVAL_SIZE 8
#define JM_RST0 0xD0
#define LOG2_MEMORY_BANK_COUNT 4
#define MEMORY_BANK_OFFSET(i) ((i) >> LOG2_MEMORY_BANK_COUNT)

#define C_a 1.387039845322148f
#define C_b 1.306562964876377f
#define C_c 1.175875602419359f
#define C_d 0.785694958387102f
#define C_e 0.541196100146197f
#define C_f 0.275899379282943f
#define C_norm 0.3535533905932737f

#define Y_R 0.299f
#define Y_G 0.587f
#define Y_B 0.114f
#define U_R -0.169f
#define U_G -0.331f
#define U_B 0.499f
#define V_R 0.499f
#define V_G -0.418f
#define V_B -0.0813f

// The nearest integer, halves upward.
#define FLOAT2INT(v) ((int)((v) + 16384.5f) - 16384)

// Zig-zag position to natural index (row x 8 + column).
CONSTANT_TABLE int jpeg_natural_order[MCU_BLOCK_SIZE] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// ---------------------------------------------------------------------------------------------
// Colour conversion. Samples leave the tables and the matrix clamped to 0..255: the coding
// stages rely on 8-bit samples.

DEVICE_FN float Clamp8(float value) {
    return ClampFloat(value, 0.0f, 255.0f);
}

DEVICE_FN float LookUp(LUT_TABLE lut, int sample) {
    return Clamp8((float)LUT_READ(lut, ClampInt(sample, 0, 255)));
}

DEVICE_FN void StoreYuv(GLOBAL float* dst, size_t channelSize, size_t at, float r, float g,
                        float b) {
    dst[at] = Y_R * r + Y_G * g + Y_B * b - 128.0f;
    dst[channelSize + at] = U_R * r + U_G * g + U_B * b;
    dst[2 * channelSize + at] = V_R * r + V_G * g + V_B * b;
}

// The row of raster position p, from the reciprocal of the width instead of a division; the
// column goes to *x.
DEVICE_FN int RowOf(int p, int width, float invkw, int* x) {
    int y = (int)((float)p * invkw);
    *x = p - y * width;
    if (*x < 0) {
        --y;
        *x += width;
    } else if (*x >= width) {
        ++y;
        *x -= width;
    }
    return y;
}

// Byte order of the 3-byte pixels.
#define ORDER_BGR 0
#define ORDER_RGB 1
#define ORDER_UVY 2

// Pixel p of a picture of 3-byte pixels.
DEVICE_FN void ConvertPacked(int order, int p, int width, float invkw, GLOBAL const uchar* src,
                             LUT_TABLE lutR, LUT_TABLE lutG, LUT_TABLE lutB, GLOBAL float* dst,
                             uint channelSize, int ImgStride) {
    int x;
    const int y = RowOf(p, width, invkw, &x);
    GLOBAL const uchar* pixel = src + 3 * (size_t)p;
    const size_t at = (size_t)y * ImgStride + x;
    if (order == ORDER_UVY) {
        dst[at] = pixel[1] - 128.0f;
        dst[channelSize + at] = pixel[0] - 128.0f;
        dst[2 * (size_t)channelSize + at] = pixel[2] - 128.0f;
        return;
    }
    const int red = order == ORDER_BGR ? pixel[2] : pixel[0];
    const int blue = order == ORDER_BGR ? pixel[0] : pixel[2];
    StoreYuv(dst, channelSize, at, LookUp(lutR, red), LookUp(lutG, pixel[1]), LookUp(lutB, blue));
}

// Pixel pair q: Y0 and Y1 to channel 0; U and V to the chroma plane of channel 1, which holds
// for every 16 luminance columns the 8 U samples and then the 8 V samples.
DEVICE_FN void ConvertPair(int uvyOrder, int q, int width, float invkw, GLOBAL const uchar* src,
                           GLOBAL float* dst, uint channelSize, int ImgStride) {
    int x;
    const int y = RowOf(2 * q, width, invkw, &x);
    GLOBAL const uchar* pair = src + 4 * (size_t)q;
    const int y0 = uvyOrder ? pair[1] : pair[0];
    const int u = uvyOrder ? pair[0] : pair[1];
    const int y1 = uvyOrder ? pair[3] : pair[2];
    const int v = uvyOrder ? pair[2] : pair[3];
    const size_t row = (size_t)y * ImgStride;
    dst[row + x] = y0 - 128.0f;
    dst[row + x + 1] = y1 - 128.0f;
    const size_t chroma = channelSize + row + 16 * (x / 16) + (x % 16) / 2;
    dst[chroma] = u - 128.0f;
    dst[chroma + 8] = v - 128.0f;
}

// ---------------------------------------------------------------------------------------------
// Bayer demosaicing. Rows above the picture read row 0 and rows below it the last real row;
// columns beyond either side read the nearest whole 4-pixel word of the row.

#define COLOUR_RED 0
#define COLOUR_GREEN 1
#define COLOUR_BLUE 2

// Colour of a site by pattern (BGGR, RGGB, GBRG, GRBG), row parity and column parity.
CONSTANT_TABLE int kPatternColours[4][2][2] = {
    {{COLOUR_BLUE, COLOUR_GREEN}, {COLOUR_GREEN, COLOUR_RED}},
    {{COLOUR_RED, COLOUR_GREEN}, {COLOUR_GREEN, COLOUR_BLUE}},
    {{COLOUR_GREEN, COLOUR_BLUE}, {COLOUR_RED, COLOUR_GREEN}},
    {{COLOUR_GREEN, COLOUR_RED}, {COLOUR_BLUE, COLOUR_GREEN}}};

// Pixel (x, y) of a picture of `width` 4-pixel words across and `height` rows.
DEVICE_FN void Demosaic(int pattern, int x, int y, int width, int height, GLOBAL const uchar* src,
                        LUT_TABLE lutR, LUT_TABLE lutG, LUT_TABLE lutB, GLOBAL const float* m,
                        GLOBAL float* dst, uint channelSize, int ImgStride) {
    if (y >= height || x >= ImgStride) return;
    // The rows y - 2 .. y + 2 and the columns x - 2 .. x + 2 the neighbourhood reads.
    size_t rows[5];
    int columns[5];
    for (int i = 0; i < 5; ++i) {
        rows[i] = (size_t)ClampInt(y - 2 + i, 0, height - 1) * (4 * width);
        const int column = x - 2 + i;
        columns[i] = 4 * ClampInt(column >> 2, 0, width - 1) + (column & 3);
    }
#define AT(dy, dx) ((int)src[rows[2 + (dy)] + columns[2 + (dx)]])
    const int own = kPatternColours[pattern][y & 1][x & 1];
    const int up = AT(-1, 0), down = AT(1, 0), left = AT(0, -1), right = AT(0, 1);
    int rgb[3];
    rgb[own] = AT(0, 0);
    if (own == COLOUR_GREEN) {
        rgb[kPatternColours[pattern][y & 1][(x + 1) & 1]] = (left + right) >> 1;
        rgb[kPatternColours[pattern][(y + 1) & 1][x & 1]] = (up + down) >> 1;
    } else {
        rgb[own == COLOUR_RED ? COLOUR_BLUE : COLOUR_RED] =
            (AT(-1, -1) + AT(-1, 1) + AT(1, -1) + AT(1, 1)) >> 2;
        const int dv = AbsInt(AT(-2, 0) - AT(2, 0));
        const int dh = AbsInt(AT(0, -2) - AT(0, 2));
        rgb[COLOUR_GREEN] = dv > dh   ? (up + down) >> 1
                            : dv < dh ? (left + right) >> 1
                                      : (up + down + left + right) >> 2;
    }
#undef AT
    const float r = LookUp(lutR, rgb[COLOUR_RED]);
    const float g = LookUp(lutG, rgb[COLOUR_GREEN]);
    const float b = LookUp(lutB, rgb[COLOUR_BLUE]);
    StoreYuv(dst, channelSize, (size_t)y * ImgStride + x,
             Clamp8(m[0] * r + m[1] * g + m[2] * b + m[3]),
             Clamp8(m[4] * r + m[5] * g + m[6] * b + m[7]),
             Clamp8(m[8] * r + m[9] * g + m[10] * b + m[11]));
}

// ---------------------------------------------------------------------------------------------
// Forward DCT and quantisation: one work-item per block transforms it in private memory, which
// keeps the passes free of barriers and the loads and stores row by row. Samples beyond the
// real width and height repeat the last real column and row.

// The orthonormal 8-point DCT-II of x[0], x[step], ..., x[7 step], in place.
DEVICE_FN void Dct8(float* x, int step) {
    const float x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
    const float x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
    const float s07 = x0 + x7, s16 = x1 + x6, s25 = x2 + x5, s34 = x3 + x4;
    const float d07 = x0 - x7, d61 = x6 - x1, d25 = x2 - x5, d43 = x4 - x3;
    const float p = s07 + s34, q = s07 - s34, r = s16 + s25, t = s16 - s25;
    x[0] = C_norm * (p + r);
    x[2 * step] = C_norm * (C_b * q + C_e * t);
    x[4 * step] = C_norm * (p - r);
    x[6 * step] = C_norm * (C_e * q - C_b * t);
    x[step] = C_norm * (C_a * d07 - C_c * d61 + C_d * d25 - C_f * d43);
    x[3 * step] = C_norm * (C_c * d07 + C_f * d61 - C_a * d25 + C_d * d43);
    x[5 * step] = C_norm * (C_d * d07 + C_a * d61 + C_f * d25 - C_c * d43);
    x[7 * step] = C_norm * (C_f * d07 + C_d * d61 + C_c * d25 + C_a * d43);
}

// Where a transformed block goes: the coefficient line (block n at columns 8n..8n+7 of 8 rows)
// or, with restart markers, stripe n mod 8 at columns 8 (n div 8).
#define STORE_LINE 0
#define STORE_STRIPES 1

// The DCT tile of a group: 4 x 2 blocks from block (4 group x, 2 group y).
#define DCT_BLOCKS_ACROSS 4
#define DCT_BLOCKS_DOWN 2

// Loads block (blockColumn, blockRow) (float plane, or bytes of a mono picture), transforms it
// and stores the quantised coefficients, row u holding vertical frequency u.
DEVICE_FN void TransformBlock(int blockColumn, int blockRow, GLOBAL const float* plane,
                              GLOBAL const uchar* bytes, int realWidth, int height, GLOBAL int* dst,
                              GLOBAL const float* quant, int store, int blocksAcross, int stride) {
    if (blockColumn >= blocksAcross) return;
    GLOBAL int* out;
    if (store == STORE_LINE) {
        const size_t first = (size_t)blockRow * (8 * blocksAcross) + 8 * blockColumn;
        if (first >= (size_t)stride) return;
        out = dst + first;
    } else {
        const size_t n = (size_t)blockRow * blocksAcross + blockColumn;
        out = dst + (n & 7) * 8 * (size_t)stride + 8 * (n >> 3);
    }
    float block[MCU_BLOCK_SIZE];
    for (int r = 0; r < BLOCK_SIZE; ++r) {
        const size_t row = (size_t)MinInt(8 * blockRow + r, height - 1) * realWidth;
        for (int c = 0; c < BLOCK_SIZE; ++c) {
            const size_t at = row + MinInt(8 * blockColumn + c, realWidth - 1);
            block[8 * r + c] = plane != 0 ? plane[at] : bytes[at] - 128.0f;
        }
    }
    for (int r = 0; r < BLOCK_SIZE; ++r)
        Dct8(block + 8 * r, 1);
    for (int c = 0; c < BLOCK_SIZE; ++c)
        Dct8(block + c, 8);
    for (int k = 0; k < MCU_BLOCK_SIZE; ++k)
        out[(size_t)(k >> 3) * stride + (k & 7)] = FLOAT2INT(block[k] * quant[k]);
}

// ---------------------------------------------------------------------------------------------
// Bit writing into a word column. Words beyond the column's room are not written; the writer
// then reports an overflow.

typedef struct {
    GLOBAL uint* out;
    size_t stride;
    uint room;
    uint words;
    uint word;
    int bytes;  // complete bytes in `word`
    uint pending;
    int pendingBits;  // fewer than 8 between appends
    int stuff;        // a 00 byte after every FF byte
} BitWriter;

DEVICE_FN BitWriter NewWriter(GLOBAL uint* out, size_t stride, uint room, int stuff) {
    BitWriter writer = {out, stride, room, 0, 0, 0, 0, 0, stuff};
    return writer;
}

DEVICE_FN void EmitWord(BitWriter* w) {
    if (w->words < w->room) w->out[w->words * w->stride] = w->word;
    ++w->words;
    w->word = 0;
    w->bytes = 0;
}

DEVICE_FN void PutRawByte(BitWriter* w, uint value) {
    w->word |= value << (8 * w->bytes);
    if (++w->bytes == 4) EmitWord(w);
}

DEVICE_FN void PutBits(BitWriter* w, uint code, int size) {
    w->pending = (w->pending << size) | (code & ((1u << size) - 1u));
    w->pendingBits += size;
    while (w->pendingBits >= 8) {
        w->pendingBits -= 8;
        const uint value = (w->pending >> w->pendingBits) & 0xFFu;
        PutRawByte(w, value);
        if (w->stuff && value == 0xFFu) PutRawByte(w, 0);
    }
    w->pending &= (1u << w->pendingBits) - 1u;
}

// Seven 1-bits complete the last partial byte; the bits past that byte are dropped.
DEVICE_FN void FillLastByte(BitWriter* w) {
    PutBits(w, 0x7F, 7);
    w->pending = 0;
    w->pendingBits = 0;
}

// The exact bit count, then the partial last word: its complete bytes and the pending bits
// left-aligned in the next byte. False when words did not fit the room.
DEVICE_FN int CloseWriter(BitWriter* w, GLOBAL int* size) {
    *size = (int)(32 * w->words + 8 * w->bytes + w->pendingBits);
    if (w->pendingBits > 0) w->word |= (w->pending << (8 - w->pendingBits)) << (8 * w->bytes);
    if (w->bytes > 0 || w->pendingBits > 0) EmitWord(w);
    return w->words <= w->room;
}

// ---------------------------------------------------------------------------------------------
// Huffman coding of blocks.

typedef struct {
    GLOBAL const int* dcCodes;
    GLOBAL const int* dcSizes;
    GLOBAL const int* acCodes;
    GLOBAL const int* acSizes;
} HuffmanTables;

DEVICE_FN int Category(int value) {
    return 32 - LeadingZeros((uint)AbsInt(value));
}

// A symbol's code, then the category's low bits of the value (value - 1 when negative).
DEVICE_FN void PutCoded(BitWriter* w, GLOBAL const int* codes, GLOBAL const int* sizes, int symbol,
                        int value, int category) {
    PutBits(w, (uint)codes[symbol & 0xFF], sizes[symbol & 0xFF]);
    if (category > 0) PutBits(w, (uint)(value < 0 ? value - 1 : value), category);
}

// One block whose coefficient (u, v) lies at block[u x rowStride + v]: DC difference against
// the predictor (updated), then the AC run-lengths and end-of-block.
DEVICE_FN void CodeBlock(BitWriter* w, GLOBAL const int* block, size_t rowStride, int* predictor,
                         HuffmanTables t) {
    const int dc = block[0];
    const int difference = dc - *predictor;
    *predictor = dc;
    const int dcCategory = Category(difference);
    PutCoded(w, t.dcCodes, t.dcSizes, dcCategory, difference, dcCategory);
    int run = 0;
    for (int k = 1; k < MCU_BLOCK_SIZE; ++k) {
        const int natural = jpeg_natural_order[k];
        const int value = block[(natural >> 3) * rowStride + (natural & 7)];
        if (value == 0) {
            ++run;
            continue;
        }
        for (; run > 15; run -= 16)
            PutCoded(w, t.acCodes, t.acSizes, 0xF0, 0, 0);
        const int category = Category(value);
        PutCoded(w, t.acCodes, t.acSizes, (run << 4) + category, value, category);
        run = 0;
    }
    if (run > 0) PutCoded(w, t.acCodes, t.acSizes, 0x00, 0, 0);
}

// Block b of a coefficient line, predicted from block b - predictorStep (2 in the 4:2:2 chroma
// line, where U and V blocks alternate), unstuffed.
DEVICE_FN void CodeLineBlock(int b, int predictorStep, int srcStride, int widthMCU,
                             int widthRealMCU, HuffmanTables tables, GLOBAL const int* Src,
                             GLOBAL uint* Desc, GLOBAL int* sizeArr, uint channelSize,
                             int channelIndex) {
    if (b >= widthRealMCU) {
        sizeArr[b] = 0;
        return;
    }
    const size_t channel = (size_t)channelIndex * channelSize;
    GLOBAL const int* line = Src + channel;
    int predictor = b >= predictorStep ? line[8 * (b - predictorStep)] : 0;
    BitWriter w = NewWriter(Desc + channel + b, widthMCU, MCU_BLOCK_SIZE, 0);
    CodeBlock(&w, line + 8 * (size_t)b, srcStride, &predictor, tables);
    CloseWriter(&w, sizeArr + b);
}

// ---------------------------------------------------------------------------------------------
// Huffman coding of restart intervals: each interval stuffed, with its marker (none before the
// first), its predictors at 0, and its last byte filled with 1-bits.

#define LAYOUT_MONO 0
#define LAYOUT_444 1
#define LAYOUT_422 2

DEVICE_FN void CodeStripeBlock(BitWriter* w, GLOBAL const int* Src, size_t channelSize, int channel,
                               int n, int LineMCU, int* predictor, HuffmanTables tables) {
    GLOBAL const int* block =
        Src + channel * channelSize + (size_t)(n & 7) * 8 * LineMCU + 8 * (size_t)(n >> 3);
    CodeBlock(w, block, LineMCU, predictor, tables);
}

// Interval k; an interval whose words would pass the capacity sets *overflow.
DEVICE_FN void CodeInterval(int k, int layout, int srcStride, int totalMCU, int widthMCU,
                            HuffmanTables luma, HuffmanTables chroma, GLOBAL const int* Src,
                            GLOBAL uint* Desc, GLOBAL int* sizeArr, uint channelSize,
                            int targetStride, uint capacity, GLOBAL int* overflow) {
    if (k >= widthMCU) {
        sizeArr[k] = 0;
        return;
    }
    BitWriter w = NewWriter(Desc + k, targetStride, capacity / (uint)targetStride, 1);
    if (k > 0) {
        PutRawByte(&w, 0xFF);
        PutRawByte(&w, JM_RST0 + ((k - 1) & 7));
    }
    int predictors[3] = {0, 0, 0};
    const int first = MCU_INTERBVAL_SIZE * k;
    const int end = MinInt(first + MCU_INTERBVAL_SIZE, totalMCU);
    for (int n = first; n < end; n += layout == LAYOUT_422 ? 2 : 1) {
        if (layout == LAYOUT_422) {
            CodeStripeBlock(&w, Src, channelSize, 0, n, srcStride, predictors, luma);
            CodeStripeBlock(&w, Src, channelSize, 0, n + 1, srcStride, predictors, luma);
            CodeStripeBlock(&w, Src, channelSize, 1, n, srcStride, predictors + 1, chroma);
            CodeStripeBlock(&w, Src, channelSize, 1, n + 1, srcStride, predictors + 2, chroma);
            continue;
        }
        CodeStripeBlock(&w, Src, channelSize, 0, n, srcStride, predictors, luma);
        if (layout == LAYOUT_444) {
            CodeStripeBlock(&w, Src, channelSize, 1, n, srcStride, predictors + 1, chroma);
            CodeStripeBlock(&w, Src, channelSize, 2, n, srcStride, predictors + 2, chroma);
        }
    }
    FillLastByte(&w);
    if (!CloseWriter(&w, sizeArr + k)) *overflow = 1;
}

// ---------------------------------------------------------------------------------------------
// MCU bit totals.

DEVICE_FN void TotalSample444(int m, GLOBAL const int* sizeY, GLOBAL const int* sizeU,
                              GLOBAL const int* sizeV, GLOBAL int* offsetArr) {
    offsetArr[m] = sizeY[m] + sizeU[m] + sizeV[m];
}

DEVICE_FN void TotalSample422(int m, GLOBAL const int* sizeY, GLOBAL const int* sizeUV,
                              GLOBAL int* offsetArr) {
    offsetArr[m] = sizeY[2 * m] + sizeUV[2 * m] + sizeUV[2 * m + 1] + sizeY[2 * m + 1];
}

// ---------------------------------------------------------------------------------------------
// Packing. The unstuffed data is the concatenation of the MCUs; cut into 32-bit words, each
// word belongs to the MCU in which it starts, and that MCU's work-item writes it stuffed.

// The coded blocks of MCU m: their word columns (stride srcStride) and bit counts.
typedef struct {
    int layout;
    GLOBAL const uint* src;
    size_t channelSize;
    int srcStride;
    GLOBAL const int* size0;  // channel 0 (mono, Y)
    GLOBAL const int* size1;  // channel 1 (U, or the 4:2:2 chroma line)
    GLOBAL const int* size2;  // channel 2 (V)
} McuSource;

DEVICE_FN int McuBlocks(const McuSource* s, int m, GLOBAL const uint** words, int* bits) {
    if (s->layout == LAYOUT_MONO) {
        words[0] = s->src + m;
        bits[0] = s->size0[m];
        return 1;
    }
    if (s->layout == LAYOUT_444) {
        words[0] = s->src + m;
        words[1] = s->src + s->channelSize + m;
        words[2] = s->src + 2 * s->channelSize + m;
        bits[0] = s->size0[m];
        bits[1] = s->size1[m];
        bits[2] = s->size2[m];
        return 3;
    }
    words[0] = s->src + 2 * m;
    words[1] = s->src + 2 * m + 1;
    words[2] = s->src + s->channelSize + 2 * m;
    words[3] = s->src + s->channelSize + 2 * m + 1;
    bits[0] = s->size0[2 * m];
    bits[1] = s->size0[2 * m + 1];
    bits[2] = s->size1[2 * m];
    bits[3] = s->size1[2 * m + 1];
    return 4;
}

// Stream byte `index` of a word column.
DEVICE_FN uint ColumnByte(GLOBAL const uint* words, size_t stride, int index) {
    return (words[(size_t)(index >> 2) * stride] >> (8 * (index & 3))) & 0xFFu;
}

// Bits [from, to) of a block's word column into the writer.
DEVICE_FN void FeedBits(BitWriter* w, GLOBAL const uint* words, int stride, int from, int to) {
    while (from < to) {
        const int n = MinInt(8 - (from & 7), to - from);
        const uint value = ColumnByte(words, stride, from >> 3) >> (8 - (from & 7) - n);
        PutBits(w, value, n);
        from += n;
    }
}

// MCU m of mcuCount, placed by the exclusive prefix sum t of the MCU totals.
DEVICE_FN void PackMcu(int m, const McuSource* s, int mcuCount, GLOBAL const int* t,
                       GLOBAL uint* dest, int destStride, GLOBAL int* sizeArr, uint capacity,
                       GLOBAL int* overflow) {
    if (m >= mcuCount) {
        sizeArr[m] = 0;
        return;
    }
    GLOBAL const uint* words[4];
    int bits[4];
    const int count = McuBlocks(s, m, words, bits);
    int total = 0;
    for (int i = 0; i < count; ++i)
        total += bits[i];
    const int lead = (32 - (t[m] & 31)) & 31;
    if (total <= lead) {
        sizeArr[m] = 0;
        return;
    }
    BitWriter w = NewWriter(dest + m, destStride, capacity / (uint)destStride, 1);
    int skip = lead;
    for (int i = 0; i < count; ++i) {
        if (bits[i] <= skip) {
            skip -= bits[i];
            continue;
        }
        FeedBits(&w, words[i], s->srcStride, skip, bits[i]);
        skip = 0;
    }
    // The first bits of the following MCUs complete the last word.
    int append = (32 - ((total - lead) & 31)) & 31;
    for (int next = m + 1; append > 0 && next < mcuCount; ++next) {
        const int nextCount = McuBlocks(s, next, words, bits);
        for (int i = 0; i < nextCount && append > 0; ++i) {
            const int take = MinInt(bits[i], append);
            FeedBits(&w, words[i], s->srcStride, 0, take);
            append -= take;
        }
    }
    if (append > 0) FillLastByte(&w);  // the end of the data
    if (!CloseWriter(&w, sizeArr + m)) *overflow = 1;
}

// ---------------------------------------------------------------------------------------------
// Final assembly: the units' byte strings (sizes in bits, multiples of 8) concatenated at
// their prefix sums as contiguous words. Unit u writes the words that start inside it, taking
// bytes of the following units to complete its last one; words beyond the capacity are not
// written and report an overflow.

DEVICE_FN void PutAssembled(GLOBAL uint* dest, uint out, uint word, uint capacity,
                            GLOBAL int* overflow) {
    if (out < capacity) {
        dest[out] = word;
    } else {
        *overflow = 1;
    }
}

DEVICE_FN void AssembleUnit(int u, int totalMCU, GLOBAL const uint* src, GLOBAL uint* dest,
                            GLOBAL const int* sizeArr, GLOBAL const int* t, uint capacity,
                            GLOBAL int* overflow) {
    if (u >= totalMCU) return;
    const int bytes = sizeArr[u] >> 3;
    const int lead = ((32 - (t[u] & 31)) & 31) >> 3;
    if (bytes <= lead) return;
    uint out = (uint)((t[u] + 31) >> 5);
    GLOBAL const uint* column = src + u;
    int position = lead;
    const int shift = position & 3;
    // Whole words of this unit, shifted across by its byte position.
    for (; position + 4 <= bytes; position += 4, ++out) {
        const size_t at = (size_t)(position >> 2) * totalMCU;
        const uint low = column[at];
        const uint word =
            shift == 0 ? low : (low >> (8 * shift)) | (column[at + totalMCU] << (32 - 8 * shift));
        PutAssembled(dest, out, word, capacity, overflow);
    }
    if (position == bytes) return;
    // The last word: this unit's remaining bytes, then those of the following units.
    uint word = 0;
    int unit = u;
    int unitBytes = bytes;
    for (int j = 0; j < 4; ++j) {
        while (unit < totalMCU && position >= unitBytes) {
            ++unit;
            position = 0;
            unitBytes = unit < totalMCU ? sizeArr[unit] >> 3 : 0;
        }
        if (unit >= totalMCU) break;
        word |= ColumnByte(src + unit, totalMCU, position++) << (8 * j);
    }
    PutAssembled(dest, out, word, capacity, overflow);
}

// ---------------------------------------------------------------------------------------------
// Exclusive prefix sum: a work-efficient scan of 2m elements by group `group` of m work-items
// (local index l), element i at group position i + (i >> 4); with partial_sums the group's
// total goes there too. `bounded` groups hold n elements, the rest read as 0.

#if defined(GROUP_BARRIER)

DEVICE_FN void ScanGroup(int l, int m, size_t group, GLOBAL int* output, GLOBAL const int* input,
                         GLOBAL int* partial_sums, LOCAL uint* shared, int group_index,
                         int base_index, int n, int bounded) {
    const size_t base = base_index != 0 ? (size_t)base_index : 2 * (size_t)m * group;
    const int ai = l;
    const int bi = l + m;
    const int bankA = ai + MEMORY_BANK_OFFSET(ai);
    const int bankB = bi + MEMORY_BANK_OFFSET(bi);
    const int second = !bounded || bi < n;
    shared[bankA] = (uint)input[base + ai];
    shared[bankB] = second ? (uint)input[base + bi] : 0u;
    int stride = 1;
    for (int d = m; d > 0; d >>= 1, stride <<= 1) {
        GROUP_BARRIER();
        if (l < d) {
            int a = 2 * stride * l + stride - 1;
            int b = a + stride;
            a += MEMORY_BANK_OFFSET(a);
            b += MEMORY_BANK_OFFSET(b);
            shared[b] += shared[a];
        }
    }
    if (l == 0) {
        const int last = 2 * m - 1 + MEMORY_BANK_OFFSET(2 * m - 1);
        if (partial_sums != 0) {
            partial_sums[group_index != 0 ? (size_t)group_index : group] = (int)shared[last];
        }
        shared[last] = 0;
    }
    for (int d = 1; d <= m; d <<= 1) {
        stride >>= 1;
        GROUP_BARRIER();
        if (l < d) {
            int a = 2 * stride * l + stride - 1;
            int b = a + stride;
            a += MEMORY_BANK_OFFSET(a);
            b += MEMORY_BANK_OFFSET(b);
            const uint held = shared[a];
            shared[a] = shared[b];
            shared[b] += held;
        }
    }
    GROUP_BARRIER();
    output[base + ai] = (int)shared[bankA];
    if (second) output[base + bi] = (int)shared[bankB];
}

// The scanned partial sum of group `group` added to its 2m elements (n in a bounded group).
DEVICE_FN void UniformAdd(int l, int m, size_t group, GLOBAL int* output_data,
                          GLOBAL const int* input_data, LOCAL int* shared_data, int group_offset,
                          int base_index, int n) {
    if (l == 0) shared_data[0] = input_data[group_offset + group];
    GROUP_BARRIER();
    const uint add = (uint)shared_data[0];
    const size_t first = (size_t)base_index + 2 * (size_t)m * group;
    output_data[first + l] = (int)((uint)output_data[first + l] + add);
    if (l + m < n) output_data[first + l + m] = (int)((uint)output_data[first + l + m] + add);
}

#endif

#if !defined(__OPENCL_VERSION__)
}  // namespace jpeg_device
#endif

#endif
