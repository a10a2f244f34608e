// The device program of the JPEG encoders: input conversion and Bayer demosaicing to
// level-shifted float planes, the forward DCT with quantisation, Huffman coding of blocks and of
// restart intervals, MCU bit totals, bit packing with byte stuffing, the final assembly of the
// entropy-coded segment, and the exclusive prefix sum that places the variable-length units.
//
// Word streams between the kernels: word i of unit b lies at element i x stride + b, each word
// holding four stream bytes (first byte least significant), bits most significant first.
// The helper functions below use only the address-space macros, so other compute languages can
// share them.

#define GLOBAL __global
#define LOCAL __local
#define CONSTANT __constant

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
CONSTANT int jpeg_natural_order[MCU_BLOCK_SIZE] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// ---------------------------------------------------------------------------------------------
// Colour conversion. Samples leave the tables and the matrix clamped to 0..255: the coding
// stages rely on 8-bit samples.

float Clamp8(float value) {
    return clamp(value, 0.0f, 255.0f);
}

float LookUp(GLOBAL const int* lut, int sample) {
    return Clamp8((float)lut[clamp(sample, 0, 255)]);
}

void StoreYuv(GLOBAL float* dst, size_t channelSize, size_t at, float r, float g, float b) {
    dst[at] = Y_R * r + Y_G * g + Y_B * b - 128.0f;
    dst[channelSize + at] = U_R * r + U_G * g + U_B * b;
    dst[2 * channelSize + at] = V_R * r + V_G * g + V_B * b;
}

// The row of raster position p, from the reciprocal of the width instead of a division; the
// column goes to *x.
int RowOf(int p, int width, float invkw, int* x) {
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

void ConvertPacked(int order, int width, float invkw, GLOBAL const uchar* src,
                   GLOBAL const int* lutR, GLOBAL const int* lutG, GLOBAL const int* lutB,
                   GLOBAL float* dst, uint channelSize, int ImgStride) {
    const int p = (int)get_global_id(0);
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

__kernel __attribute__((reqd_work_group_size(128, 1, 1))) void OpenCLkerneBGR_YUV(
    int width, float invkw, GLOBAL const uchar* src, GLOBAL const int* lutR,
    GLOBAL const int* lutG, GLOBAL const int* lutB, GLOBAL const float* matrix, GLOBAL float* dst,
    uint channelSize, int ImgStride) {
    ConvertPacked(ORDER_BGR, width, invkw, src, lutR, lutG, lutB, dst, channelSize, ImgStride);
}

__kernel __attribute__((reqd_work_group_size(128, 1, 1))) void OpenCLkerneRGB_YUV(
    int width, float invkw, GLOBAL const uchar* src, GLOBAL const int* lutR,
    GLOBAL const int* lutG, GLOBAL const int* lutB, GLOBAL const float* matrix, GLOBAL float* dst,
    uint channelSize, int ImgStride) {
    ConvertPacked(ORDER_RGB, width, invkw, src, lutR, lutG, lutB, dst, channelSize, ImgStride);
}

__kernel __attribute__((reqd_work_group_size(128, 1, 1))) void OpenCLkerneYUV444_YUV(
    int width, float invkw, GLOBAL const uchar* src, GLOBAL float* dst, uint channelSize,
    int ImgStride) {
    ConvertPacked(ORDER_UVY, width, invkw, src, 0, 0, 0, dst, channelSize, ImgStride);
}

// One pixel pair: Y0 and Y1 to channel 0; U and V to the chroma plane of channel 1, which holds
// for every 16 luminance columns the 8 U samples and then the 8 V samples.
void ConvertPair(int uvyOrder, int width, float invkw, GLOBAL const uchar* src,
                 GLOBAL float* dst, uint channelSize, int ImgStride) {
    const int q = (int)get_global_id(0);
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

__kernel __attribute__((reqd_work_group_size(64, 1, 1))) void OpenCLkerneYUV422_YUV422(
    int width, float invkw, GLOBAL const uchar* src, GLOBAL float* dst, uint channelSize,
    int ImgStride) {
    ConvertPair(0, width, invkw, src, dst, channelSize, ImgStride);
}

__kernel __attribute__((reqd_work_group_size(64, 1, 1))) void OpenCLkerneUVY422_YUV422(
    int width, float invkw, GLOBAL const uchar* src, GLOBAL float* dst, uint channelSize,
    int ImgStride) {
    ConvertPair(1, width, invkw, src, dst, channelSize, ImgStride);
}

// ---------------------------------------------------------------------------------------------
// Bayer demosaicing. Rows above the picture read row 0 and rows below it the last real row;
// columns beyond either side read the nearest whole 4-pixel word of the row.

#define COLOUR_RED 0
#define COLOUR_GREEN 1
#define COLOUR_BLUE 2

// Colour of a site by pattern (BGGR, RGGB, GBRG, GRBG), row parity and column parity.
CONSTANT int kPatternColours[4][2][2] = {
    {{COLOUR_BLUE, COLOUR_GREEN}, {COLOUR_GREEN, COLOUR_RED}},
    {{COLOUR_RED, COLOUR_GREEN}, {COLOUR_GREEN, COLOUR_BLUE}},
    {{COLOUR_GREEN, COLOUR_BLUE}, {COLOUR_RED, COLOUR_GREEN}},
    {{COLOUR_GREEN, COLOUR_RED}, {COLOUR_BLUE, COLOUR_GREEN}}};

void Demosaic(int pattern, int width, int height, GLOBAL const uchar* src, GLOBAL const int* lutR,
              GLOBAL const int* lutG, GLOBAL const int* lutB, GLOBAL const float* m,
              GLOBAL float* dst, uint channelSize, int ImgStride) {
    const int x = (int)get_global_id(0);
    const int y = (int)get_global_id(1);
    if (y >= height || x >= ImgStride) return;
    // The rows y - 2 .. y + 2 and the columns x - 2 .. x + 2 the neighbourhood reads.
    size_t rows[5];
    int columns[5];
    for (int i = 0; i < 5; ++i) {
        rows[i] = (size_t)clamp(y - 2 + i, 0, height - 1) * (4 * width);
        const int column = x - 2 + i;
        columns[i] = 4 * clamp(column >> 2, 0, width - 1) + (column & 3);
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
        const int dv = abs(AT(-2, 0) - AT(2, 0));
        const int dh = abs(AT(0, -2) - AT(0, 2));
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

#define CFA_KERNEL(name, pattern)                                                              \
    __kernel __attribute__((reqd_work_group_size(24, 4, 1))) void name(                        \
        int width, int height, GLOBAL const uchar* src, GLOBAL const int* lutR,                 \
        GLOBAL const int* lutG, GLOBAL const int* lutB, GLOBAL const float* matrix,             \
        GLOBAL float* dst, uint channelSize, int ImgStride) {                                   \
        Demosaic(pattern, width, height, src, lutR, lutG, lutB, matrix, dst, channelSize,       \
                 ImgStride);                                                                    \
    }
CFA_KERNEL(OpenCLkernelCFA_BGGR, 0)
CFA_KERNEL(OpenCLkernelCFA_RGGB, 1)
CFA_KERNEL(OpenCLkernelCFA_GBRG, 2)
CFA_KERNEL(OpenCLkernelCFA_GRBG, 3)

// ---------------------------------------------------------------------------------------------
// Forward DCT and quantisation: a group covers a 32 x 16 tile (4 x 2 blocks); the first
// work-item of each block's eight transforms the block in private memory, which keeps the
// passes free of barriers and the loads and stores row by row. Samples beyond the real width
// and height repeat the last real column and row.

// The orthonormal 8-point DCT-II of x[0], x[step], ..., x[7 step], in place.
void Dct8(float* x, int step) {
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

// Loads the block (float plane, or bytes of a mono picture), transforms it and stores the
// quantised coefficients, row u holding vertical frequency u.
void TransformBlock(GLOBAL const float* plane, GLOBAL const uchar* bytes, int realWidth,
                    int height, GLOBAL int* dst, GLOBAL const float* quant, int store,
                    int blocksAcross, int stride) {
    if (get_local_id(0) != 0) return;
    const int blockColumn = 4 * (int)get_group_id(0) + (int)get_local_id(1);
    const int blockRow = 2 * (int)get_group_id(1) + (int)get_local_id(2);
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
        const size_t row = (size_t)min(8 * blockRow + r, height - 1) * realWidth;
        for (int c = 0; c < BLOCK_SIZE; ++c) {
            const size_t at = row + min(8 * blockColumn + c, realWidth - 1);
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

__kernel __attribute__((reqd_work_group_size(8, 4, 2))) void OpenCLkernel2DCT(
    int width, GLOBAL const float* src, GLOBAL int* dst, GLOBAL const float* quant,
    uint channelSize, int channelIndex, int ImgStride, int mcuLineWith, int height) {
    const size_t channel = (size_t)channelIndex * channelSize;
    TransformBlock(src + channel, 0, width, height, dst + channel, quant, STORE_LINE,
                  ImgStride / 8, mcuLineWith);
}

__kernel __attribute__((reqd_work_group_size(8, 4, 2))) void OpenCLkernel2DCTMono(
    int width, GLOBAL const uchar* src, GLOBAL int* dst, GLOBAL const float* quant,
    uint channelSize, int channelIndex, int ImgStride, int mcuLineWith, int height) {
    TransformBlock(0, src, 4 * width, height, dst + (size_t)channelIndex * channelSize,
                  quant, STORE_LINE, ImgStride / 8, mcuLineWith);
}

__kernel __attribute__((reqd_work_group_size(8, 4, 2))) void OpenCLkernel2DCTIDR(
    int width, GLOBAL const float* src, GLOBAL int* dst, GLOBAL const float* quant,
    uint channelSize, int channelIndex, int widthMCU, int LineMCU, int height) {
    const size_t channel = (size_t)channelIndex * channelSize;
    TransformBlock(src + channel, 0, width, height, dst + channel, quant, STORE_STRIPES,
                  widthMCU, LineMCU);
}

__kernel __attribute__((reqd_work_group_size(8, 4, 2))) void OpenCLkernel2DCTMonoIDR(
    int width, GLOBAL const uchar* src, GLOBAL int* dst, GLOBAL const float* quant,
    uint channelSize, int channelIndex, int widthMCU, int LineMCU, int height) {
    TransformBlock(0, src, 4 * width, height, dst + (size_t)channelIndex * channelSize,
                  quant, STORE_STRIPES, widthMCU, LineMCU);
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

BitWriter NewWriter(GLOBAL uint* out, size_t stride, uint room, int stuff) {
    BitWriter writer = {out, stride, room, 0, 0, 0, 0, 0, stuff};
    return writer;
}

void EmitWord(BitWriter* w) {
    if (w->words < w->room) w->out[w->words * w->stride] = w->word;
    ++w->words;
    w->word = 0;
    w->bytes = 0;
}

void PutRawByte(BitWriter* w, uint value) {
    w->word |= value << (8 * w->bytes);
    if (++w->bytes == 4) EmitWord(w);
}

void PutBits(BitWriter* w, uint code, int size) {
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
void FillLastByte(BitWriter* w) {
    PutBits(w, 0x7F, 7);
    w->pending = 0;
    w->pendingBits = 0;
}

// The exact bit count, then the partial last word: its complete bytes and the pending bits
// left-aligned in the next byte. False when words did not fit the room.
int CloseWriter(BitWriter* w, GLOBAL int* size) {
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

int Category(int value) {
    return 32 - (int)clz(abs(value));
}

// A symbol's code, then the category's low bits of the value (value - 1 when negative).
void PutCoded(BitWriter* w, GLOBAL const int* codes, GLOBAL const int* sizes, int symbol,
              int value, int category) {
    PutBits(w, (uint)codes[symbol & 0xFF], sizes[symbol & 0xFF]);
    if (category > 0) PutBits(w, (uint)(value < 0 ? value - 1 : value), category);
}

// One block whose coefficient (u, v) lies at block[u x rowStride + v]: DC difference against
// the predictor (updated), then the AC run-lengths and end-of-block.
void CodeBlock(BitWriter* w, GLOBAL const int* block, size_t rowStride, int* predictor,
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

#define HUFFMAN_TABLES(prefix)                                                                  \
    GLOBAL const int *prefix##DC_HUF_Symbol, GLOBAL const int *prefix##DC_HUF_Size,             \
        GLOBAL const int *prefix##AC_HUF_Symbol, GLOBAL const int *prefix##AC_HUF_Size
#define TABLES_OF(prefix)                                                                       \
    {prefix##DC_HUF_Symbol, prefix##DC_HUF_Size, prefix##AC_HUF_Symbol, prefix##AC_HUF_Size}

// Block b of a coefficient line, predicted from block b - predictorStep, unstuffed.
void CodeLineBlock(int predictorStep, int srcStride, int widthMCU, int widthRealMCU,
                   HuffmanTables tables, GLOBAL const int* Src, GLOBAL uint* Desc,
                   GLOBAL int* sizeArr, uint channelSize, int channelIndex) {
    const int b = (int)get_global_id(0);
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

// Predicted from the block before; in the 4:2:2 chroma line, where U and V blocks alternate,
// from the block two before.
#define LINE_HUFFMAN_KERNEL(name, predictorStep)                                               \
    __kernel __attribute__((reqd_work_group_size(32, 1, 1))) void name(                        \
        int srcStride, int widthMCU, int widthRealMCU, HUFFMAN_TABLES(), GLOBAL const int* Src, \
        GLOBAL uint* Desc, GLOBAL int* sizeArr, uint channelSize, int channelIndex) {           \
        const HuffmanTables tables = TABLES_OF();                                               \
        CodeLineBlock(predictorStep, srcStride, widthMCU, widthRealMCU, tables, Src, Desc,      \
                      sizeArr, channelSize, channelIndex);                                      \
    }
LINE_HUFFMAN_KERNEL(OpenCLJpegHuffman, 1)
LINE_HUFFMAN_KERNEL(OpenCLJpegUVHuffman, 2)

// ---------------------------------------------------------------------------------------------
// Huffman coding of restart intervals: each interval stuffed, with its marker (none before the
// first), its predictors at 0, and its last byte filled with 1-bits.

#define LAYOUT_MONO 0
#define LAYOUT_444 1
#define LAYOUT_422 2

void CodeStripeBlock(BitWriter* w, GLOBAL const int* Src, size_t channelSize, int channel,
                     int n, int LineMCU, int* predictor, HuffmanTables tables) {
    GLOBAL const int* block = Src + channel * channelSize + (size_t)(n & 7) * 8 * LineMCU +
                              8 * (size_t)(n >> 3);
    CodeBlock(w, block, LineMCU, predictor, tables);
}

void CodeInterval(int layout, int srcStride, int totalMCU, int widthMCU, HuffmanTables luma,
                  HuffmanTables chroma, GLOBAL const int* Src, GLOBAL uint* Desc,
                  GLOBAL int* sizeArr, uint channelSize, int targetStride, uint capacity,
                  GLOBAL int* overflow) {
    const int k = (int)get_global_id(0);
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
    const int end = min(first + MCU_INTERBVAL_SIZE, totalMCU);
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

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void OpenCLHuffmanMomoIDR(
    int srcStride, int totalMCU, int widthMCU, HUFFMAN_TABLES(Luma_), GLOBAL const int* Src,
    GLOBAL uint* Desc, GLOBAL int* sizeArr, uint channelSize, int targetStride, uint capacity,
    GLOBAL int* overflow) {
    const HuffmanTables luma = TABLES_OF(Luma_);
    CodeInterval(LAYOUT_MONO, srcStride, totalMCU, widthMCU, luma, luma, Src, Desc, sizeArr,
                 channelSize, targetStride, capacity, overflow);
}

#define COLOUR_INTERVAL_KERNEL(name, layout)                                                   \
    __kernel __attribute__((reqd_work_group_size(32, 1, 1))) void name(                        \
        int srcStride, int totalMCU, int widthMCU, HUFFMAN_TABLES(Luma_),                      \
        HUFFMAN_TABLES(Chrom_), GLOBAL const int* Src, GLOBAL uint* Desc, GLOBAL int* sizeArr,  \
        uint channelSize, int targetStride, uint capacity, GLOBAL int* overflow) {              \
        const HuffmanTables luma = TABLES_OF(Luma_);                                            \
        const HuffmanTables chroma = TABLES_OF(Chrom_);                                         \
        CodeInterval(layout, srcStride, totalMCU, widthMCU, luma, chroma, Src, Desc, sizeArr,   \
                     channelSize, targetStride, capacity, overflow);                            \
    }
COLOUR_INTERVAL_KERNEL(OpenCLHuffmanSample444IDR, LAYOUT_444)
COLOUR_INTERVAL_KERNEL(OpenCLHuffmanSample422IDR, LAYOUT_422)

// ---------------------------------------------------------------------------------------------
// MCU bit totals.

__kernel void JpegMCUOffsetCalcSample444_T(GLOBAL const int* sizeY, GLOBAL const int* sizeU,
                                           GLOBAL const int* sizeV, GLOBAL int* offsetArr) {
    const int m = (int)get_global_id(0);
    offsetArr[m] = sizeY[m] + sizeU[m] + sizeV[m];
}

__kernel void JpegMCUOffsetCalcSample422_T(GLOBAL const int* sizeY, GLOBAL const int* sizeUV,
                                           GLOBAL int* offsetArr) {
    const int m = (int)get_global_id(0);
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

int McuBlocks(const McuSource* s, int m, GLOBAL const uint** words, int* bits) {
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
uint ColumnByte(GLOBAL const uint* words, size_t stride, int index) {
    return (words[(size_t)(index >> 2) * stride] >> (8 * (index & 3))) & 0xFFu;
}

// Bits [from, to) of a block's word column into the writer.
void FeedBits(BitWriter* w, GLOBAL const uint* words, int stride, int from, int to) {
    while (from < to) {
        const int n = min(8 - (from & 7), to - from);
        const uint value = ColumnByte(words, stride, from >> 3) >> (8 - (from & 7) - n);
        PutBits(w, value, n);
        from += n;
    }
}

void PackMcu(const McuSource* s, int mcuCount, GLOBAL const int* t, GLOBAL uint* dest,
             int destStride, GLOBAL int* sizeArr, uint capacity, GLOBAL int* overflow) {
    const int m = (int)get_global_id(0);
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
            const int take = min(bits[i], append);
            FeedBits(&w, words[i], s->srcStride, 0, take);
            append -= take;
        }
    }
    if (append > 0) FillLastByte(&w);  // the end of the data
    if (!CloseWriter(&w, sizeArr + m)) *overflow = 1;
}

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void OpenCLPackJpegData_Mono(
    int totalMCU, GLOBAL const uint* src, uint channelSize, GLOBAL uint* dest,
    GLOBAL const int* sizeArrIn, GLOBAL const int* t, GLOBAL int* sizeArrOut, uint capacity,
    GLOBAL int* overflow) {
    const McuSource s = {LAYOUT_MONO, src, channelSize, totalMCU, sizeArrIn, 0, 0};
    PackMcu(&s, totalMCU, t, dest, totalMCU, sizeArrOut, capacity, overflow);
}

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void OpenCLPackJpegData_Sample444(
    int totalMCU, GLOBAL const uint* src, uint channelSize, GLOBAL uint* dest,
    GLOBAL const int* sizeY, GLOBAL const int* sizeU, GLOBAL const int* sizeV, GLOBAL const int* t,
    GLOBAL int* sizeArr, uint capacity, GLOBAL int* overflow) {
    const McuSource s = {LAYOUT_444, src, channelSize, totalMCU, sizeY, sizeU, sizeV};
    PackMcu(&s, totalMCU, t, dest, totalMCU, sizeArr, capacity, overflow);
}

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void OpenCLPackJpegData_Sample422(
    int srcTotalMCU, int destTotalMCU, GLOBAL const uint* src, uint channelSize,
    GLOBAL uint* dest, GLOBAL const int* sizeY, GLOBAL const int* sizeUV, GLOBAL const int* t,
    GLOBAL int* sizeArr, uint capacity, GLOBAL int* overflow) {
    const McuSource s = {LAYOUT_422, src, channelSize, srcTotalMCU, sizeY, sizeUV, 0};
    PackMcu(&s, destTotalMCU, t, dest, destTotalMCU, sizeArr, capacity, overflow);
}

// ---------------------------------------------------------------------------------------------
// Final assembly: the units' byte strings (sizes in bits, multiples of 8) concatenated at
// their prefix sums as contiguous words. A unit writes the words that start inside it, taking
// bytes of the following units to complete its last one; words beyond the capacity are not
// written and report an overflow.

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void OpenCLPackJpegData(
    int totalMCU, GLOBAL const uint* src, GLOBAL uint* dest, GLOBAL const int* sizeArr,
    GLOBAL const int* t, uint capacity, GLOBAL int* overflow) {
    const int u = (int)get_global_id(0);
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
        if (out < capacity) {
            dest[out] = word;
        } else {
            *overflow = 1;
        }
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
    if (out < capacity) {
        dest[out] = word;
    } else {
        *overflow = 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Exclusive prefix sum: a work-efficient scan of 2m elements per group of m work-items, element
// i at local position i + (i >> 4); the store-sum kernels also write each group's total.

void ScanGroup(GLOBAL int* output, GLOBAL const int* input, GLOBAL int* partial_sums,
               LOCAL uint* shared, int group_index, int base_index, int n, int bounded) {
    const int l = (int)get_local_id(0);
    const int m = (int)get_local_size(0);
    const size_t base = base_index != 0 ? (size_t)base_index : 2 * (size_t)m * get_group_id(0);
    const int ai = l;
    const int bi = l + m;
    const int bankA = ai + MEMORY_BANK_OFFSET(ai);
    const int bankB = bi + MEMORY_BANK_OFFSET(bi);
    const int second = !bounded || bi < n;
    shared[bankA] = (uint)input[base + ai];
    shared[bankB] = second ? (uint)input[base + bi] : 0u;
    int stride = 1;
    for (int d = m; d > 0; d >>= 1, stride <<= 1) {
        barrier(CLK_LOCAL_MEM_FENCE);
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
            partial_sums[group_index != 0 ? (size_t)group_index : get_group_id(0)] =
                (int)shared[last];
        }
        shared[last] = 0;
    }
    for (int d = 1; d <= m; d <<= 1) {
        stride >>= 1;
        barrier(CLK_LOCAL_MEM_FENCE);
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
    barrier(CLK_LOCAL_MEM_FENCE);
    output[base + ai] = (int)shared[bankA];
    if (second) output[base + bi] = (int)shared[bankB];
}

__kernel void PreScanKernel(GLOBAL int* output_data, GLOBAL const int* input_data,
                            LOCAL uint* shared_data, int group_index, int base_index, int n) {
    ScanGroup(output_data, input_data, 0, shared_data, group_index, base_index, n, 0);
}

__kernel void PreScanStoreSumKernel(GLOBAL int* output_data, GLOBAL const int* input_data,
                                    GLOBAL int* partial_sums, LOCAL uint* shared_data,
                                    int group_index, int base_index, int n) {
    ScanGroup(output_data, input_data, partial_sums, shared_data, group_index, base_index, n, 0);
}

__kernel void PreScanStoreSumNonPowerOfTwoKernel(GLOBAL int* output_data,
                                                 GLOBAL const int* input_data,
                                                 GLOBAL int* partial_sums, LOCAL uint* shared_data,
                                                 int group_index, int base_index, int n) {
    ScanGroup(output_data, input_data, partial_sums, shared_data, group_index, base_index, n, 1);
}

__kernel void PreScanNonPowerOfTwoKernel(GLOBAL int* output_data, GLOBAL const int* input_data,
                                         LOCAL uint* shared_data, int group_index, int base_index,
                                         int n) {
    ScanGroup(output_data, input_data, 0, shared_data, group_index, base_index, n, 1);
}

__kernel void UniformAddKernel(GLOBAL int* output_data, GLOBAL const int* input_data,
                               LOCAL int* shared_data, int group_offset, int base_index, int n) {
    const int l = (int)get_local_id(0);
    const int m = (int)get_local_size(0);
    const size_t g = get_group_id(0);
    if (l == 0) shared_data[0] = input_data[group_offset + g];
    barrier(CLK_LOCAL_MEM_FENCE);
    const uint add = (uint)shared_data[0];
    const size_t first = (size_t)base_index + 2 * (size_t)m * g;
    output_data[first + l] = (int)((uint)output_data[first + l] + add);
    if (l + m < n) output_data[first + l + m] = (int)((uint)output_data[first + l + m] + add);
}
