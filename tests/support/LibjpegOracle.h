// libjpeg-turbo's own encoder and decoder through the libjpeg API, for the tests of JPEG
// writers that share no code with them (link JPEG::JPEG): streams configured like the GPU
// encoders' (component ids from 0, JFIF 1.02, density 1:1, the encoder comment, a restart
// interval), decodes that count warnings, the quantised coefficients of a stream, and PSNR.
#pragma once

#include <jpeglib.h>

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace jpeg_test {

struct LibjpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf exit;
    int warnings = 0;

    static void Exit(j_common_ptr info) {
        std::longjmp(reinterpret_cast<LibjpegErrors*>(info->err)->exit, 1);
    }
    static void Message(j_common_ptr info, int level) {
        if (level < 0) ++reinterpret_cast<LibjpegErrors*>(info->err)->warnings;
    }
    jpeg_error_mgr* Install() {
        jpeg_std_error(&manager);
        manager.error_exit = Exit;
        manager.emit_message = Message;
        return &manager;
    }
};

struct LibjpegSettings {
    int width = 0;
    int height = 0;
    int components = 1;                   // 1 grey, 3 colour
    J_COLOR_SPACE space = JCS_GRAYSCALE;  // of the rows given
    int quality = 75;
    bool subsample422 = false;     // component 0 sampled 2x1
    unsigned restartInterval = 0;  // MCUs, 0 for none
    bool encoderHeader = true;     // ids 0, 1, 2, JFIF 1.02, the comment
};

inline constexpr char kEncoderComment[] = "Tessal CUDA High performance JPEG encoder 1.0";

// The whole stream for interleaved rows of width x components bytes; empty on failure.
inline std::vector<std::uint8_t> LibjpegCompress(const LibjpegSettings& settings,
                                                 const std::uint8_t* rows) {
    jpeg_compress_struct info{};
    LibjpegErrors errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> stream;
    info.err = errors.Install();
    if (setjmp(errors.exit)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(settings.width);
    info.image_height = static_cast<JDIMENSION>(settings.height);
    info.input_components = settings.components;
    info.in_color_space = settings.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, settings.quality, TRUE);
    for (int c = 0; c < info.num_components; ++c) {
        if (settings.encoderHeader) info.comp_info[c].component_id = c;
        info.comp_info[c].h_samp_factor = c == 0 && settings.subsample422 ? 2 : 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    if (settings.encoderHeader) {
        info.JFIF_minor_version = 2;
        info.density_unit = 0;
        info.X_density = 1;
        info.Y_density = 1;
    }
    info.restart_interval = settings.restartInterval;
    info.optimize_coding = FALSE;
    jpeg_start_compress(&info, TRUE);
    if (settings.encoderHeader) {
        jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(kEncoderComment),
                          sizeof kEncoderComment);
    }
    const std::size_t stride = std::size_t(settings.width) * settings.components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    stream.assign(buffer, buffer + size);
    std::free(buffer);
    return stream;
}

struct LibjpegImage {
    int width = 0;
    int height = 0;
    int components = 0;
    int warnings = 0;
    std::vector<std::uint8_t> pixels;  // interleaved
};

// Runs `body` on a decompressor that has read the stream's header, then finishes the decode;
// false when libjpeg-turbo gives up on the stream.
template <typename Body>
bool LibjpegDecode(const std::vector<std::uint8_t>& stream, int& warnings, Body body) {
    jpeg_decompress_struct info{};
    LibjpegErrors errors;
    info.err = errors.Install();
    if (setjmp(errors.exit)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&info, TRUE);
    body(info);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    warnings = errors.warnings;
    return true;
}

// Decodes into `space` (JCS_GRAYSCALE, JCS_RGB, or JCS_YCbCr for the samples as coded).
inline std::optional<LibjpegImage> LibjpegDecompress(const std::vector<std::uint8_t>& stream,
                                                     J_COLOR_SPACE space) {
    LibjpegImage image;
    const bool decoded = LibjpegDecode(stream, image.warnings, [&](jpeg_decompress_struct& info) {
        info.out_color_space = space;
        jpeg_start_decompress(&info);
        image.width = static_cast<int>(info.output_width);
        image.height = static_cast<int>(info.output_height);
        image.components = info.output_components;
        const std::size_t stride = std::size_t(image.width) * image.components;
        image.pixels.resize(stride * image.height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = image.pixels.data() + info.output_scanline * stride;
            jpeg_read_scanlines(&info, &row, 1);
        }
    });
    if (!decoded) return std::nullopt;
    return image;
}

// The quantised coefficients of each component, blocks in raster order, natural order within a
// block.
struct LibjpegCoefficients {
    std::vector<std::vector<std::array<std::int32_t, 64>>> components;
    int warnings = 0;
};

inline std::optional<LibjpegCoefficients> LibjpegReadCoefficients(
    const std::vector<std::uint8_t>& stream) {
    LibjpegCoefficients result;
    const bool decoded = LibjpegDecode(stream, result.warnings, [&](jpeg_decompress_struct& info) {
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            const JDIMENSION across = (component.downsampled_width + 7) / 8;
            const JDIMENSION down = (component.downsampled_height + 7) / 8;
            auto& blocks = result.components.emplace_back();
            for (JDIMENSION by = 0; by < down; ++by) {
                JBLOCKARRAY row = (*info.mem->access_virt_barray)(
                    reinterpret_cast<j_common_ptr>(&info), arrays[c], by, 1, FALSE);
                for (JDIMENSION bx = 0; bx < across; ++bx) {
                    auto& block = blocks.emplace_back();
                    for (int i = 0; i < 64; ++i)
                        block[i] = row[0][bx][i];
                }
            }
        }
    });
    if (!decoded) return std::nullopt;
    return result;
}

// Peak signal-to-noise ratio of two equally long 8-bit sample arrays, in dB.
inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double squared = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        squared += d * d;
    }
    const double mse = squared / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace jpeg_test
