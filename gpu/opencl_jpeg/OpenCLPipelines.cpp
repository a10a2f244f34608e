/*
 * Turns one frame into a finished JPEG stream on an OpenCL queue. Each Encode function describes
 * its work as a list of kernel launches and prefix sums, and RunDriver writes the header, copies
 * the frame in, runs the list and reads the coded bytes back behind the header. The plane,
 * coefficient and image buffers take turns as source and target, so the order of the stages
 * decides what each buffer holds at any moment. Buffers and cached kernels belong to the unit, so
 * two pictures must not be encoded on one unit at the same time.
 */
#include "gpu/opencl_jpeg/OpenCLPipelines.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <variant>
#include <vector>

#include "gpu/common/JpegFrameGeometry.h"
#include "gpu/common/JpegStreamWriter.h"
#include "gpu/opencl_jpeg/GpuPrefixSum.h"
#include "gpu/opencl_jpeg/JPEGCompressor.h"
#include "gpu/opencl_jpeg/OpenCLDeviceUnit.h"
#include "gpu/opencl_jpeg/OpenCLErrorName.h"

namespace gpu {
namespace {

// One kernel argument by value: a buffer handle or a 32-bit number.
struct KernelArg {
    // The exact size of the argument, which clSetKernelArg compares with the kernel's parameter.
    std::size_t size = 0;
    std::array<unsigned char, sizeof(cl_mem)> bytes{};
};

// The static type of the value decides the argument size, so a 64-bit integer passed here by
// mistake compiles on a 64-bit host and then fails when the argument is set. Host-side counts
// therefore go through Int first. For a cl_mem only the handle is copied and no reference is
// taken, so the buffer must outlive the stage.
template <class T>
KernelArg Arg(T value) {
    static_assert(sizeof(T) <= sizeof(cl_mem));
    KernelArg arg;
    arg.size = sizeof(T);
    std::memcpy(arg.bytes.data(), &value, sizeof(T));
    return arg;
}

using Args = std::vector<KernelArg>;

// Concatenates in the order given; that order becomes the kernel's argument indices.
Args Join(std::initializer_list<Args> parts) {
    Args joined;
    for (const Args& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

using WorkSize = std::array<std::size_t, 3>;

// A kernel launch: created by name from the unit's program, its arguments set in order, enqueued
// as an N-D range and released.
struct KernelStage {
    // Used only to report a failed launch; the lookup goes by the kernel field.
    const char* name;
    const char* kernel;
    // Position is the argument index, so inserting an entry shifts all later ones and must be
    // matched in the kernel source.
    Args args;
    WorkSize global;
    WorkSize local;
};

// An exclusive prefix sum of n elements.
struct ScanStage {
    // The output comes first, which is easy to swap in an initialiser since both are cl_mem. Input
    // sizes 5, 3, 7 give offsets 0, 5, 8.
    cl_mem output;
    cl_mem input;
    std::int64_t n;
};

using Stage = std::variant<KernelStage, ScanStage>;

// The geometry of a frame and the sizes of the unit's buffers.
struct Frame : JpegFrameGeometry {
    cl_uint channelSize;
    cl_uint capacityWords;  // of the plane and coefficient buffers
    cl_uint imageWords;     // of the image buffer
};

// The capacities come from the unit's allocated buffers, not from this picture, so they are the
// true limits for the overflow checks in the kernels. A channelSize of 1,000,000 gives 3,000,000
// plane words and 750,000 image words, the image buffer being counted as three bytes per
// channelSize element.
Frame FrameOf(const PipelineJob& job) {
    const CJPEGCompressStreamInfo& info = job.info;
    Frame f{JpegFrameGeometryOf(info.inputKind, info.width, info.height), 0, 0, 0};
    const std::uint64_t channelSize = job.unit.BufferSet().Geometry().channelSize;
    f.channelSize = static_cast<cl_uint>(channelSize);
    f.capacityWords = static_cast<cl_uint>(3 * channelSize);
    f.imageWords = static_cast<cl_uint>(3 * channelSize / 4);
    return f;
}

// Narrows without a check, so the caller must keep the value within 32 signed bits.
cl_int Int(std::int64_t value) {
    return static_cast<cl_int>(value);
}

// The buffers the chains name.
struct Buffers {
    // Both members are references into the unit, so a Buffers must not outlive it.
    const JpegBufferSet& set;
    const UnitTableBuffers& tables;
};

Args LumaTables(const UnitTableBuffers& t) {
    return {Arg(t.lumaDcCodes), Arg(t.lumaDcSizes), Arg(t.lumaAcCodes), Arg(t.lumaAcSizes)};
}

Args ChromaTables(const UnitTableBuffers& t) {
    return {Arg(t.chromaDcCodes), Arg(t.chromaDcSizes), Arg(t.chromaAcCodes), Arg(t.chromaAcSizes)};
}

// Channel 0 takes the luma tables and every other channel the chroma ones, the same split that
// DctStage uses for its quantiser.
Args TablesOf(const UnitTableBuffers& t, std::int32_t channel) {
    return channel == 0 ? LumaTables(t) : ChromaTables(t);
}

// Where a unit's words would pass the end of its buffer: the buffer's words and the flag.
Args Bound(const Buffers& b, cl_uint words) {
    // These two are the last arguments of each kernel that takes them. The flag is one buffer
    // shared by all stages of a picture, so an overflow in an early stage is still seen at the
    // end.
    return {Arg(words), Arg(b.set.overflowFlag)};
}

// The range must be a multiple of the 32-item group, so 100 items become 128. The surplus items
// run the kernel as well.
WorkSize Line(std::int64_t items) {
    return {static_cast<std::size_t>(RoundUp(items, 32)), 1, 1};
}
constexpr WorkSize kLineGroup = {32, 1, 1};

// A group of 8 by 4 by 2 items stands for 32 by 16 samples, and partly filled groups at the right
// and bottom are kept by rounding up. With W8 = 1920 and H32 = 1088 the range is 480 by 272 by 2,
// or 60 by 68 groups.
WorkSize DctGrid(const Frame& f) {
    return {static_cast<std::size_t>((f.W8 + 31) / 32 * 8),
            static_cast<std::size_t>((f.H32 + 15) / 16 * 4), 2};
}
constexpr WorkSize kDctGroup = {8, 4, 2};

KernelStage PackedStage(const char* name, const char* kernel, const Frame& f, const Buffers& b,
                        bool withColour) {
    // W must not be zero, since its reciprocal is passed along with it.
    Args args = {Arg(Int(f.W)), Arg(1.0f / static_cast<float>(f.W)), Arg(b.set.imageBuffer)};
    // The colour arguments sit between the image and the plane buffer, so kernels with colour take
    // ten arguments and those without take six. The flag has to agree with the kernel named by the
    // caller.
    if (withColour) {
        args = Join({args,
                     {Arg(b.set.lutRed), Arg(b.set.lutGreen), Arg(b.set.lutBlue),
                      Arg(b.tables.matrixBuffer)}});
    }
    args = Join({args, {Arg(b.set.planeBuffer), Arg(f.channelSize), Arg(Int(f.W))}});
    return {name,
            kernel,
            args,
            {static_cast<std::size_t>(RoundUp(f.W * f.H32, 128)), 1, 1},
            {128, 1, 1}};
}

// Runs one item for two pixels, in contrast to PackedStage with one for each. With W = 1920 and
// H32 = 1088 there are 2,088,960 pixels, which make 16,320 groups of 64, or 1,044,480 items.
KernelStage PairStage(const char* kernel, const Frame& f, const Buffers& b) {
    return {"YUV422ToYUV422P_YUV422",
            kernel,
            {Arg(Int(f.W)), Arg(1.0f / static_cast<float>(f.W)), Arg(b.set.imageBuffer),
             Arg(b.set.planeBuffer), Arg(f.channelSize), Arg(Int(f.W))},
            {static_cast<std::size_t>((f.W * f.H32 + 127) / 128 * 64), 1, 1},
            {64, 1, 1}};
}

// Indexed by the numeric value of BayerPattern, so the order here must follow that enumeration.
constexpr std::array<const char*, 4> kBayerKernels = {
    "OpenCLkernelCFA_BGGR", "OpenCLkernelCFA_RGGB", "OpenCLkernelCFA_GBRG", "OpenCLkernelCFA_GRBG"};

// The demosaicing clamps its rows to the real height, so no row below the picture is read.
KernelStage BayerStage(const Frame& f, const Buffers& b, BayerPattern pattern) {
    const auto code = static_cast<std::size_t>(pattern);
    // A code outside the table falls back to entry 0, the BGGR kernel, instead of failing. The
    // first argument, W / 4, is a row of one-byte samples counted in 32-bit words, while the last
    // is the row length W of the planes being written.
    return {"ExeBayer_RAW8",
            kBayerKernels[code < kBayerKernels.size() ? code : 0],
            {Arg(Int(f.W / 4)), Arg(Int(f.H)), Arg(b.set.imageBuffer), Arg(b.set.lutRed),
             Arg(b.set.lutGreen), Arg(b.set.lutBlue), Arg(b.tables.matrixBuffer),
             Arg(b.set.planeBuffer), Arg(f.channelSize), Arg(Int(f.W))},
            {static_cast<std::size_t>((f.W8 + 23) / 24 * 24),
             static_cast<std::size_t>((f.H32 + 3) / 4 * 4), 1},
            {24, 4, 1}};
}

// width, source, destination, quantiser, channelSize, channel, the block-row argument and the
// line stride, then the real height that the fill rows repeat.
KernelStage DctStage(const char* name, const char* kernel, const Frame& f, const Buffers& b,
                     std::int64_t width, cl_mem source, cl_mem target, std::int32_t channel,
                     std::int64_t across, std::int64_t stride) {
    // Channels 1 and 2 share the chroma quantiser.
    cl_mem quant = channel == 0 ? b.tables.lumaQuantBuffer : b.tables.chromaQuantBuffer;
    return {name,
            kernel,
            {Arg(Int(width)), Arg(source), Arg(target), Arg(quant), Arg(f.channelSize),
             Arg(channel), Arg(Int(across)), Arg(Int(stride)), Arg(Int(f.H))},
            DctGrid(f),
            kDctGroup};
}

// The kernel comes before the stage name here, the reverse of DctStage and PackedStage. Both are
// plain strings, so a swap compiles and shows up only when the kernel lookup fails.
KernelStage HuffmanStage(const char* kernel, const char* name, const Frame& f, const Buffers& b,
                         cl_mem source, cl_mem target, cl_mem sizes, std::int32_t channel) {
    return {name, kernel,
            Join({{Arg(Int(f.LINE)), Arg(Int(RoundUp(f.NB, 32))), Arg(Int(f.NB))},
                  TablesOf(b.tables, channel),
                  {Arg(source), Arg(target), Arg(sizes), Arg(f.channelSize), Arg(channel)}}),
            Line(f.NB32), kLineGroup};
}

// The target is always the image buffer, which overwrites the source frame. This stage must
// therefore come last, after everything that reads the frame, and RunDriver collects the result
// from there. units is the count told to the kernel, while items only sizes the range; the 4:2:2
// chain passes different values for the two.
KernelStage AssemblyStage(const char* name, const Frame& f, const Buffers& b, std::int64_t units,
                          std::int64_t items, cl_mem source, cl_mem sizes, cl_mem offsets) {
    return {name, "OpenCLPackJpegData",
            Join({{Arg(Int(units)), Arg(source), Arg(b.set.imageBuffer), Arg(sizes), Arg(offsets)},
                  Bound(b, f.imageWords)}),
            Line(items), kLineGroup};
}

// Names of the stages after the conversion in the 4:4:4 chains.
struct Names444 {
    // These strings appear only in failure reports; changing them has no effect on which kernels
    // run.
    const char* dctLuma;
    const char* dctChroma;
    const char* huffman;
    const char* totals;
    const char* pack;
    const char* assembly;
};

// Data moves from the plane buffer to the coefficient buffer (DCT), back to the plane buffer
// (Huffman words, with bit counts in bitsY, bitsU and bitsV), again to the coefficient buffer (the
// three channels packed together) and finally to the image buffer.
std::vector<Stage> Chain444(const Frame& f, const Buffers& b, const KernelStage& first,
                            const Names444& names) {
    const JpegBufferSet& s = b.set;
    const std::int64_t blocks = RoundUp(f.NB, 32);
    std::vector<Stage> stages = {first};
    // All transforms are queued before the first coding stage, because coding writes into the
    // plane buffer that the transforms read.
    for (std::int32_t c = 0; c < 3; ++c) {
        stages.emplace_back(DctStage(c == 0 ? names.dctLuma : names.dctChroma, "OpenCLkernel2DCT",
                                     f, b, f.W, s.planeBuffer, s.coefBuffer, c, f.W8, f.LINE));
    }
    const std::array<cl_mem, 3> bits = {s.bitsY, s.bitsU, s.bitsV};
    for (std::int32_t c = 0; c < 3; ++c) {
        stages.emplace_back(HuffmanStage("OpenCLJpegHuffman", names.huffman, f, b, s.coefBuffer,
                                         s.planeBuffer, bits[std::size_t(c)], c));
    }
    // Combines the bit counts of the three channels into one size for each unit in scanA, from
    // which the next scan derives where each unit starts.
    stages.emplace_back(KernelStage{names.totals,
                                    "JpegMCUOffsetCalcSample444_T",
                                    {Arg(s.bitsY), Arg(s.bitsU), Arg(s.bitsV), Arg(s.scanA)},
                                    Line(f.NB),
                                    kLineGroup});
    // The count is rounded up, but in an exclusive sum an offset depends only on the elements
    // before it, so whatever lies in the padding cannot disturb the offsets of real units.
    stages.emplace_back(ScanStage{s.scanB, s.scanA, RoundUp(f.NB, 256)});
    stages.emplace_back(KernelStage{
        names.pack, "OpenCLPackJpegData_Sample444",
        Join({{Arg(Int(blocks)), Arg(s.planeBuffer), Arg(f.channelSize), Arg(s.coefBuffer),
               Arg(s.bitsY), Arg(s.bitsU), Arg(s.bitsV), Arg(s.scanB), Arg(s.scanA)},
              Bound(b, f.capacityWords)}),
        Line(f.NB), kLineGroup});
    // Packing has replaced the contents of scanA with the sizes of its own output, so the offsets
    // in scanB are stale and must be computed again before the assembly.
    stages.emplace_back(ScanStage{s.scanB, s.scanA, blocks});
    stages.emplace_back(
        AssemblyStage(names.assembly, f, b, blocks, f.NB, s.coefBuffer, s.scanA, s.scanB));
    return stages;
}

// The restart chains after the conversion: the DCT into stripes for each channel, one coding
// stage per interval, the scan of the interval sizes and the assembly.
std::vector<Stage> RestartChain(const Frame& f, const Buffers& b, std::vector<Stage> stages,
                                std::int32_t channels, const char* codingName,
                                const char* codingKernel) {
    const JpegBufferSet& s = b.set;
    // channels is 3 for the 4:4:4 formats and 2 for 4:2:2, whose chroma is handled as one channel.
    for (std::int32_t c = 0; c < channels; ++c) {
        stages.emplace_back(DctStage("Exe2DCTConversionIDR_RAW8", "OpenCLkernel2DCTIDR", f, b, f.W,
                                     s.planeBuffer, s.coefBuffer, c, f.W8 / 8, f.LINER));
    }
    // One launch codes all channels of an interval together, which works because JPEG resets the
    // DC prediction at each restart marker and so no interval depends on another. The sizes of the
    // intervals land in bitsY, whatever its name suggests about channels.
    stages.emplace_back(KernelStage{codingName, codingKernel,
                                    Join({{Arg(Int(f.LINER)), Arg(Int(f.NB)), Arg(Int(f.NI))},
                                          LumaTables(b.tables),
                                          ChromaTables(b.tables),
                                          {Arg(s.coefBuffer), Arg(s.planeBuffer), Arg(s.bitsY),
                                           Arg(f.channelSize), Arg(Int(f.NI))},
                                          Bound(b, f.capacityWords)}),
                                    Line(f.NI), kLineGroup});
    // A single scan is enough here, as the coding stage already yields one run of data per
    // interval and no separate packing follows.
    stages.emplace_back(ScanStage{s.scanA, s.bitsY, RoundUp(f.NI, 256)});
    stages.emplace_back(
        AssemblyStage("OpenCLPackJpegData", f, b, f.NI, f.NI, s.planeBuffer, s.bitsY, s.scanA));
    return stages;
}

// Where the read-back finds the last unit's offset and size.
struct Readback {
    // Both buffers must be the ones given to the chain's last AssemblyStage, and units must be at
    // least 1, because the last element is read at index units - 1.
    cl_mem offsets;
    cl_mem sizes;
    std::int64_t units;
};

cl_int Enqueue(cl_command_queue queue, KernelCache& kernels, const KernelStage& stage) {
    cl_int status = CL_SUCCESS;
    // The kernel comes from the unit's cache and is not released here. A failed lookup sets
    // status, which skips both the arguments and the launch.
    cl_kernel kernel = kernels.Get(stage.kernel, status);
    for (cl_uint i = 0; status == CL_SUCCESS && i < stage.args.size(); ++i) {
        status = clSetKernelArg(kernel, i, stage.args[i].size, stage.args[i].bytes.data());
    }
    if (status == CL_SUCCESS) {
        // Argument values are captured when the kernel is enqueued, so the next stage may set new
        // ones on the same cached kernel at once, as the successive DCT stages do. One-dimensional
        // stages also pass three dimensions, with 1 in the unused ones.
        status = clEnqueueNDRangeKernel(queue, kernel, 3, nullptr, stage.global.data(),
                                        stage.local.data(), 0, nullptr, nullptr);
    }
    return status;
}

// Stops at the first stage that cannot be queued. No events link the stages, so each one sees the
// output of the one before it only because the queue is in order.
bool RunStages(const PipelineJob& job, const std::vector<Stage>& stages) {
    for (const Stage& stage : stages) {
        if (const auto* scan = std::get_if<ScanStage>(&stage)) {
            // A negative result means failure. partialSums is scratch space shared by all scans,
            // which is another reason why they cannot overlap.
            if (GpuPrefixSum(job.queue, job.unit.Kernels(), scan->output, scan->input,
                             job.unit.BufferSet().partialSums, Int(scan->n)) < 0) {
                return false;
            }
            continue;
        }
        const auto& launch = std::get<KernelStage>(stage);
        const cl_int status = Enqueue(job.queue, job.unit.Kernels(), launch);
        if (status != CL_SUCCESS) {
            ReportOpenCLFailure(launch.name, status);
            return false;
        }
    }
    return true;
}

// The common frame of every driver. The coded data must fit the output buffer with its EOI, or
// the picture is not encoded (length 0), as after a failed stage.
std::int32_t RunDriver(const PipelineJob& job, bool restart, std::int64_t copyBytes,
                       const std::vector<Stage>& stages, const Readback& readback) {
    CJPEGCompressStreamInfo& info = job.info;
    JpegBufferSet& set = job.unit.BufferSet();
    // Tracks the write position, the bytes written and the bytes left. The capacity is held in 32
    // signed bits, so the output buffer must stay below 2 GiB.
    JpegStreamCursor cursor{info.outputBuffer.data(), 0,
                            static_cast<std::int32_t>(info.outputBuffer.size())};
    const JpegHeaderSettings header{JpegLayoutOf(info.inputKind),
                                    info.width,
                                    info.height,
                                    restart,
                                    info.app1Data.data(),
                                    static_cast<std::int32_t>(info.app1Data.size())};
    // The header goes first so that the cursor stands where the coded data will be read back to.
    JpegWriteHeader(cursor, header, job.unit.QuantTables());

    // The flag keeps its value between pictures, so without this reset one overflow would make all
    // later pictures on the unit fail.
    const cl_int zero = 0;
    cl_int status = clEnqueueFillBuffer(job.queue, set.overflowFlag, &zero, sizeof zero, 0,
                                        sizeof zero, 0, nullptr, nullptr);
    if (status == CL_SUCCESS) {
        // The chain works on a copy, as the assembly overwrites the image buffer; the encoder's
        // own input buffer is left as it was.
        status = clEnqueueCopyBuffer(job.queue, job.input, set.imageBuffer, 0, 0,
                                     static_cast<std::size_t>(copyBytes), 0, nullptr, nullptr);
    }
    if (status != CL_SUCCESS) {
        ReportOpenCLFailure("clEnqueueCopyBuffer", status);
        return 0;
    }
    if (!RunStages(job, stages)) return 0;
    clFinish(job.queue);

    // Offset plus size of the last unit gives the length of the whole segment, so two single
    // elements are read and not the full arrays. With 8160 units the byte position is 8159 * 4 =
    // 32,636.
    const std::size_t last = static_cast<std::size_t>(readback.units - 1) * sizeof(cl_int);
    // The overflow entry starts at 1, so a flag that is never read counts as an overflow.
    std::array<cl_int, 3> values = {0, 0, 1};  // offset, size, overflow
    status = clEnqueueReadBuffer(job.queue, readback.offsets, CL_FALSE, last, sizeof(cl_int),
                                 &values[0], 0, nullptr, nullptr);
    // The codes are combined with OR: any failure leaves status nonzero, though two different
    // failures produce a value that is neither code.
    status |= clEnqueueReadBuffer(job.queue, readback.sizes, CL_FALSE, last, sizeof(cl_int),
                                  &values[1], 0, nullptr, nullptr);
    // This read blocks, and on an in-order queue its completion means that the two reads queued
    // before it have filled their entries too.
    status |= clEnqueueReadBuffer(job.queue, set.overflowFlag, CL_TRUE, 0, sizeof(cl_int),
                                  &values[2], 0, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        ReportOpenCLFailure("clEnqueueReadBuffer", status);
        return 0;
    }
    // Offsets and sizes are in bits, and a partly used last byte counts in full: offset 1000 and
    // size 37 give 1044 / 8 = 130 bytes. The sum is made in 64 bits so that it cannot overflow.
    const std::int64_t total = (std::int64_t{values[0]} + values[1] + 7) / 8;
    constexpr std::int64_t kEoiBytes = 2;
    // With 130 coded bytes and 131 bytes free the picture is rejected, because the two EOI bytes
    // would no longer fit.
    if (values[2] != 0 || total <= 0 || total + kEoiBytes > cursor.free) return 0;
    if (clEnqueueReadBuffer(job.queue, set.imageBuffer, CL_TRUE, 0, static_cast<std::size_t>(total),
                            cursor.position, 0, nullptr, nullptr) != CL_SUCCESS) {
        return 0;
    }
    // The read-back bypassed the stream writer, so the cursor is moved by hand before the EOI is
    // written at its position.
    cursor.position += total;
    cursor.written += static_cast<std::int32_t>(total);
    cursor.free -= static_cast<std::int32_t>(total);
    JpegWriteEoi(cursor);
    return cursor.written;
}

Buffers BuffersOf(const PipelineJob& job) {
    return {job.unit.BufferSet(), job.unit.Tables()};
}

// The result covers the padded frame, so the input buffer must hold that many bytes or the copy is
// refused. W8 = 1920, H8 = 1080 and three bytes per pixel make 6,220,800.
std::int64_t FrameBytes(const Frame& f, std::int32_t bytesPerPixel) {
    return f.W8 * f.H8 * bytesPerPixel;
}

// The read-back names scanB for offsets and scanA for sizes, matching the end of Chain444; the
// restart variant uses scanA and bitsY.
std::int32_t Run444(const PipelineJob& job, const KernelStage& first, const Names444& names) {
    const Frame f = FrameOf(job);
    const Buffers b = BuffersOf(job);
    return RunDriver(job, false, FrameBytes(f, job.info.bytesPerPixel),
                     Chain444(f, b, first, names), {b.set.scanB, b.set.scanA, f.NMCU});
}

std::int32_t Run444Restart(const PipelineJob& job, const KernelStage& first) {
    const Frame f = FrameOf(job);
    const Buffers b = BuffersOf(job);
    return RunDriver(
        job, true, FrameBytes(f, job.info.bytesPerPixel),
        RestartChain(f, b, {first}, 3, "ExeHuffmanAC_RAW8", "OpenCLHuffmanSample444IDR"),
        {b.set.scanA, b.set.bitsY, f.NI});
}

// Any kind other than Rgb gets the BGR kernel. Both kernels apply the lookup tables and the
// matrix.
KernelStage BgrFirst(const PipelineJob& job, const Frame& f, const Buffers& b) {
    return PackedStage(
        "ExePre_BGR",
        job.info.inputKind == InputKind::Rgb ? "OpenCLkerneRGB_YUV" : "OpenCLkerneBGR_YUV", f, b,
        true);
}

// Input that is already YUV skips the lookup tables and the matrix, so updates to them have no
// effect on it.
KernelStage Yuv444First(const Frame& f, const Buffers& b) {
    return PackedStage("Exe2DCT_YUV444", "OpenCLkerneYUV444_YUV", f, b, false);
}

const char* PairKernel(const PipelineJob& job) {
    return job.info.inputKind == InputKind::Uvy422 ? "OpenCLkerneUVY422_YUV422"
                                                   : "OpenCLkerneYUV422_YUV422";
}

}  // namespace

std::int32_t EncodeBgr(const PipelineJob& job) {
    const Frame f = FrameOf(job);
    return Run444(job, BgrFirst(job, f, BuffersOf(job)),
                  {"Exe2DCTLuma_BGR", "Exe2DCTChorma_BGR", "ExeHuffmanAC_BGR",
                   "ExeJpegMCUOffsetCalcSample444_T_BGR", "ExePackJpegDataTSample444_BGR",
                   "OpenCLPackJpegData"});
}

std::int32_t EncodeBgrRestart(const PipelineJob& job) {
    return Run444Restart(job, BgrFirst(job, FrameOf(job), BuffersOf(job)));
}

// Demosaicing fills three full-size planes, so from there on a Bayer picture follows the 4:4:4
// chain.
std::int32_t EncodeBayer(const PipelineJob& job) {
    return Run444(job, BayerStage(FrameOf(job), BuffersOf(job), job.info.bayerCode),
                  {"Exe2DCTLuma_RAW8", "Exe2DCTChorma_RAW8", "ExeHuffmanAC_RAW8",
                   "ExeJpegMCUOffsetCalcSample444_T_RAW8", "ExePackJpegDataTSample444_RAW8",
                   "ExePackJpegData_RAW"});
}

std::int32_t EncodeBayerRestart(const PipelineJob& job) {
    return Run444Restart(job, BayerStage(FrameOf(job), BuffersOf(job), job.info.bayerCode));
}

std::int32_t EncodeYuv444(const PipelineJob& job) {
    return Run444(job, Yuv444First(FrameOf(job), BuffersOf(job)),
                  {"Exe2DCTLuma_YUV444", "Exe2DCTChorma_YUV444", "ExeHuffmanAC_YUV444",
                   "ExeJpegMCUOffsetCalcSample444_T_YUV444", "ExePackJpegDataTSample444_YUV444",
                   "ExePackJpegData_YUV444"});
}

std::int32_t EncodeYuv444Restart(const PipelineJob& job) {
    return Run444Restart(job, Yuv444First(FrameOf(job), BuffersOf(job)));
}

// There is no conversion stage: the DCT reads the image buffer directly, so each later stage uses
// the opposite buffer from Chain444. With one channel no totals are needed, and bitsY is scanned
// as it is. The scan buffers swap roles as well: scanA holds offsets and scanB the packed sizes.
std::int32_t EncodeMono(const PipelineJob& job) {
    const Frame f = FrameOf(job);
    const Buffers b = BuffersOf(job);
    const JpegBufferSet& s = b.set;
    const std::int64_t blocks = RoundUp(f.NB, 32);
    const std::vector<Stage> stages = {
        DctStage("Exe2DCTMono_momo8", "OpenCLkernel2DCTMono", f, b, f.W / 4, s.imageBuffer,
                 s.planeBuffer, 0, f.W8, f.LINE),
        HuffmanStage("OpenCLJpegHuffman", "ExeHuffmanAC_momo8", f, b, s.planeBuffer, s.coefBuffer,
                     s.bitsY, 0),
        ScanStage{s.scanA, s.bitsY, RoundUp(f.NB, 256)},
        KernelStage{"ExePackJpegDataT_momo8", "OpenCLPackJpegData_Mono",
                    Join({{Arg(Int(blocks)), Arg(s.coefBuffer), Arg(f.channelSize),
                           Arg(s.planeBuffer), Arg(s.bitsY), Arg(s.scanA), Arg(s.scanB)},
                          Bound(b, f.capacityWords)}),
                    Line(f.NB), kLineGroup},
        ScanStage{s.scanA, s.scanB, RoundUp(f.NB, 256)},
        AssemblyStage("OpenCLPackJpegData", f, b, blocks, f.NB, s.planeBuffer, s.scanB, s.scanA),
    };
    return RunDriver(job, false, FrameBytes(f, 1), stages, {s.scanA, s.scanB, f.NMCU});
}

// Differs from RestartChain in reading the image buffer directly, coding into the coefficient
// buffer and passing only the luma tables.
std::int32_t EncodeMonoRestart(const PipelineJob& job) {
    const Frame f = FrameOf(job);
    const Buffers b = BuffersOf(job);
    const JpegBufferSet& s = b.set;
    const std::vector<Stage> stages = {
        DctStage("Exe2DCTMonoIDR_Mono8", "OpenCLkernel2DCTMonoIDR", f, b, f.W / 4, s.imageBuffer,
                 s.planeBuffer, 0, f.W8 / 8, f.LINER),
        KernelStage{"OpenCLHuffmanMomoIDR", "OpenCLHuffmanMomoIDR",
                    Join({{Arg(Int(f.LINER)), Arg(Int(f.NB)), Arg(Int(f.NI))},
                          LumaTables(b.tables),
                          {Arg(s.planeBuffer), Arg(s.coefBuffer), Arg(s.bitsY), Arg(f.channelSize),
                           Arg(Int(f.NI))},
                          Bound(b, f.capacityWords)}),
                    Line(f.NI), kLineGroup},
        ScanStage{s.scanA, s.bitsY, RoundUp(f.NI, 256)},
        AssemblyStage("OpenCLPackJpegData", f, b, f.NI, f.NI, s.coefBuffer, s.bitsY, s.scanA),
    };
    return RunDriver(job, true, FrameBytes(f, 1), stages, {s.scanA, s.bitsY, f.NI});
}

// Chroma travels as channel 1 with its sizes in bitsU, so there are two transforms and two coding
// stages. A 4:2:2 unit holds two luma blocks, hence the counts of NB / 2: with NB = 1000 the
// totals cover 500 units in a range of 512 items.
std::int32_t EncodeYuv422(const PipelineJob& job) {
    const Frame f = FrameOf(job);
    const Buffers b = BuffersOf(job);
    const JpegBufferSet& s = b.set;
    const std::int64_t blocks = RoundUp(f.NB, 32);
    const std::vector<Stage> stages = {
        PairStage(PairKernel(job), f, b),
        DctStage("Exe2DCTLuma_YUV422", "OpenCLkernel2DCT", f, b, f.W, s.planeBuffer, s.coefBuffer,
                 0, f.W8, f.LINE),
        DctStage("Exe2DCTChorma_YUV422", "OpenCLkernel2DCT", f, b, f.W, s.planeBuffer, s.coefBuffer,
                 1, f.W8, f.LINE),
        HuffmanStage("OpenCLJpegHuffman", "ExeHuffmanAC_YUV422", f, b, s.coefBuffer, s.planeBuffer,
                     s.bitsY, 0),
        HuffmanStage("OpenCLJpegUVHuffman", "ExeHuffmanAC_YUV422", f, b, s.coefBuffer,
                     s.planeBuffer, s.bitsU, 1),
        KernelStage{"ExeJpegMCUOffsetCalcSample422_T_YUV422",
                    "JpegMCUOffsetCalcSample422_T",
                    {Arg(s.bitsY), Arg(s.bitsU), Arg(s.scanA)},
                    Line(f.NB / 2),
                    kLineGroup},
        ScanStage{s.scanB, s.scanA, RoundUp(RoundUp(f.NB / 2, 32), 256)},
        KernelStage{
            "ExePackJpegDataTSample422_YUV422", "OpenCLPackJpegData_Sample422",
            Join({{Arg(Int(blocks)), Arg(Int(f.NB / 2)), Arg(s.planeBuffer), Arg(f.channelSize),
                   Arg(s.coefBuffer), Arg(s.bitsY), Arg(s.bitsU), Arg(s.scanB), Arg(s.scanA)},
                  Bound(b, f.capacityWords)}),
            Line(f.NB), kLineGroup},
        ScanStage{s.scanB, s.scanA, RoundUp(f.NMCU, 256)},
        AssemblyStage("OpenCLPackJpegData", f, b, f.NB / 2, f.NB, s.coefBuffer, s.scanA, s.scanB),
    };
    return RunDriver(job, false, FrameBytes(f, 2), stages, {s.scanB, s.scanA, f.NMCU});
}

std::int32_t EncodeYuv422Restart(const PipelineJob& job) {
    const Frame f = FrameOf(job);
    const Buffers b = BuffersOf(job);
    return RunDriver(job, true, f.H32 * f.W256 * 2,
                     RestartChain(f, b, {PairStage(PairKernel(job), f, b)}, 2,
                                  "ExeHuffmanIDR_YUV422", "OpenCLHuffmanSample422IDR"),
                     {b.set.scanA, b.set.bitsY, f.NI});
}

std::int32_t EncodePicture(const PipelineJob& job, const EncoderSettings& settings) {
    using Driver = std::int32_t (*)(const PipelineJob&);
    // Rows are indexed by the numeric value of InputKind and must keep its order; column 1 is the
    // restart variant. Kinds that share a driver are told apart later, by PairKernel or BgrFirst.
    static constexpr std::array<std::array<Driver, 2>, 7> kDrivers = {{
        {EncodeMono, EncodeMonoRestart},
        {EncodeBayer, EncodeBayerRestart},
        {EncodeYuv444, EncodeYuv444Restart},
        {EncodeYuv422, EncodeYuv422Restart},
        {EncodeYuv422, EncodeYuv422Restart},
        {EncodeBgr, EncodeBgrRestart},
        {EncodeBgr, EncodeBgrRestart},
    }};
    const auto kind = static_cast<std::size_t>(job.info.inputKind);
    // An unknown kind, a missing input buffer or a unit without a program gives length 0 before
    // anything is written or queued.
    if (kind >= kDrivers.size() || job.input == nullptr || job.unit.Program() == nullptr) return 0;
    return kDrivers[kind][settings.restartMarkers ? 1 : 0](job);
}

}  // namespace gpu
