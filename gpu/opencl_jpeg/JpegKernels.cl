// The kernels of the JPEG encoders' device program: input conversion and Bayer demosaicing to
// level-shifted float planes, the forward DCT with quantisation, Huffman coding of blocks and of
// restart intervals, MCU bit totals, bit packing with byte stuffing, the final assembly of the
// entropy-coded segment, and the exclusive prefix sum that places the variable-length units.
// The program text is gpu/common/DeviceLanguage.h, gpu/common/JpegDeviceStages.h and this
// file, joined at build time; the kernels pass their work-item's coordinates to the shared
// bodies.

// ---------------------------------------------------------------------------------------------
// Colour conversion.

__kernel __attribute__((reqd_work_group_size(128, 1, 1))) void OpenCLkerneBGR_YUV(
    int width, float invkw, GLOBAL const uchar* src, GLOBAL const int* lutR,
    GLOBAL const int* lutG, GLOBAL const int* lutB, GLOBAL const float* matrix, GLOBAL float* dst,
    uint channelSize, int ImgStride) {
    ConvertPacked(ORDER_BGR, (int)get_global_id(0), width, invkw, src, lutR, lutG, lutB, dst,
                  channelSize, ImgStride);
}

__kernel __attribute__((reqd_work_group_size(128, 1, 1))) void OpenCLkerneRGB_YUV(
    int width, float invkw, GLOBAL const uchar* src, GLOBAL const int* lutR,
    GLOBAL const int* lutG, GLOBAL const int* lutB, GLOBAL const float* matrix, GLOBAL float* dst,
    uint channelSize, int ImgStride) {
    ConvertPacked(ORDER_RGB, (int)get_global_id(0), width, invkw, src, lutR, lutG, lutB, dst,
                  channelSize, ImgStride);
}

__kernel __attribute__((reqd_work_group_size(128, 1, 1))) void OpenCLkerneYUV444_YUV(
    int width, float invkw, GLOBAL const uchar* src, GLOBAL float* dst, uint channelSize,
    int ImgStride) {
    ConvertPacked(ORDER_UVY, (int)get_global_id(0), width, invkw, src, NO_LUT, NO_LUT, NO_LUT,
                  dst, channelSize, ImgStride);
}

__kernel __attribute__((reqd_work_group_size(64, 1, 1))) void OpenCLkerneYUV422_YUV422(
    int width, float invkw, GLOBAL const uchar* src, GLOBAL float* dst, uint channelSize,
    int ImgStride) {
    ConvertPair(0, (int)get_global_id(0), width, invkw, src, dst, channelSize, ImgStride);
}

__kernel __attribute__((reqd_work_group_size(64, 1, 1))) void OpenCLkerneUVY422_YUV422(
    int width, float invkw, GLOBAL const uchar* src, GLOBAL float* dst, uint channelSize,
    int ImgStride) {
    ConvertPair(1, (int)get_global_id(0), width, invkw, src, dst, channelSize, ImgStride);
}

// ---------------------------------------------------------------------------------------------
// Bayer demosaicing.

#define CFA_KERNEL(name, pattern)                                                              \
    __kernel __attribute__((reqd_work_group_size(24, 4, 1))) void name(                        \
        int width, int height, GLOBAL const uchar* src, GLOBAL const int* lutR,                 \
        GLOBAL const int* lutG, GLOBAL const int* lutB, GLOBAL const float* matrix,             \
        GLOBAL float* dst, uint channelSize, int ImgStride) {                                   \
        Demosaic(pattern, (int)get_global_id(0), (int)get_global_id(1), width, height, src,     \
                 lutR, lutG, lutB, matrix, dst, channelSize, ImgStride);                        \
    }
CFA_KERNEL(OpenCLkernelCFA_BGGR, 0)
CFA_KERNEL(OpenCLkernelCFA_RGGB, 1)
CFA_KERNEL(OpenCLkernelCFA_GBRG, 2)
CFA_KERNEL(OpenCLkernelCFA_GRBG, 3)

// ---------------------------------------------------------------------------------------------
// Forward DCT and quantisation: a group covers a 32 x 16 tile (4 x 2 blocks); the first
// work-item of each block's eight transforms the block.

void TransformTileBlock(GLOBAL const float* plane, GLOBAL const uchar* bytes, int realWidth,
                        int height, GLOBAL int* dst, GLOBAL const float* quant, int store,
                        int blocksAcross, int stride) {
    if (get_local_id(0) != 0) return;
    TransformBlock(DCT_BLOCKS_ACROSS * (int)get_group_id(0) + (int)get_local_id(1),
                   DCT_BLOCKS_DOWN * (int)get_group_id(1) + (int)get_local_id(2), plane, bytes,
                   realWidth, height, dst, quant, store, blocksAcross, stride);
}

__kernel __attribute__((reqd_work_group_size(8, 4, 2))) void OpenCLkernel2DCT(
    int width, GLOBAL const float* src, GLOBAL int* dst, GLOBAL const float* quant,
    uint channelSize, int channelIndex, int ImgStride, int mcuLineWith, int height) {
    const size_t channel = (size_t)channelIndex * channelSize;
    TransformTileBlock(src + channel, 0, width, height, dst + channel, quant, STORE_LINE,
                       ImgStride / 8, mcuLineWith);
}

__kernel __attribute__((reqd_work_group_size(8, 4, 2))) void OpenCLkernel2DCTMono(
    int width, GLOBAL const uchar* src, GLOBAL int* dst, GLOBAL const float* quant,
    uint channelSize, int channelIndex, int ImgStride, int mcuLineWith, int height) {
    TransformTileBlock(0, src, 4 * width, height, dst + (size_t)channelIndex * channelSize, quant,
                       STORE_LINE, ImgStride / 8, mcuLineWith);
}

__kernel __attribute__((reqd_work_group_size(8, 4, 2))) void OpenCLkernel2DCTIDR(
    int width, GLOBAL const float* src, GLOBAL int* dst, GLOBAL const float* quant,
    uint channelSize, int channelIndex, int widthMCU, int LineMCU, int height) {
    const size_t channel = (size_t)channelIndex * channelSize;
    TransformTileBlock(src + channel, 0, width, height, dst + channel, quant, STORE_STRIPES,
                       widthMCU, LineMCU);
}

__kernel __attribute__((reqd_work_group_size(8, 4, 2))) void OpenCLkernel2DCTMonoIDR(
    int width, GLOBAL const uchar* src, GLOBAL int* dst, GLOBAL const float* quant,
    uint channelSize, int channelIndex, int widthMCU, int LineMCU, int height) {
    TransformTileBlock(0, src, 4 * width, height, dst + (size_t)channelIndex * channelSize, quant,
                       STORE_STRIPES, widthMCU, LineMCU);
}

// ---------------------------------------------------------------------------------------------
// Huffman coding of blocks and of restart intervals.

#define HUFFMAN_TABLES(prefix)                                                                  \
    GLOBAL const int *prefix##DC_HUF_Symbol, GLOBAL const int *prefix##DC_HUF_Size,             \
        GLOBAL const int *prefix##AC_HUF_Symbol, GLOBAL const int *prefix##AC_HUF_Size
#define TABLES_OF(prefix)                                                                       \
    {prefix##DC_HUF_Symbol, prefix##DC_HUF_Size, prefix##AC_HUF_Symbol, prefix##AC_HUF_Size}

#define LINE_HUFFMAN_KERNEL(name, predictorStep)                                               \
    __kernel __attribute__((reqd_work_group_size(32, 1, 1))) void name(                        \
        int srcStride, int widthMCU, int widthRealMCU, HUFFMAN_TABLES(), GLOBAL const int* Src, \
        GLOBAL uint* Desc, GLOBAL int* sizeArr, uint channelSize, int channelIndex) {           \
        const HuffmanTables tables = TABLES_OF();                                               \
        CodeLineBlock((int)get_global_id(0), predictorStep, srcStride, widthMCU, widthRealMCU,  \
                      tables, Src, Desc, sizeArr, channelSize, channelIndex);                   \
    }
LINE_HUFFMAN_KERNEL(OpenCLJpegHuffman, 1)
LINE_HUFFMAN_KERNEL(OpenCLJpegUVHuffman, 2)

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void OpenCLHuffmanMomoIDR(
    int srcStride, int totalMCU, int widthMCU, HUFFMAN_TABLES(Luma_), GLOBAL const int* Src,
    GLOBAL uint* Desc, GLOBAL int* sizeArr, uint channelSize, int targetStride, uint capacity,
    GLOBAL int* overflow) {
    const HuffmanTables luma = TABLES_OF(Luma_);
    CodeInterval((int)get_global_id(0), LAYOUT_MONO, srcStride, totalMCU, widthMCU, luma, luma,
                 Src, Desc, sizeArr, channelSize, targetStride, capacity, overflow);
}

#define COLOUR_INTERVAL_KERNEL(name, layout)                                                   \
    __kernel __attribute__((reqd_work_group_size(32, 1, 1))) void name(                        \
        int srcStride, int totalMCU, int widthMCU, HUFFMAN_TABLES(Luma_),                      \
        HUFFMAN_TABLES(Chrom_), GLOBAL const int* Src, GLOBAL uint* Desc, GLOBAL int* sizeArr,  \
        uint channelSize, int targetStride, uint capacity, GLOBAL int* overflow) {              \
        const HuffmanTables luma = TABLES_OF(Luma_);                                            \
        const HuffmanTables chroma = TABLES_OF(Chrom_);                                         \
        CodeInterval((int)get_global_id(0), layout, srcStride, totalMCU, widthMCU, luma,        \
                     chroma, Src, Desc, sizeArr, channelSize, targetStride, capacity,           \
                     overflow);                                                                 \
    }
COLOUR_INTERVAL_KERNEL(OpenCLHuffmanSample444IDR, LAYOUT_444)
COLOUR_INTERVAL_KERNEL(OpenCLHuffmanSample422IDR, LAYOUT_422)

// ---------------------------------------------------------------------------------------------
// MCU bit totals.

__kernel void JpegMCUOffsetCalcSample444_T(GLOBAL const int* sizeY, GLOBAL const int* sizeU,
                                           GLOBAL const int* sizeV, GLOBAL int* offsetArr) {
    TotalSample444((int)get_global_id(0), sizeY, sizeU, sizeV, offsetArr);
}

__kernel void JpegMCUOffsetCalcSample422_T(GLOBAL const int* sizeY, GLOBAL const int* sizeUV,
                                           GLOBAL int* offsetArr) {
    TotalSample422((int)get_global_id(0), sizeY, sizeUV, offsetArr);
}

// ---------------------------------------------------------------------------------------------
// Packing and final assembly.

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void OpenCLPackJpegData_Mono(
    int totalMCU, GLOBAL const uint* src, uint channelSize, GLOBAL uint* dest,
    GLOBAL const int* sizeArrIn, GLOBAL const int* t, GLOBAL int* sizeArrOut, uint capacity,
    GLOBAL int* overflow) {
    const McuSource s = {LAYOUT_MONO, src, channelSize, totalMCU, sizeArrIn, 0, 0};
    PackMcu((int)get_global_id(0), &s, totalMCU, t, dest, totalMCU, sizeArrOut, capacity,
            overflow);
}

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void OpenCLPackJpegData_Sample444(
    int totalMCU, GLOBAL const uint* src, uint channelSize, GLOBAL uint* dest,
    GLOBAL const int* sizeY, GLOBAL const int* sizeU, GLOBAL const int* sizeV, GLOBAL const int* t,
    GLOBAL int* sizeArr, uint capacity, GLOBAL int* overflow) {
    const McuSource s = {LAYOUT_444, src, channelSize, totalMCU, sizeY, sizeU, sizeV};
    PackMcu((int)get_global_id(0), &s, totalMCU, t, dest, totalMCU, sizeArr, capacity, overflow);
}

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void OpenCLPackJpegData_Sample422(
    int srcTotalMCU, int destTotalMCU, GLOBAL const uint* src, uint channelSize,
    GLOBAL uint* dest, GLOBAL const int* sizeY, GLOBAL const int* sizeUV, GLOBAL const int* t,
    GLOBAL int* sizeArr, uint capacity, GLOBAL int* overflow) {
    const McuSource s = {LAYOUT_422, src, channelSize, srcTotalMCU, sizeY, sizeUV, 0};
    PackMcu((int)get_global_id(0), &s, destTotalMCU, t, dest, destTotalMCU, sizeArr, capacity,
            overflow);
}

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void OpenCLPackJpegData(
    int totalMCU, GLOBAL const uint* src, GLOBAL uint* dest, GLOBAL const int* sizeArr,
    GLOBAL const int* t, uint capacity, GLOBAL int* overflow) {
    AssembleUnit((int)get_global_id(0), totalMCU, src, dest, sizeArr, t, capacity, overflow);
}

// ---------------------------------------------------------------------------------------------
// Exclusive prefix sum.

#define SCAN_GROUP(partial_sums, bounded)                                                      \
    ScanGroup((int)get_local_id(0), (int)get_local_size(0), get_group_id(0), output_data,      \
              input_data, partial_sums, shared_data, group_index, base_index, n, bounded)

__kernel void PreScanKernel(GLOBAL int* output_data, GLOBAL const int* input_data,
                            LOCAL uint* shared_data, int group_index, int base_index, int n) {
    SCAN_GROUP(0, 0);
}

__kernel void PreScanStoreSumKernel(GLOBAL int* output_data, GLOBAL const int* input_data,
                                    GLOBAL int* partial_sums, LOCAL uint* shared_data,
                                    int group_index, int base_index, int n) {
    SCAN_GROUP(partial_sums, 0);
}

__kernel void PreScanStoreSumNonPowerOfTwoKernel(GLOBAL int* output_data,
                                                 GLOBAL const int* input_data,
                                                 GLOBAL int* partial_sums, LOCAL uint* shared_data,
                                                 int group_index, int base_index, int n) {
    SCAN_GROUP(partial_sums, 1);
}

__kernel void PreScanNonPowerOfTwoKernel(GLOBAL int* output_data, GLOBAL const int* input_data,
                                         LOCAL uint* shared_data, int group_index, int base_index,
                                         int n) {
    SCAN_GROUP(0, 1);
}

__kernel void UniformAddKernel(GLOBAL int* output_data, GLOBAL const int* input_data,
                               LOCAL int* shared_data, int group_offset, int base_index, int n) {
    UniformAdd((int)get_local_id(0), (int)get_local_size(0), get_group_id(0), output_data,
               input_data, shared_data, group_offset, base_index, n);
}
