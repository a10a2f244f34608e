// A DPX reader of the tests' own, written from the file layout alone (no code of the writer):
// header fields at their offsets and the pixels of the first image element decoded to one
// value a sample, red, green and blue in that order for RGB elements.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace dpx_test {

class DpxFile {
  public:
    static std::optional<DpxFile> Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        DpxFile file;
        file.bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (file.bytes_.size() < kHeaderSize) return std::nullopt;
        return file;
    }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::uint8_t Byte(std::size_t at) const { return bytes_.at(at); }
    std::uint16_t U16(std::size_t at) const {
        return static_cast<std::uint16_t>(Byte(at) | Byte(at + 1) << 8);
    }
    std::uint32_t U32(std::size_t at) const {
        return std::uint32_t{U16(at)} | std::uint32_t{U16(at + 2)} << 16;
    }
    float Float(std::size_t at) const {
        const std::uint32_t bits = U32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The NUL-terminated text of a field; the field must hold its terminator.
    std::optional<std::string> Text(std::size_t at, std::size_t size) const {
        for (std::size_t i = 0; i < size; ++i)
            if (Byte(at + i) == 0) return std::string(bytes_.begin() + at, bytes_.begin() + at + i);
        return std::nullopt;
    }

    // The first image element.
    std::uint32_t PixelsPerLine() const { return U32(772); }
    std::uint32_t Lines() const { return U32(776); }
    std::uint8_t Descriptor() const { return Byte(780 + 20); }
    std::uint8_t BitSize() const { return Byte(780 + 23); }
    std::uint16_t Packing() const { return U16(780 + 24); }
    std::uint32_t DataOffset() const { return U32(780 + 28); }

    // Bytes of one line of the element, padding included.
    std::size_t LineBytes() const {
        const std::size_t samples = std::size_t{PixelsPerLine()} * Components();
        if (BitSize() == 10 && Packing() == 1) return (samples + 2) / 3 * 4;
        if (BitSize() == 8) return (samples + 3) / 4 * 4;
        return samples * 2;  // 12 bits filled, 16 bits
    }

    // Every sample, line by line; empty for a layout this reader does not know or a file that
    // ends before its pixels do.
    std::vector<std::uint32_t> Samples() const {
        const std::size_t components = Components();
        const std::size_t perLine = std::size_t{PixelsPerLine()} * components;
        std::vector<std::uint32_t> out;
        if (components == 0 || DataOffset() + LineBytes() * Lines() > bytes_.size()) return out;
        for (std::uint32_t y = 0; y < Lines(); ++y) {
            const std::size_t line = DataOffset() + y * LineBytes();
            for (std::size_t i = 0; i < perLine; ++i) {
                const std::optional<std::uint32_t> value = Sample(line, i, components);
                if (!value) return {};
                out.push_back(*value);
            }
        }
        return out;
    }

  private:
    static constexpr std::size_t kHeaderSize = 2048;

    std::size_t Components() const { return Descriptor() == 6 ? 1 : Descriptor() == 50 ? 3 : 0; }

    // Sample i of a line: 10-bit words hold a pixel's red, green and blue from the high field
    // down, or three luminance samples from the low field up (filled, method A).
    std::optional<std::uint32_t> Sample(std::size_t line, std::size_t i,
                                        std::size_t components) const {
        switch (BitSize()) {
            case 8:
                if (Packing() != 0) return std::nullopt;
                return Byte(line + i);
            case 16:
                if (Packing() != 0) return std::nullopt;
                return U16(line + 2 * i);
            case 12:
                if (Packing() != 1) return std::nullopt;
                return U16(line + 2 * i) >> 4;
            case 10: {
                if (Packing() != 1) return std::nullopt;
                const std::uint32_t word = U32(line + i / 3 * 4);
                const std::size_t field = i % 3;
                const unsigned shift = components == 3 ? 22 - 10 * field : 2 + 10 * field;
                return word >> shift & 0x3FF;
            }
            default:
                return std::nullopt;
        }
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace dpx_test
