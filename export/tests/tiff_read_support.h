// Exported TIFF files read back through libtiff and libgeotiff (opened through the GeoTIFF
// wrapper so that its tags are known), with the tag numbers of each directory taken from the
// file's own bytes.
#pragma once

#include <geotiff/geotiffio.h>
#include <geotiff/xtiffio.h>
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Endian.h"
#include "platform/Text.h"

namespace tiff_test {

// A key gets a map entry only when the file holds it, so a stored 0 can be told from a missing
// key.
struct GeoKeys {
    std::map<int, int> shorts;      // key number to value
    std::map<int, double> doubles;  // key number to value
    std::string citation;
};

// Filled by ReadExif. When libtiff cannot load the directory, tags may still be filled while the
// other members stay empty.
struct Exif {
    std::vector<std::uint16_t> tags;  // entries in file order
    std::string version, dateTimeOriginal, subSecTime, subSecTimeOriginal;
    std::map<int, double> rationals;  // tag number to value, for the entries present
};

// One directory as ReadPage saw it. Numeric members keep their 0 when libtiff reports no value,
// and samples is empty when a row could not be read.
struct Page {
    std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
    std::uint16_t bits = 0, samplesPerPixel = 0, photometric = 0, compression = 0, planar = 0;
    std::uint16_t fillOrder = 0;  // 0 when the tag is absent
    float xResolution = 0, yResolution = 0;
    std::optional<std::string> dateTime;
    std::string copyright, artist;
    std::vector<std::uint16_t> tags;     // the directory's entries in file order
    std::vector<std::uint32_t> samples;  // rows top-down, samples interleaved
    std::optional<Exif> exif;
    std::optional<GeoKeys> geoKeys;
};

// A file that cannot be opened gives an empty vector, for which RawTags then returns no tags.
inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tag numbers of the directory at `offset`, as its entries lie in the file.
inline std::vector<std::uint16_t> RawTags(const std::vector<std::uint8_t>& file,
                                          std::uint64_t offset) {
    std::vector<std::uint16_t> tags;
    // A directory is a 2-byte entry count followed by 12-byte entries, each starting with its tag
    // number. With 16 entries at offset 8, the file must reach byte 8 + 2 + 192 = 202. A directory
    // that does not fit gives no tags at all, not a partial list.
    if (offset + 2 > file.size()) return tags;
    const auto count = platform::LoadLE<std::uint16_t>(file.data() + offset);
    if (offset + 2 + 12ull * count > file.size()) return tags;
    for (std::uint16_t i = 0; i < count; ++i)
        tags.push_back(platform::LoadLE<std::uint16_t>(file.data() + offset + 2 + 12 * i));
    return tags;
}

// An absent tag and an empty text both give "". The result is a copy, because the pointer belongs
// to libtiff and does not outlive a change of directory.
inline std::string TextField(TIFF* tiff, ttag_t tag) {
    char* text = nullptr;
    return TIFFGetField(tiff, tag, &text) && text != nullptr ? text : "";
}

// EXIF rationals are kept as float or double depending on the tag.
inline std::optional<double> RationalField(TIFF* tiff, ttag_t tag) {
    const TIFFField* field = TIFFFieldWithTag(tiff, tag);
    if (field == nullptr) return std::nullopt;
    // libtiff writes through the pointer with the size it has registered for the tag, so the
    // variable must match: 4 bytes means float, otherwise double. A wrong choice would overrun the
    // variable or leave half of it unset.
    if (TIFFFieldSetGetSize(field) == 4) {
        float value = 0;
        if (TIFFGetField(tiff, tag, &value)) return value;
    } else {
        double value = 0;
        if (TIFFGetField(tiff, tag, &value)) return value;
    }
    return std::nullopt;
}

// Leaves the EXIF directory current in the handle. The caller has to select the page's directory
// again before it reads page tags or moves to the next page.
inline Exif ReadExif(TIFF* tiff, const std::vector<std::uint8_t>& file, std::uint64_t offset) {
    Exif exif;
    exif.tags = RawTags(file, offset);
    if (!TIFFReadEXIFDirectory(tiff, offset)) return exif;
    std::uint8_t* version = nullptr;
    // The version is four characters without a terminating zero, hence the explicit length.
    if (TIFFGetField(tiff, EXIFTAG_EXIFVERSION, &version) && version != nullptr)
        exif.version.assign(reinterpret_cast<const char*>(version), 4);
    exif.dateTimeOriginal = TextField(tiff, EXIFTAG_DATETIMEORIGINAL);
    exif.subSecTime = TextField(tiff, EXIFTAG_SUBSECTIME);
    exif.subSecTimeOriginal = TextField(tiff, EXIFTAG_SUBSECTIMEORIGINAL);
    // Tags missing from the directory get no entry in the map, so a lookup can tell absence from
    // zero.
    for (const ttag_t tag : {EXIFTAG_EXPOSURETIME, EXIFTAG_FNUMBER, EXIFTAG_SHUTTERSPEEDVALUE,
                             EXIFTAG_APERTUREVALUE, EXIFTAG_FOCALLENGTH})
        if (const auto value = RationalField(tiff, tag)) exif.rationals[int(tag)] = *value;
    return exif;
}

// Works on the directory that is current in the handle, so it has to run while the page itself is
// selected.
inline std::optional<GeoKeys> ReadGeoKeys(TIFF* tiff) {
    GTIF* gtif = GTIFNew(tiff);
    if (gtif == nullptr) return std::nullopt;
    GeoKeys keys;
    for (const geokey_t key :
         {GTModelTypeGeoKey, GTRasterTypeGeoKey, GeogLinearUnitsGeoKey, ProjectedCSTypeGeoKey}) {
        unsigned short value = 0;
        // The return value is the number of values read; 1 means that the key exists and was
        // delivered.
        if (GTIFKeyGet(gtif, key, &value, 0, 1) == 1) keys.shorts[key] = value;
    }
    for (const geokey_t key : {ProjCenterEastingGeoKey, ProjCenterNorthingGeoKey}) {
        double value = 0;
        if (GTIFKeyGet(gtif, key, &value, 0, 1) == 1) keys.doubles[key] = value;
    }
    // The size passed is one less than the buffer, so the last of the 64 zeroed bytes stays a
    // terminator and a citation is read up to 63 characters.
    char citation[64] = {};
    if (GTIFKeyGet(gtif, GTCitationGeoKey, citation, 0, sizeof citation - 1) > 0)
        keys.citation = citation;
    GTIFFree(gtif);
    // A handle alone does not show that the page has geo data. When none of the keys asked for was
    // found, the page counts as having none.
    if (keys.shorts.empty() && keys.doubles.empty() && keys.citation.empty()) return std::nullopt;
    return keys;
}

// Reads the current directory and leaves it current on return, which ReadTiff needs to step on to
// the next page.
inline Page ReadPage(TIFF* tiff, const std::vector<std::uint8_t>& file) {
    Page page;
    page.tags = RawTags(file, TIFFCurrentDirOffset(tiff));
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &page.rowsPerStrip);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samplesPerPixel);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &page.compression);
    TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &page.planar);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &page.xResolution);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &page.yResolution);
    // Asked for only when the raw entries contain the tag, so that no library default can take the
    // place of the 0 that means absent.
    for (const std::uint16_t tag : page.tags)
        if (tag == TIFFTAG_FILLORDER) TIFFGetField(tiff, TIFFTAG_FILLORDER, &page.fillOrder);
    char* text = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_DATETIME, &text)) page.dateTime = text;
    page.copyright = TextField(tiff, TIFFTAG_COPYRIGHT);
    page.artist = TextField(tiff, TIFFTAG_ARTIST);

    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    for (std::uint32_t y = 0; y < page.height; ++y) {
        // One unreadable row discards the whole page's samples, so a damaged page cannot pass as a
        // shorter but valid one.
        if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) {
            page.samples.clear();
            break;
        }
        // Samples in a row, not bytes: 5 pixels of 3 samples give 15, which take 30 bytes of the
        // row at 16 bits.
        const std::size_t count = std::size_t{page.width} * page.samplesPerPixel;
        for (std::size_t i = 0; i < count; ++i)
            page.samples.push_back(page.bits == 16 ? platform::LoadLE<std::uint16_t>(&row[2 * i])
                                                   : row[i]);
    }
    // Geo keys come before EXIF, because reading EXIF switches the handle to another directory.
    page.geoKeys = ReadGeoKeys(tiff);
    std::uint64_t exifOffset = 0;
    if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exifOffset)) {
        // Remembered by index so that the page can be selected again after ReadExif.
        const tdir_t directory = TIFFCurrentDirectory(tiff);
        page.exif = ReadExif(tiff, file, exifOffset);
        TIFFSetDirectory(tiff, directory);
    }
    return page;
}

// Every page of the file; empty when libtiff cannot open it.
inline std::vector<Page> ReadTiff(const std::wstring& path) {
    const std::string name = platform::WideToUtf8(path);
    std::vector<Page> pages;
    TIFF* tiff = XTIFFOpen(name.c_str(), "r");
    if (tiff == nullptr) return pages;
    // Loaded once for all pages, since directory offsets count from the start of the file.
    const std::vector<std::uint8_t> file = FileBytes(name);
    // Opening has already read the first directory, so a page is taken before advancing. The loop
    // ends when there is no further directory to read.
    do {
        pages.push_back(ReadPage(tiff, file));
    } while (TIFFReadDirectory(tiff));
    XTIFFClose(tiff);
    return pages;
}

}  // namespace tiff_test
