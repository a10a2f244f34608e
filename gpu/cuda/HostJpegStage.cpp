/*
 * Takes one frame through plane conversion, block transform and entropy coding on the CPU and
 * appends the result to an output buffer shared by the batch. The size table chains the frames:
 * each one reads its start from the entry the previous one wrote, so they must run in order of
 * position. A frame that does not fit leaves its end equal to its start, and the next frame takes
 * the same place.
 */
#include "gpu/cuda/HostJpegStage.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "gpu/common/JpegStreamWriter.h"
#include "gpu/reference/HostStages.h"

namespace cuda {

std::uint64_t JpegFrameInputBytes(const JpegFrameLaunch& launch) {
    return static_cast<std::uint64_t>(launch.width) * static_cast<std::uint64_t>(launch.height) *
           static_cast<std::uint64_t>(gpu::BytesPerPixel(launch.kind));
}

void RunJpegFrameOnHost(const JpegFrameLaunch& launch) {
    // Position 0 starts at word 0 without reading the table, so a value left there by an earlier
    // batch has no effect.
    const std::int32_t start = launch.position == 0 ? 0 : launch.sizeTable[launch.position];
    // Written before any work, so that leaving early reads as an empty frame; success overwrites
    // it.
    launch.sizeTable[launch.position + 1] = start;

    gpu::ChannelLuts luts;
    std::copy(launch.luts[0].begin(), launch.luts[0].end(), luts.red.begin());
    std::copy(launch.luts[1].begin(), launch.luts[1].end(), luts.green.begin());
    std::copy(launch.luts[2].begin(), launch.luts[2].end(), luts.blue.begin());
    const gpu::PictureView picture{
        launch.kind, launch.width, launch.height,
        std::span<const std::uint8_t>(launch.deviceInput, JpegFrameInputBytes(launch))};
    const std::vector<gpu::Plane> planes =
        gpu::ConvertToPlanes(picture, launch.pattern, luts, launch.matrix);
    const gpu::QuantTables tables = gpu::QuantTables::ForQuality(launch.quality);
    std::vector<std::vector<gpu::Block>> components;
    for (std::size_t c = 0; c < planes.size(); ++c) {
        components.push_back(gpu::TransformPlane(
            planes[c], c == 0 ? tables.lumaQuantRecip : tables.chromaQuantRecip));
    }
    const auto layout =
        gpu::McuLayout(launch.kind, static_cast<std::int32_t>(components[0].size()));
    const std::vector<std::uint8_t> segment =
        launch.restartMarkers
            ? gpu::PackRestartSegment(components, layout,
                                      gpu::RestartIntervalOf(gpu::JpegLayoutOf(launch.kind)))
            : gpu::PackSegment(gpu::CodeMcus(components, layout));

    // Frames end on whole words: a segment of 5 bytes takes 2 words, the last 3 bytes being fill.
    const std::uint64_t words = (segment.size() + 3) / 4;
    const std::uint64_t startByte = static_cast<std::uint64_t>(start) * 4;
    // The start is tested first because the subtraction is unsigned: a start past the end would
    // wrap to a huge remaining room.
    if (startByte > launch.outputCapacity || words * 4 > launch.outputCapacity - startByte) {
        return;  // the frame fails: size 0
    }
    std::uint8_t* out = launch.deviceOutput + startByte;
    // The fill has to precede the copy, or it would erase the coded data.
    std::memset(out, 0xFF, words * 4);
    std::memcpy(out, segment.data(), segment.size());
    launch.sizeTable[launch.position + 1] = start + static_cast<std::int32_t>(words);
}

}  // namespace cuda
