// The caller of an encoder, reached through its one context value: the NV12 pictures its fill
// callback writes into the encoder's planes, at the pitch the encoder gives them, the checksum
// the fake encoder codes for each, and the coded pictures its bitstream callback gets.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FakeMfx.h"
#include "gpu/common/Export.h"

namespace gpu::intel {

struct PictureSource {
    std::uint32_t pitch = 0;  // the row pitch the planes are written with
    std::uint32_t rows = 0;   // luma rows of the plane the pitch belongs to
    std::uint32_t seed = 0;
    struct Call {
        std::int32_t width, height, planeWidth, planeHeight;
        UserValue value1, value2, value3;
    };
    std::vector<Call> calls;
    std::vector<std::uint32_t> checksums;  // of each picture written, over the caller's size
    std::vector<std::vector<std::uint8_t>> pictures;  // delivered

    static void Collect(UserValue context, const std::uint8_t* data, std::int32_t length) {
        reinterpret_cast<PictureSource*>(context)->pictures.emplace_back(data, data + length);
    }

    static void Fill(UserValue context, std::int32_t width, std::int32_t height,
                     std::int32_t planeWidth, std::int32_t planeHeight, UserValue value1,
                     UserValue value2, UserValue value3, std::uint8_t* luma, std::uint8_t* chroma) {
        auto* self = reinterpret_cast<PictureSource*>(context);
        self->calls.push_back({width, height, planeWidth, planeHeight, value1, value2, value3});
        std::vector<std::uint8_t> y(std::size_t{self->pitch} * height);
        std::vector<std::uint8_t> uv(std::size_t{self->pitch} * (height / 2));
        ++self->seed;
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = static_cast<std::uint8_t>(i * 7 + self->seed);
        for (std::size_t i = 0; i < uv.size(); ++i)
            uv[i] = static_cast<std::uint8_t>(i * 3 + self->seed);
        for (std::int32_t row = 0; row < height; ++row) {
            std::memcpy(luma + std::size_t{self->pitch} * row, &y[std::size_t{self->pitch} * row],
                        width);
        }
        for (std::int32_t row = 0; row < height / 2; ++row) {
            std::memcpy(chroma + std::size_t{self->pitch} * row,
                        &uv[std::size_t{self->pitch} * row], width);
        }
        self->checksums.push_back(
            fake_mfx::PlaneChecksum(y.data(), uv.data(), self->pitch, width, height));
    }
    UserValue Context() { return reinterpret_cast<UserValue>(this); }
};

}  // namespace gpu::intel
