#include "export/detail/TiffStrips.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "export/detail/ImageContents.h"
#include "platform/Endian.h"
#include "seqlib/Codes.h"

namespace exporter::detail {
namespace {

// The sample tags of a page; FillOrder 0 writes no FillOrder tag.
struct SampleTags {
    std::uint16_t bitsPerSample;
    std::uint16_t samplesPerPixel;
    std::uint16_t photometric;
    std::uint16_t fillOrder = 0;
};
constexpr SampleTags kRgb8{8, 3, PHOTOMETRIC_RGB};
constexpr SampleTags kRgb16{16, 3, PHOTOMETRIC_RGB};

// Row r of a page: a pointer to its strip bytes, either the image's own or `buffer` filled.
using RowSource = std::function<const std::uint8_t*(std::uint32_t row, std::uint8_t* buffer)>;

// The left shift that puts `realBits` significant bits at the top of a 16-bit sample; none
// for a depth outside 1-15 (a negative or whole-sample shift would lose the value).
unsigned MsbShift(std::uint32_t realBits) {
    return realBits >= 1 && realBits < 16 ? 16 - realBits : 0;
}

// Begins the page, sets its sample tags and writes `rows` strips of `stripBytes` each.
bool WriteRows(const BeginPage& begin, const SampleTags& tags, std::uint32_t rows,
               std::uint64_t stripBytes, const RowSource& row) {
    const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[stripBytes]);
    if (!buffer) return false;
    TIFF* tiff = begin();
    if (tiff == nullptr) return false;
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, tags.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, tags.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, tags.photometric);
    if (tags.fillOrder != 0) TIFFSetField(tiff, TIFFTAG_FILLORDER, tags.fillOrder);
    // libtiff writes an uncompressed strip from the memory it is given, reversing the bits of
    // each byte there first when the fill order is not the machine's: such rows go through the
    // buffer. Otherwise it only reads them (the file has the machine's byte order and no
    // predictor), and the image's own rows are handed on.
    const bool reversedInPlace = tags.fillOrder == FILLORDER_LSB2MSB;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint8_t* bytes = row(r, buffer.get());
        if (reversedInPlace && bytes != buffer.get()) {
            std::memcpy(buffer.get(), bytes, stripBytes);
            bytes = buffer.get();
        }
        if (TIFFWriteEncodedStrip(tiff, r, const_cast<std::uint8_t*>(bytes),
                                  static_cast<tmsize_t>(stripBytes)) < 0)
            return false;
    }
    return true;
}

// `pixels` pixels of kStride samples each into kChannels samples (R, G, B, or grey), the first
// kChannels in reverse order when kReverse (B, G, R to R, G, B), each shifted left by `shift`.
template <class Sample, unsigned kChannels, unsigned kStride, bool kReverse>
inline void PackRowBaseline(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels,
                            unsigned shift) {
    for (std::size_t p = 0; p < pixels; ++p) {
        for (unsigned c = 0; c < kChannels; ++c) {
            const unsigned from = kReverse ? kChannels - 1 - c : c;
            auto sample = platform::LoadLE<Sample>(in + (p * kStride + from) * sizeof(Sample));
            // 8-bit samples are never shifted: without the shift the loop stays in bytes.
            if constexpr (sizeof(Sample) > 1) sample = static_cast<Sample>(sample << shift);
            platform::StoreLE(out + (p * kChannels + c) * sizeof(Sample), sample);
        }
    }
}

// The same loop where SSSE3's byte shuffles let the compiler vectorise the sample reversals.
template <class Sample, unsigned kChannels, unsigned kStride, bool kReverse>
__attribute__((target("ssse3"))) void PackRowSsse3(const std::uint8_t* in, std::uint8_t* out,
                                                   std::size_t pixels, unsigned shift) {
    PackRowBaseline<Sample, kChannels, kStride, kReverse>(in, out, pixels, shift);
}

template <class Sample, unsigned kChannels, unsigned kStride, bool kReverse>
void PackRow(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels, unsigned shift) {
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        PackRowSsse3<Sample, kChannels, kStride, kReverse>(in, out, pixels, shift);
    } else {
        PackRowBaseline<Sample, kChannels, kStride, kReverse>(in, out, pixels, shift);
    }
}

// The rows of a packed image through PackRow; rows that need no change are handed on as they
// lie in the image.
template <class Sample, unsigned kChannels, unsigned kStride, bool kReverse>
RowSource PackedRows(const CQuorinImage& image, unsigned shift) {
    const ImageInfo& info = *image.GetImageInfo();
    const std::uint64_t rowBytes = std::uint64_t{info.bitDepth} * info.width / 8;
    const std::uint8_t* pixels = image.GetImageData()->plane0;
    const std::size_t width = info.width;
    return [=](std::uint32_t r, std::uint8_t* buffer) -> const std::uint8_t* {
        const std::uint8_t* in = pixels + rowBytes * r;
        if (kChannels == kStride && !kReverse && shift == 0) return in;
        PackRow<Sample, kChannels, kStride, kReverse>(in, buffer, width, shift);
        return buffer;
    };
}

template <class Sample, unsigned kChannels, unsigned kStride, bool kReverse>
bool WritePacked(const BeginPage& begin, const SampleTags& tags, const CQuorinImage& image,
                 unsigned shift) {
    const ImageInfo& info = *image.GetImageInfo();
    const std::uint64_t stripBytes = std::uint64_t{info.width} * kChannels * sizeof(Sample);
    return WriteRows(begin, tags, info.height, stripBytes,
                     PackedRows<Sample, kChannels, kStride, kReverse>(image, shift));
}

// The 8-bit YUV and UVY formats: bits a pixel, and the imaging library's conversion to RGB.
struct YuvLayout {
    std::uint32_t format;
    std::uint32_t bitsPerPixel;
    bool (CIppImageConverter::*toRgb24)(std::uint32_t, std::uint32_t, const std::uint8_t*,
                                        std::uint8_t*, bool);
};
constexpr YuvLayout kYuvLayouts[] = {
    {kFormatYuv422, 16, &CIppImageConverter::YUV422ToRGB24},
    {kFormatUvy422, 16, &CIppImageConverter::UVY422ToRGB24},
    {kFormatUvy411, 12, &CIppImageConverter::UVY411ToRGB24},
    {kFormatUvy444, 24, &CIppImageConverter::UVY444ToRGB24},
};

const YuvLayout* YuvLayoutOf(std::uint32_t format) {
    for (const YuvLayout& layout : kYuvLayouts)
        if (layout.format == format) return &layout;
    return nullptr;
}

// The whole image converted to RGB, then its rows.
bool WriteYuvStrips(const BeginPage& begin, const CQuorinImage& image, const YuvLayout& layout,
                    CIppImageConverter& converter) {
    const ImageInfo& info = *image.GetImageInfo();
    if (info.bitDepth != layout.bitsPerPixel || !HoldsGeometry(image)) return false;
    const std::uint64_t rowBytes = std::uint64_t{info.width} * 3;
    const std::unique_ptr<std::uint8_t[]> rgb(new (std::nothrow)
                                                  std::uint8_t[rowBytes * info.height]);
    if (!rgb || !(converter.*layout.toRgb24)(info.width, info.height, image.GetImageData()->plane0,
                                             rgb.get(), false))
        return false;
    return WriteRows(begin, kRgb8, info.height, rowBytes,
                     [&](std::uint32_t r, std::uint8_t*) { return rgb.get() + rowBytes * r; });
}

using Planes = std::array<const std::uint8_t*, 3>;

// The image's three planes; a planar image without plane pointers has them at the standard
// offsets in its buffer.
Planes PlanesOf(const CQuorinImage& image) {
    const ImageData& data = *image.GetImageData();
    if (data.plane1 != nullptr && data.plane2 != nullptr)
        return {data.plane0, data.plane1, data.plane2};
    const ImageInfo& info = *image.GetImageInfo();
    const auto offsets = seqlib::PlanarPlaneOffsets(info.imageFormat, info.imageSize);
    if (!offsets) return {data.plane0, nullptr, nullptr};
    return {data.plane0, data.plane0 + offsets->plane1, data.plane0 + offsets->plane2};
}

// Pixel x of row r is (third plane, second plane, first plane) at sample r x width + x.
template <class Sample>
RowSource InterleavedRows(const Planes& planes, std::size_t width, unsigned shift) {
    return [=](std::uint32_t r, std::uint8_t* buffer) -> const std::uint8_t* {
        const std::size_t first = std::size_t{r} * width;
        for (std::size_t x = 0; x < width; ++x) {
            for (unsigned c = 0; c < 3; ++c) {
                const auto sample =
                    platform::LoadLE<Sample>(planes[2 - c] + (first + x) * sizeof(Sample));
                platform::StoreLE(buffer + (x * 3 + c) * sizeof(Sample),
                                  static_cast<Sample>(sample << shift));
            }
        }
        return buffer;
    };
}

}  // namespace

bool WriteMonoStrips(const BeginPage& begin, const CQuorinImage& image, bool msb) {
    const ImageInfo& info = *image.GetImageInfo();
    if ((info.bitDepth != 8 && info.bitDepth != 16) || !HoldsGeometry(image)) return false;
    const SampleTags tags{
        static_cast<std::uint16_t>(info.bitDepth), 1, PHOTOMETRIC_MINISBLACK,
        msb ? std::uint16_t{FILLORDER_MSB2LSB} : std::uint16_t{FILLORDER_LSB2MSB}};
    if (info.bitDepth == 8) return WritePacked<std::uint8_t, 1, 1, false>(begin, tags, image, 0);
    return WritePacked<std::uint16_t, 1, 1, false>(begin, tags, image,
                                                   msb ? MsbShift(info.realBitDepth) : 0);
}

bool WriteColorStrips(const BeginPage& begin, const CQuorinImage& image,
                      std::uint32_t writerRealBitDepth, CIppImageConverter& converter) {
    const ImageInfo& info = *image.GetImageInfo();
    if (const YuvLayout* layout = YuvLayoutOf(info.imageFormat))
        return WriteYuvStrips(begin, image, *layout, converter);
    if (!HoldsGeometry(image)) return false;
    const std::uint32_t real = info.realBitDepth;
    const bool bgr = info.imageFormat == kFormatBgr;
    const bool rgb = info.imageFormat == kFormatRgb;
    if (real == 8 && info.bitDepth == 24 && bgr)
        return WritePacked<std::uint8_t, 3, 3, true>(begin, kRgb8, image, 0);
    if (real == 8 && info.bitDepth == 24 && rgb)
        return WritePacked<std::uint8_t, 3, 3, false>(begin, kRgb8, image, 0);
    if (real == 8 && info.bitDepth == 32)
        return WritePacked<std::uint8_t, 3, 4, true>(begin, kRgb8, image, 0);
    if (real >= 9 && real <= 16 && info.bitDepth == 48 && rgb)
        return WritePacked<std::uint16_t, 3, 3, false>(begin, kRgb16, image, MsbShift(real));
    if (real >= 9 && real <= 20 && info.bitDepth == 48 && bgr) {
        const unsigned shift = writerRealBitDepth == 20 ? 6 : MsbShift(writerRealBitDepth);
        return WritePacked<std::uint16_t, 3, 3, true>(begin, kRgb16, image, shift);
    }
    return false;
}

bool WritePlanarStrips(const BeginPage& begin, const CQuorinImage& image,
                       std::uint32_t writerRealBitDepth) {
    const ImageInfo& info = *image.GetImageInfo();
    const bool eightBit = writerRealBitDepth == 8;
    if (info.bitDepth != (eightBit ? 24u : 48u)) return false;
    const Planes planes = PlanesOf(image);
    const std::uint64_t planeBytes = std::uint64_t{info.width} * info.height * (eightBit ? 1 : 2);
    for (const std::uint8_t* plane : planes)
        if (!HoldsBytes(image, plane, planeBytes)) return false;
    const std::uint64_t rowBytes = std::uint64_t{info.bitDepth} * info.width / 8;
    if (eightBit)
        return WriteRows(begin, kRgb8, info.height, rowBytes,
                         InterleavedRows<std::uint8_t>(planes, info.width, 0));
    return WriteRows(
        begin, kRgb16, info.height, rowBytes,
        InterleavedRows<std::uint16_t>(planes, info.width, MsbShift(writerRealBitDepth)));
}

}  // namespace exporter::detail
