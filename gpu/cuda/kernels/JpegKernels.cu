// The JPEG stages on a CUDA device: the kernels of every input kind, whose bodies are the ones
// the OpenCL program runs (gpu/common/JpegDeviceStages.h), the device constants they read, the
// chain of launches of each input kind, and CalculateOutbufferOffset, which closes a frame in
// the batch's size table. Frames of one batch follow each other in its output buffer: each
// frame's last stage reads its start from the size table on the device.
#include <cuda_runtime.h>

#include <array>
#include <vector>

#include "gpu/common/JpegDeviceStages.h"
#include "gpu/common/JpegFrameGeometry.h"
#include "gpu/common/JpegTables.h"
#include "gpu/cuda/BufferPool.h"
#include "gpu/cuda/kernels/JpegKernels.h"
#include "gpu/cuda/kernels/PrefixSumKernels.h"

namespace cuda {

using jpeg_device::HuffmanTables;
using jpeg_device::McuSource;
using jpeg_device::uchar;
using jpeg_device::uint;

namespace {

constexpr int kTableEntries = 256;

// 1024 bytes each: the 64 reciprocals of the DCT's quantisation first.
__constant__ float Luma_Quantable[kTableEntries];
__constant__ float Chrom_Quantable[kTableEntries];
// The derived Huffman tables, by symbol: codes ("Symbol") and code lengths ("Size").
__constant__ int Luma_DC_HUF_Symbol[kTableEntries];
__constant__ int Luma_DC_HUF_Size[kTableEntries];
__constant__ int Luma_AC_HUF_Symbol[kTableEntries];
__constant__ int Luma_AC_HUF_Size[kTableEntries];
__constant__ int Chrom_DC_HUF_Symbol[kTableEntries];
__constant__ int Chrom_DC_HUF_Size[kTableEntries];
__constant__ int Chrom_AC_HUF_Symbol[kTableEntries];
__constant__ int Chrom_AC_HUF_Size[kTableEntries];
// One colour matrix per encoder slot.
__constant__ float Matrx4X3[kLutTableSetCount * gpu::kMatrixEntries];

__device__ HuffmanTables LumaTables() {
    return {Luma_DC_HUF_Symbol, Luma_DC_HUF_Size, Luma_AC_HUF_Symbol, Luma_AC_HUF_Size};
}

__device__ HuffmanTables ChromaTables() {
    return {Chrom_DC_HUF_Symbol, Chrom_DC_HUF_Size, Chrom_AC_HUF_Symbol, Chrom_AC_HUF_Size};
}

__device__ int GlobalX() {
    return static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
}

// The first thread of each block's eight transforms the block of its tile.
__device__ void TransformTileBlock(const float* plane, const uchar* bytes, int realWidth,
                                   int height, int* dst, const float* quant, int store,
                                   int blocksAcross, int stride) {
    if (threadIdx.x != 0) return;
    jpeg_device::TransformBlock(DCT_BLOCKS_ACROSS * blockIdx.x + threadIdx.y,
                                DCT_BLOCKS_DOWN * blockIdx.y + threadIdx.z, plane, bytes, realWidth,
                                height, dst, quant, store, blocksAcross, stride);
}

// The words left from a frame's start (read from the size table) to the end of the output.
__device__ uint WordsFrom(int start, uint outputWords) {
    return start >= 0 && static_cast<uint>(start) < outputWords ? outputWords - start : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Colour conversion and demosaicing. Channel tables: red, green, blue.

#define TSL_PACKED_KERNEL(name, order)                                                         \
    __global__ void name(int width, float invkw, const uchar* src, cudaTextureObject_t lutR,   \
                         cudaTextureObject_t lutG, cudaTextureObject_t lutB, float* dst,       \
                         uint channelSize, int ImgStride) {                                    \
        jpeg_device::ConvertPacked(order, GlobalX(), width, invkw, src, lutR, lutG, lutB, dst, \
                                   channelSize, ImgStride);                                    \
    }
TSL_PACKED_KERNEL(CUDAkerneBGR_YUV, ORDER_BGR)
TSL_PACKED_KERNEL(CUDAkerneRGB_YUV, ORDER_RGB)
TSL_PACKED_KERNEL(CUDAkerneYUV444_YUV, ORDER_UVY)
#undef TSL_PACKED_KERNEL

#define TSL_PAIR_KERNEL(name, uvyOrder)                                                          \
    __global__ void name(int width, float invkw, const uchar* src, float* dst, uint channelSize, \
                         int ImgStride) {                                                        \
        jpeg_device::ConvertPair(uvyOrder, GlobalX(), width, invkw, src, dst, channelSize,       \
                                 ImgStride);                                                     \
    }
TSL_PAIR_KERNEL(CUDAkerneYUV422_YUV422, 0)
TSL_PAIR_KERNEL(CUDAkerneUVY422_YUV422, 1)
#undef TSL_PAIR_KERNEL

#define TSL_CFA_KERNEL(name, pattern)                                                              \
    __global__ void name(int width, int height, const uchar* src, cudaTextureObject_t lutR,        \
                         cudaTextureObject_t lutG, cudaTextureObject_t lutB, int slot, float* dst, \
                         uint channelSize, int ImgStride) {                                        \
        jpeg_device::Demosaic(pattern, GlobalX(),                                                  \
                              static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y), width,      \
                              height, src, lutR, lutG, lutB,                                       \
                              Matrx4X3 + gpu::kMatrixEntries * slot, dst, channelSize, ImgStride); \
    }
TSL_CFA_KERNEL(CUDAkernelCFA_BGGR, 0)
TSL_CFA_KERNEL(CUDAkernelCFA_RGGB, 1)
TSL_CFA_KERNEL(CUDAkernelCFA_GBRG, 2)
TSL_CFA_KERNEL(CUDAkernelCFA_GRBG, 3)
#undef TSL_CFA_KERNEL

// ---------------------------------------------------------------------------------------------
// Forward DCT and quantisation: from the float planes (luminance or chrominance reciprocals)
// or from the bytes of a mono picture, into the coefficient line or the restart stripes.

#define TSL_PLANE_DCT_KERNEL(name, quant, store)                                               \
    __global__ void name(int width, const float* src, int* dst, uint channelSize,              \
                         int channelIndex, int across, int stride, int height) {               \
        const size_t channel = static_cast<size_t>(channelIndex) * channelSize;                \
        TransformTileBlock(src + channel, nullptr, width, height, dst + channel, quant, store, \
                           across, stride);                                                    \
    }
TSL_PLANE_DCT_KERNEL(CUDAkernel2DCTLumaTo1D, Luma_Quantable, STORE_LINE)
TSL_PLANE_DCT_KERNEL(CUDAkernel2DCTChormaTo1D, Chrom_Quantable, STORE_LINE)
TSL_PLANE_DCT_KERNEL(CUDAkernel2DCTLumaIDR, Luma_Quantable, STORE_STRIPES)
TSL_PLANE_DCT_KERNEL(CUDAkernel2DCTChormaIDR, Chrom_Quantable, STORE_STRIPES)
#undef TSL_PLANE_DCT_KERNEL

// Mono pictures: `width` 4-pixel words across.
#define TSL_MONO_DCT_KERNEL(name, store)                                                          \
    __global__ void name(int width, const uchar* src, int* dst, uint channelSize,                 \
                         int channelIndex, int across, int stride, int height) {                  \
        TransformTileBlock(nullptr, src, 4 * width, height,                                       \
                           dst + static_cast<size_t>(channelIndex) * channelSize, Luma_Quantable, \
                           store, across, stride);                                                \
    }
TSL_MONO_DCT_KERNEL(CUDAkernel2DCTMonoTo1D, STORE_LINE)
TSL_MONO_DCT_KERNEL(CUDAkernel2DCTMonoIDR, STORE_STRIPES)
#undef TSL_MONO_DCT_KERNEL

// ---------------------------------------------------------------------------------------------
// Huffman coding of single blocks and of restart intervals.

#define TSL_LINE_HUFFMAN_KERNEL(name, predictorStep, tables)                                    \
    __global__ void name(int srcStride, int widthMCU, int widthRealMCU, const int* Src,         \
                         uint* Desc, int* sizeArr, uint channelSize, int channelIndex) {        \
        jpeg_device::CodeLineBlock(GlobalX(), predictorStep, srcStride, widthMCU, widthRealMCU, \
                                   tables(), Src, Desc, sizeArr, channelSize, channelIndex);    \
    }
TSL_LINE_HUFFMAN_KERNEL(CUDAJpegLumaHuffman1D, 1, LumaTables)
TSL_LINE_HUFFMAN_KERNEL(CUDAJpegChromHuffman1D, 1, ChromaTables)
TSL_LINE_HUFFMAN_KERNEL(CUDAJpegUVHuffman1D, 2, ChromaTables)
#undef TSL_LINE_HUFFMAN_KERNEL

#define TSL_INTERVAL_KERNEL(name, layout)                                                         \
    __global__ void name(int srcStride, int totalMCU, int widthMCU, const int* Src, uint* Desc,   \
                         int* sizeArr, uint channelSize, int targetStride, uint capacity,         \
                         int* overflow) {                                                         \
        jpeg_device::CodeInterval(GlobalX(), layout, srcStride, totalMCU, widthMCU, LumaTables(), \
                                  ChromaTables(), Src, Desc, sizeArr, channelSize, targetStride,  \
                                  capacity, overflow);                                            \
    }
TSL_INTERVAL_KERNEL(CUDAHuffmanMomoIDR, LAYOUT_MONO)
TSL_INTERVAL_KERNEL(CUDAHuffmanSample444IDR, LAYOUT_444)
TSL_INTERVAL_KERNEL(CUDAHuffmanSample422IDR, LAYOUT_422)
#undef TSL_INTERVAL_KERNEL

// ---------------------------------------------------------------------------------------------
// MCU bit totals, packing and the final assembly.

__global__ void JpegMCUOffsetCalcSample444_T(const int* sizeY, const int* sizeU, const int* sizeV,
                                             int* offsetArr) {
    jpeg_device::TotalSample444(GlobalX(), sizeY, sizeU, sizeV, offsetArr);
}

__global__ void JpegMCUOffsetCalcSample422_T(const int* sizeY, const int* sizeUV, int* offsetArr) {
    jpeg_device::TotalSample422(GlobalX(), sizeY, sizeUV, offsetArr);
}

// The coded blocks of every MCU packed with stuffing into dest at the prefix sums t.
__global__ void CUDAPackJpegData_Mono(int totalMCU, const uint* src, uint channelSize, uint* dest,
                                      const int* sizeArrIn, const int* t, int* sizeArrOut,
                                      uint capacity, int* overflow) {
    const McuSource s = {LAYOUT_MONO, src, channelSize, totalMCU, sizeArrIn, nullptr, nullptr};
    jpeg_device::PackMcu(GlobalX(), &s, totalMCU, t, dest, totalMCU, sizeArrOut, capacity,
                         overflow);
}

__global__ void CUDAPackJpegData_Sample444(int totalMCU, const uint* src, uint channelSize,
                                           uint* dest, const int* sizeY, const int* sizeU,
                                           const int* sizeV, const int* t, int* sizeArr,
                                           uint capacity, int* overflow) {
    const McuSource s = {LAYOUT_444, src, channelSize, totalMCU, sizeY, sizeU, sizeV};
    jpeg_device::PackMcu(GlobalX(), &s, totalMCU, t, dest, totalMCU, sizeArr, capacity, overflow);
}

__global__ void CUDAPackJpegData_Sample422(int srcTotalMCU, int destTotalMCU, const uint* src,
                                           uint channelSize, uint* dest, const int* sizeY,
                                           const int* sizeUV, const int* t, int* sizeArr,
                                           uint capacity, int* overflow) {
    const McuSource s = {LAYOUT_422, src, channelSize, srcTotalMCU, sizeY, sizeUV, nullptr};
    jpeg_device::PackMcu(GlobalX(), &s, destTotalMCU, t, dest, destTotalMCU, sizeArr, capacity,
                         overflow);
}

// The units' bytes concatenated into the batch's output from the frame's start on.
__global__ void CUDAPackJpegData(int totalMCU, const uint* src, uint* output, const int* frameStart,
                                 uint outputWords, const int* sizeArr, const int* t,
                                 int* overflow) {
    const int start = *frameStart;
    jpeg_device::AssembleUnit(GlobalX(), totalMCU, src, output + (start > 0 ? start : 0), sizeArr,
                              t, WordsFrom(start, outputWords), overflow);
}

// One block of 32 threads: the frame's end, in words from the start of the output, after its
// last unit (at offsets[units - 1], sizes[units - 1] bits) goes to sizeTable[position + 1];
// the bytes after the last coded byte of its last word become fill bytes 0xFF. A frame whose
// stages overflowed, or whose words pass the output, ends at its start.
__global__ void CalculateOutbufferOffset(int units, int* sizeTable, int position,
                                         const int* offsets, const int* sizes, uint* output,
                                         uint outputWords, const int* overflow) {
    if (threadIdx.x != 0) return;
    const int start = sizeTable[position];
    int end = start;
    const long long bits = static_cast<long long>(offsets[units - 1]) + sizes[units - 1];
    const long long bytes = (bits + 7) / 8;
    const long long words = (bytes + 3) / 4;
    if (*overflow == 0 && bits > 0 &&
        words <= static_cast<long long>(WordsFrom(start, outputWords))) {
        const int used = static_cast<int>(bytes % 4);
        if (used != 0) output[start + words - 1] |= 0xFFFFFFFFu << (8 * used);
        end = start + static_cast<int>(words);
    }
    sizeTable[position + 1] = end;
}

// ---------------------------------------------------------------------------------------------
// The chains.

namespace {

constexpr unsigned kLineThreads = 32;

unsigned Blocks(std::int64_t items, std::int64_t perBlock) {
    return static_cast<unsigned>((items + perBlock - 1) / perBlock);
}

int Int(std::int64_t value) {
    return static_cast<int>(value);
}

// One frame's launches: its geometry, its buffers and the first failure.
class FrameChain {
  public:
    FrameChain(const JpegFrameLaunch& launch, CudaStream stream)
        : launch_(launch),
          f_(gpu::JpegFrameGeometryOf(launch.kind, launch.width, launch.height)),
          stream_(reinterpret_cast<cudaStream_t>(stream)),
          work_(*launch.work),
          plane_(static_cast<float*>(work_.planes[0])),
          coef_(static_cast<int*>(work_.planes[1])),
          scanA_(static_cast<int*>(work_.scans[0])),
          scanB_(static_cast<int*>(work_.scans[1])),
          // The last entry of the second scan array lies beyond every frame's units.
          overflow_(scanB_ + launch.blockEntries - 1),
          channelSize_(static_cast<uint>(launch.planeElements)),
          capacityWords_(static_cast<uint>(3 * launch.planeElements)),
          outputWords_(static_cast<uint>(launch.outputCapacity / 4)) {
        for (std::size_t c = 0; c < bits_.size(); ++c)
            bits_[c] = static_cast<int*>(work_.componentBits[c]);
    }

    CudaStatus Run();

  private:
    // A kernel launch on the frame's stream, left out after a failure.
    template <typename... Params, typename... Args>
    void Launch(void (*kernel)(Params...), dim3 grid, dim3 block, Args... args) {
        if (status_ != kCudaSuccess) return;
        kernel<<<grid, block, 0, stream_>>>(static_cast<Params>(args)...);
        status_ = cudaGetLastError();
    }
    void Check(cudaError_t status) {
        if (status_ == kCudaSuccess) status_ = status;
    }
    void Scan(int* output, const int* input, std::int64_t n) {
        if (status_ != kCudaSuccess) return;
        status_ = LaunchPrefixSum(reinterpret_cast<CudaStream>(stream_), output, input,
                                  work_.partialSums, Int(n));
    }

    void LoadFrameConstants();
    void Convert();
    void Chain444();
    void RestartChain(int channels);
    void ChainMono();
    void Chain422();
    void Line(void (*kernel)(int, int, int, const int*, uint*, int*, uint, int), const int* src,
              uint* dest, int* sizes, int channel);
    void Dct(void (*kernel)(int, const float*, int*, uint, int, int, int, int), int channel,
             bool stripes);
    void Assemble(std::int64_t units, std::int64_t items, const uint* src, const int* sizes,
                  const int* offsets);
    cudaTextureObject_t Texture(std::size_t table) const {
        return launch_.lutTables->textures[table];
    }

    const JpegFrameLaunch& launch_;
    const gpu::JpegFrameGeometry f_;
    const cudaStream_t stream_;
    const CudaJpegWorkBuffers& work_;
    float* const plane_;
    int* const coef_;
    int* const scanA_;
    int* const scanB_;
    int* const overflow_;
    std::array<int*, 3> bits_{};
    const uint channelSize_;
    const uint capacityWords_;
    const uint outputWords_;
    CudaStatus status_ = kCudaSuccess;
};

// The frame's quantisation reciprocals, its channel tables into the encoder's set (the first
// table blue, the second green, the third red) and its colour matrix into the encoder's slot;
// then the two scan arrays, and with them the overflow flag, are cleared. The sources are
// pageable, so each copy has taken them when it returns.
void FrameChain::LoadFrameConstants() {
    const gpu::QuantTables tables = gpu::QuantTables::ForQuality(launch_.quality);
    Check(cudaMemcpyToSymbolAsync(Luma_Quantable, tables.lumaQuantRecip.data(),
                                  sizeof(tables.lumaQuantRecip), 0, cudaMemcpyHostToDevice,
                                  stream_));
    Check(cudaMemcpyToSymbolAsync(Chrom_Quantable, tables.chromaQuantRecip.data(),
                                  sizeof(tables.chromaQuantRecip), 0, cudaMemcpyHostToDevice,
                                  stream_));
    for (std::size_t table = 0; table < 3; ++table) {
        Check(cudaMemcpyAsync(launch_.lutTables->tables[table], launch_.luts[2 - table].data(),
                              sizeof(launch_.luts[0]), cudaMemcpyHostToDevice, stream_));
    }
    Check(cudaMemcpyToSymbolAsync(Matrx4X3, launch_.matrix.data(), sizeof(launch_.matrix),
                                  sizeof(launch_.matrix) * launch_.lutSlot, cudaMemcpyHostToDevice,
                                  stream_));
    Check(cudaMemsetAsync(scanA_, 0, launch_.blockEntries * sizeof(int), stream_));
    Check(cudaMemsetAsync(scanB_, 0, launch_.blockEntries * sizeof(int), stream_));
}

void FrameChain::Convert() {
    const float invkw = 1.0f / static_cast<float>(f_.W);
    const uchar* image = launch_.deviceInput;
    const cudaTextureObject_t red = Texture(2), green = Texture(1), blue = Texture(0);
    switch (launch_.kind) {
        case gpu::InputKind::Bgr:
        case gpu::InputKind::Rgb:
        case gpu::InputKind::Uvy444:
            Launch(launch_.kind == gpu::InputKind::Bgr   ? CUDAkerneBGR_YUV
                   : launch_.kind == gpu::InputKind::Rgb ? CUDAkerneRGB_YUV
                                                         : CUDAkerneYUV444_YUV,
                   dim3(Blocks(f_.W * f_.H32, 128)), dim3(128), Int(f_.W), invkw, image, red, green,
                   blue, plane_, channelSize_, Int(f_.W));
            break;
        case gpu::InputKind::Yuv422:
        case gpu::InputKind::Uvy422:
            Launch(launch_.kind == gpu::InputKind::Yuv422 ? CUDAkerneYUV422_YUV422
                                                          : CUDAkerneUVY422_YUV422,
                   dim3(Blocks(f_.W * f_.H32, 128)), dim3(64), Int(f_.W), invkw, image, plane_,
                   channelSize_, Int(f_.W));
            break;
        case gpu::InputKind::Bayer: {
            const std::array kBayer = {CUDAkernelCFA_BGGR, CUDAkernelCFA_RGGB, CUDAkernelCFA_GBRG,
                                       CUDAkernelCFA_GRBG};
            const auto code = static_cast<std::size_t>(launch_.pattern);
            // The demosaicing clamps its rows to the real height.
            Launch(kBayer[code < kBayer.size() ? code : 0],
                   dim3(Blocks(f_.W8, 24), Blocks(f_.H32, 4)), dim3(24, 4), Int(f_.W / 4),
                   Int(f_.H), image, red, green, blue, launch_.lutSlot, plane_, channelSize_,
                   Int(f_.W));
            break;
        }
        default:
            break;
    }
}

void FrameChain::Dct(void (*kernel)(int, const float*, int*, uint, int, int, int, int), int channel,
                     bool stripes) {
    Launch(kernel, dim3(Blocks(f_.W8, 32), Blocks(f_.H32, 16)), dim3(8, 4, 2), Int(f_.W), plane_,
           coef_, channelSize_, channel, Int(f_.W8 / 8), Int(stripes ? f_.LINER : f_.LINE),
           Int(f_.H));
}

void FrameChain::Line(void (*kernel)(int, int, int, const int*, uint*, int*, uint, int),
                      const int* src, uint* dest, int* sizes, int channel) {
    Launch(kernel, dim3(Blocks(f_.NB32, kLineThreads)), dim3(kLineThreads), Int(f_.LINE),
           Int(gpu::RoundUp(f_.NB, 32)), Int(f_.NB), src, dest, sizes, channelSize_, channel);
}

void FrameChain::Assemble(std::int64_t units, std::int64_t items, const uint* src, const int* sizes,
                          const int* offsets) {
    auto* output = reinterpret_cast<uint*>(launch_.deviceOutput);
    Launch(CUDAPackJpegData, dim3(Blocks(items, kLineThreads)), dim3(kLineThreads), Int(units), src,
           output, launch_.sizeTable + launch_.position, outputWords_, sizes, offsets, overflow_);
}

void FrameChain::Chain444() {
    for (int c = 0; c < 3; ++c)
        Dct(c == 0 ? CUDAkernel2DCTLumaTo1D : CUDAkernel2DCTChormaTo1D, c, false);
    auto* words = reinterpret_cast<uint*>(plane_);
    for (int c = 0; c < 3; ++c) {
        Line(c == 0 ? CUDAJpegLumaHuffman1D : CUDAJpegChromHuffman1D, coef_, words,
             bits_[std::size_t(c)], c);
    }
    Launch(JpegMCUOffsetCalcSample444_T, dim3(Blocks(f_.NB, kLineThreads)), dim3(kLineThreads),
           bits_[0], bits_[1], bits_[2], scanA_);
    Scan(scanB_, scanA_, gpu::RoundUp(f_.NB, 256));
    const std::int64_t blocks = gpu::RoundUp(f_.NB, 32);
    Launch(CUDAPackJpegData_Sample444, dim3(Blocks(f_.NB, kLineThreads)), dim3(kLineThreads),
           Int(blocks), words, channelSize_, reinterpret_cast<uint*>(coef_), bits_[0], bits_[1],
           bits_[2], scanB_, scanA_, capacityWords_, overflow_);
    Scan(scanB_, scanA_, blocks);
    Assemble(blocks, f_.NB, reinterpret_cast<uint*>(coef_), scanA_, scanB_);
    Launch(CalculateOutbufferOffset, dim3(1), dim3(kLineThreads), Int(f_.NMCU), launch_.sizeTable,
           launch_.position, scanB_, scanA_, reinterpret_cast<uint*>(launch_.deviceOutput),
           outputWords_, overflow_);
}

// The restart chains after the conversion: the DCT into stripes for each channel, one coding
// launch per interval, the scan of the interval sizes and the assembly.
void FrameChain::RestartChain(int channels) {
    for (int c = 0; c < channels; ++c)
        Dct(c == 0 ? CUDAkernel2DCTLumaIDR : CUDAkernel2DCTChormaIDR, c, true);
    auto* words = reinterpret_cast<uint*>(plane_);
    Launch(channels == 3 ? CUDAHuffmanSample444IDR : CUDAHuffmanSample422IDR,
           dim3(Blocks(f_.NI, kLineThreads)), dim3(kLineThreads), Int(f_.LINER), Int(f_.NB),
           Int(f_.NI), coef_, words, bits_[0], channelSize_, Int(f_.NI), capacityWords_, overflow_);
    Scan(scanA_, bits_[0], gpu::RoundUp(f_.NI, 256));
    Assemble(f_.NI, f_.NI, words, bits_[0], scanA_);
    Launch(CalculateOutbufferOffset, dim3(1), dim3(kLineThreads), Int(f_.NI), launch_.sizeTable,
           launch_.position, scanA_, bits_[0], reinterpret_cast<uint*>(launch_.deviceOutput),
           outputWords_, overflow_);
}

void FrameChain::ChainMono() {
    const uchar* image = launch_.deviceInput;
    const bool restart = launch_.restartMarkers;
    Launch(restart ? CUDAkernel2DCTMonoIDR : CUDAkernel2DCTMonoTo1D,
           dim3(Blocks(f_.W8, 32), Blocks(f_.H32, 16)), dim3(8, 4, 2), Int(f_.W / 4), image,
           reinterpret_cast<int*>(plane_), channelSize_, 0, Int(f_.W8 / 8),
           Int(restart ? f_.LINER : f_.LINE), Int(f_.H));
    auto* coefWords = reinterpret_cast<uint*>(coef_);
    auto* planeWords = reinterpret_cast<uint*>(plane_);
    const auto* planeCoefficients = reinterpret_cast<const int*>(plane_);
    if (restart) {
        Launch(CUDAHuffmanMomoIDR, dim3(Blocks(f_.NI, kLineThreads)), dim3(kLineThreads),
               Int(f_.LINER), Int(f_.NB), Int(f_.NI), planeCoefficients, coefWords, bits_[0],
               channelSize_, Int(f_.NI), capacityWords_, overflow_);
        Scan(scanA_, bits_[0], gpu::RoundUp(f_.NI, 256));
        Assemble(f_.NI, f_.NI, coefWords, bits_[0], scanA_);
        Launch(CalculateOutbufferOffset, dim3(1), dim3(kLineThreads), Int(f_.NI), launch_.sizeTable,
               launch_.position, scanA_, bits_[0], reinterpret_cast<uint*>(launch_.deviceOutput),
               outputWords_, overflow_);
        return;
    }
    const std::int64_t blocks = gpu::RoundUp(f_.NB, 32);
    Line(CUDAJpegLumaHuffman1D, planeCoefficients, coefWords, bits_[0], 0);
    Scan(scanA_, bits_[0], gpu::RoundUp(f_.NB, 256));
    Launch(CUDAPackJpegData_Mono, dim3(Blocks(f_.NB, kLineThreads)), dim3(kLineThreads),
           Int(blocks), coefWords, channelSize_, planeWords, bits_[0], scanA_, scanB_,
           capacityWords_, overflow_);
    Scan(scanA_, scanB_, gpu::RoundUp(f_.NB, 256));
    Assemble(blocks, f_.NB, planeWords, scanB_, scanA_);
    Launch(CalculateOutbufferOffset, dim3(1), dim3(kLineThreads), Int(f_.NMCU), launch_.sizeTable,
           launch_.position, scanA_, scanB_, reinterpret_cast<uint*>(launch_.deviceOutput),
           outputWords_, overflow_);
}

void FrameChain::Chain422() {
    Dct(CUDAkernel2DCTLumaTo1D, 0, false);
    Dct(CUDAkernel2DCTChormaTo1D, 1, false);
    auto* words = reinterpret_cast<uint*>(plane_);
    Line(CUDAJpegLumaHuffman1D, coef_, words, bits_[0], 0);
    Line(CUDAJpegUVHuffman1D, coef_, words, bits_[1], 1);
    Launch(JpegMCUOffsetCalcSample422_T, dim3(Blocks(f_.NB / 2, kLineThreads)), dim3(kLineThreads),
           bits_[0], bits_[1], scanA_);
    Scan(scanB_, scanA_, gpu::RoundUp(gpu::RoundUp(f_.NB / 2, 32), 256));
    const std::int64_t blocks = gpu::RoundUp(f_.NB, 32);
    Launch(CUDAPackJpegData_Sample422, dim3(Blocks(f_.NB, kLineThreads)), dim3(kLineThreads),
           Int(blocks), Int(f_.NB / 2), words, channelSize_, reinterpret_cast<uint*>(coef_),
           bits_[0], bits_[1], scanB_, scanA_, capacityWords_, overflow_);
    Scan(scanB_, scanA_, gpu::RoundUp(f_.NMCU, 256));
    Assemble(f_.NB / 2, f_.NB, reinterpret_cast<uint*>(coef_), scanA_, scanB_);
    Launch(CalculateOutbufferOffset, dim3(1), dim3(kLineThreads), Int(f_.NMCU), launch_.sizeTable,
           launch_.position, scanB_, scanA_, reinterpret_cast<uint*>(launch_.deviceOutput),
           outputWords_, overflow_);
}

CudaStatus FrameChain::Run() {
    LoadFrameConstants();
    const bool restart = launch_.restartMarkers;
    if (launch_.kind == gpu::InputKind::Mono) {
        ChainMono();
    } else {
        Convert();
        if (gpu::IsYuv422(launch_.kind)) {
            if (restart) {
                RestartChain(2);
            } else {
                Chain422();
            }
        } else if (restart) {
            RestartChain(3);
        } else {
            Chain444();
        }
    }
    if (status_ != kCudaSuccess) {
        // The frame ends at its start.
        cudaMemcpyAsync(launch_.sizeTable + launch_.position + 1,
                        launch_.sizeTable + launch_.position, sizeof(int), cudaMemcpyDeviceToDevice,
                        stream_);
    }
    return status_;
}

}  // namespace

CudaStatus LoadJpegTablesToDevice() {
    const gpu::HuffmanTables& standard = gpu::HuffmanTables::Standard();
    const struct {
        const void* symbol;
        const std::array<std::int32_t, kTableEntries>& values;
    } tables[] = {
        {Luma_DC_HUF_Symbol, standard.lumaDc.codes},
        {Luma_DC_HUF_Size, standard.lumaDc.sizes},
        {Luma_AC_HUF_Symbol, standard.lumaAc.codes},
        {Luma_AC_HUF_Size, standard.lumaAc.sizes},
        {Chrom_DC_HUF_Symbol, standard.chromaDc.codes},
        {Chrom_DC_HUF_Size, standard.chromaDc.sizes},
        {Chrom_AC_HUF_Symbol, standard.chromaAc.codes},
        {Chrom_AC_HUF_Size, standard.chromaAc.sizes},
    };
    for (const auto& table : tables) {
        const cudaError_t status =
            cudaMemcpyToSymbol(table.symbol, table.values.data(), sizeof(table.values));
        if (status != cudaSuccess) return status;
    }
    return cudaSuccess;
}

CudaStatus LaunchJpegFrameKernels(const JpegFrameLaunch& launch, CudaStream stream) {
    if (launch.work == nullptr || launch.lutTables == nullptr || launch.width <= 0 ||
        launch.height <= 0 || launch.blockEntries == 0) {
        return cudaErrorInvalidValue;
    }
    return FrameChain(launch, stream).Run();
}

}  // namespace cuda
