// Line packing of the DPX writer. The hard part is speed: a 4K frame is about nine million
// samples, so each packer is one tight loop over whole groups, with the byte order and the
// sample width fixed at compile time, and the last, partial group handled after it.
#include <cstring>

#include "export/DpxExporter.h"
#include "platform/Endian.h"

namespace {

constexpr unsigned kLittleEndian = 1;
constexpr unsigned kBigEndian = 2;
constexpr std::uint32_t kTenBitMask = 0x3FF;
constexpr std::uint32_t kTwelveBitMask = 0xFFF;

// Where the three 10-bit fields of a word lie, first sample first.
struct TenBitFields {
    unsigned first, second, third;
};

bool FieldsOf(unsigned packing, bool orderFlag, TenBitFields& fields) {
    if (packing == 1) {
        fields = orderFlag ? TenBitFields{22, 12, 2} : TenBitFields{2, 12, 22};
    } else if (packing == 2) {
        fields = orderFlag ? TenBitFields{20, 10, 0} : TenBitFields{0, 10, 20};
    } else {
        return false;
    }
    return true;
}

template <bool kBig, typename T>
void Store(std::uint8_t* destination, T value) {
    if constexpr (kBig && sizeof(T) == 4) value = __builtin_bswap32(value);
    if constexpr (kBig && sizeof(T) == 2) value = __builtin_bswap16(value);
    std::memcpy(destination, &value, sizeof value);
}

std::uint32_t Sample16(const std::uint8_t* samples, std::size_t index) {
    return platform::LoadLE<std::uint16_t>(samples + 2 * index);
}

// Three 10-bit values a word, from samples of type `Sample` (little-endian) that `cut` brings to
// 10 bits; a last group of one or two values makes a word of its own. Whole groups go through a
// small local block, a loop the compiler turns into vector code.
template <bool kBig, typename Sample, typename Cut>
void PackTen(const std::uint8_t* samples, std::size_t count, TenBitFields fields, Cut cut,
             std::uint8_t* destination) {
    constexpr std::size_t kGroups = 16;
    std::size_t i = 0;
    for (; i + 3 * kGroups <= count; i += 3 * kGroups, destination += 4 * kGroups) {
        Sample block[3 * kGroups];
        std::uint32_t words[kGroups];
        std::memcpy(block, samples + i * sizeof(Sample), sizeof block);
        for (std::size_t g = 0; g < kGroups; ++g) {
            words[g] = cut(block[3 * g]) << fields.first | cut(block[3 * g + 1]) << fields.second |
                       cut(block[3 * g + 2]) << fields.third;
        }
        if constexpr (kBig) {
            for (std::uint32_t& word : words)
                word = __builtin_bswap32(word);
        }
        std::memcpy(destination, words, sizeof words);
    }
    const auto value = [&](std::size_t index) {
        return cut(platform::LoadLE<Sample>(samples + index * sizeof(Sample)));
    };
    for (; i + 3 <= count; i += 3, destination += 4) {
        Store<kBig>(destination, value(i) << fields.first | value(i + 1) << fields.second |
                                     value(i + 2) << fields.third);
    }
    if (i == count) return;
    std::uint32_t word = value(i) << fields.first;
    if (i + 1 < count) word |= value(i + 1) << fields.second;
    Store<kBig>(destination, word);
}

template <typename Sample, typename Cut>
void PackTenInOrder(const std::uint8_t* samples, std::size_t count, Cut cut, unsigned packing,
                    unsigned byteOrder, bool orderFlag, std::uint8_t* destination) {
    TenBitFields fields;
    if (!FieldsOf(packing, orderFlag, fields)) return;
    if (byteOrder == kLittleEndian)
        PackTen<false, Sample>(samples, count, fields, cut, destination);
    if (byteOrder == kBigEndian) PackTen<true, Sample>(samples, count, fields, cut, destination);
}

// One 12-bit value a 16-bit word: in its high bits (packing 1) or its low bits (packing 2).
template <bool kBig, typename Value>
void PackTwelve(Value value, std::size_t count, unsigned packing, std::uint8_t* destination) {
    const unsigned shift = packing == 1 ? 4 : 0;
    for (std::size_t i = 0; i < count; ++i, destination += 2)
        Store<kBig>(destination, static_cast<std::uint16_t>((value(i) & kTwelveBitMask) << shift));
}

template <typename Value>
void PackTwelveInOrder(Value value, std::size_t count, unsigned packing, unsigned byteOrder,
                       std::uint8_t* destination) {
    if (packing != 1 && packing != 2) return;
    if (byteOrder == kLittleEndian) PackTwelve<false>(value, count, packing, destination);
    if (byteOrder == kBigEndian) PackTwelve<true>(value, count, packing, destination);
}

// The index of sample `i` when the first and third sample of every pixel change places.
constexpr std::size_t Swapped(std::size_t i) {
    const std::size_t component = i % 3;
    return i - component + 2 - component;
}

// Pixels of three samples of `Sample` each, in the same or the reversed order.
template <typename Sample>
void CopyPixels(const std::uint8_t* source, std::size_t pixels, bool swap,
                std::uint8_t* destination) {
    if (!swap) {
        std::memcpy(destination, source, pixels * 3 * sizeof(Sample));
        return;
    }
    for (std::size_t p = 0; p < pixels; ++p) {
        Sample pixel[3];
        std::memcpy(pixel, source + p * sizeof pixel, sizeof pixel);
        const Sample reversed[3] = {pixel[2], pixel[1], pixel[0]};
        std::memcpy(destination + p * sizeof pixel, reversed, sizeof reversed);
    }
}

}  // namespace

std::uint64_t DpxBytesPerLine(std::uint32_t count, std::uint64_t samples, std::uint32_t bits,
                              std::uint32_t packing) {
    const bool filled = packing == 1 || packing == 2;
    switch (bits) {
        case 1:
        case 8:
            return (samples * bits + 31) / 32 * count * 4;
        case 10:
            return filled ? (count * samples + 2) / 3 * 4 : (samples * bits + 31) / 32 * count * 4;
        case 12:
            return filled ? std::uint64_t{count} * samples * 2
                          : (samples * bits + 31) / 32 * count * 4;
        case 16:
            return std::uint64_t{count} * samples * 2;
        case 32:
            return std::uint64_t{count} * samples * 4;
        case 64:
            return std::uint64_t{count} * samples * 8;
        default:
            return 0;
    }
}

std::uint32_t DpxComponentCount(std::uint8_t descriptor) {
    switch (descriptor) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 7:
            return 1;
        case 100:
            return 2;
        case 50:
        case 101:
        case 102:
            return 3;
        case 51:
        case 52:
        case 103:
            return 4;
        default:
            return 0;
    }
}

void CDpxExporter::PackLine(const std::uint8_t* samples, std::size_t count, unsigned bits,
                            unsigned packing, unsigned byteOrder, bool orderFlag,
                            std::uint8_t* destination) {
    if (bits == 10) {
        const auto cut = [](std::uint32_t sample) { return sample & kTenBitMask; };
        PackTenInOrder<std::uint16_t>(samples, count, cut, packing, byteOrder, orderFlag,
                                      destination);
    } else if (bits == 12) {
        const auto value = [samples](std::size_t i) { return Sample16(samples, i); };
        PackTwelveInOrder(value, count, packing, byteOrder, destination);
    }
}

void CDpxExporter::WidenAndPackLine(const std::uint8_t* line, std::size_t count, unsigned realBits,
                                    unsigned packing, unsigned byteOrder, bool orderFlag,
                                    std::uint8_t* destination) {
    if (realBits < 1 || realBits > 16) return;
    const unsigned left = realBits < 10 ? 10 - realBits : 0;
    const unsigned right = realBits > 10 ? realBits - 10 : 0;
    const auto widen = [=](std::uint32_t sample) {
        return (sample << left >> right) & kTenBitMask;
    };
    if (realBits <= 8) {
        PackTenInOrder<std::uint8_t>(line, count, widen, packing, byteOrder, orderFlag,
                                     destination);
    } else {
        PackTenInOrder<std::uint16_t>(line, count, widen, packing, byteOrder, orderFlag,
                                      destination);
    }
}

void CDpxExporter::PackMonoLine(const Plan& plan, const std::uint8_t* source,
                                std::uint8_t* line) const {
    const std::size_t n = plan.samplesPerLine;
    switch (plan.realBits) {
        case 8:
            std::memcpy(line, source, n);
            break;
        case 16:
            std::memcpy(line, source, n * 2);
            break;
        default:
            PackLine(source, n, plan.realBits, 1, kLittleEndian, false, line);
            break;
    }
}

// Colour lines go to the file as red, green, blue: format 200 (B, G, R in memory) has the first
// and third sample of every pixel exchanged; 10-bit words carry red in their high field.
void CDpxExporter::PackColorLine(const Plan& plan, const std::uint8_t* source,
                                 std::uint8_t* line) const {
    const std::size_t n = plan.samplesPerLine;
    const bool swap = !plan.rgbSource;
    if (plan.forced) {
        WidenAndPackLine(source, n, plan.realBits, 1, kLittleEndian, plan.rgbSource, line);
        return;
    }
    switch (plan.realBits) {
        case 8:
            CopyPixels<std::uint8_t>(source, n / 3, swap, line);
            break;
        case 16:
            CopyPixels<std::uint16_t>(source, n / 3, swap, line);
            break;
        case 10:
            PackLine(source, n, 10, 1, kLittleEndian, plan.rgbSource, line);
            break;
        case 12: {
            const auto value = [=](std::size_t i) {
                return Sample16(source, swap ? Swapped(i) : i);
            };
            PackTwelveInOrder(value, n, 1, kLittleEndian, line);
            break;
        }
    }
}
