/*
 * Writes images as FITS files through CFITSIO, either as separate files per image or as one cube
 * that grows by a plane per image. Init sets mode and converter; ExportImage converts the image
 * into a shared work image, creates files when none are open and writes a plane to each; Close
 * ends a cube. files_ holds the open files, cached_ the image description that fixes the sample
 * layout, and status_ the CFITSIO status, reset before a group of calls and reported after. When
 * an image fails, single files are deleted and a cube is cut back to its complete planes.
 */
#include "export/FitsExporter.h"

// CFITSIO defines TBYTE, TSTRING, TRUE and the like: this file is its only user.
#include <fitsio.h>
#include <locale.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <span>

#include "export/detail/DebugText.h"
#include "platform/LibraryMessage.h"
#include "platform/Text.h"
#include "seqlib/Codes.h"

// One file of the image being written: its name, the sample of a pixel it holds (0 for mono
// images; 2, 1, 0 for the red, green and blue files) and its CFITSIO handle.
struct CFitsExporter::OutputFile {
    std::string name;
    int component = 0;
    // Null once closed, which makes a second CloseFiles skip the file.
    fitsfile* handle = nullptr;
};

namespace {

using exporter::detail::DebugText;

constexpr std::size_t kBaseNameCapacity = 255;  // characters kept of a cube's name
constexpr std::size_t kMaxFileName = 259;       // bytes of a file name

struct ComponentFile {
    const char* suffix;
    int component;
};
constexpr ComponentFile kMonoFiles[] = {{".fit", 0}};
// The components index pixels in the converter's BGR order, so red is sample 2.
constexpr ComponentFile kColourFiles[] = {{"_R.fit", 2}, {"_G.fit", 1}, {"_B.fit", 0}};

// How an image of a description is written: split into colour components or not, and with
// 8- or 16-bit samples.
struct Layout {
    bool colour;
    bool sixteen;
};

// CreateFiles, WritePlane and RollBackCube each derive the layout from cached_ again, so cached_
// must not change while files are open.
Layout LayoutOf(const ImageInfo& info) {
    switch (info.imageFormat) {
        case kFormatBgr10Packed:
        case kFormatBgr10PackedPhoenix:
        case kFormatRgb10PackedPhoenix:
        case kFormatBgr10Packed120:
            return {true, true};
        case kFormatBgr:
        case kFormatBgrPlanar:
        case kFormatRgb:
        case kFormatBgrx:
            // Sixteen-bit samples need a real depth of exactly 16 here, while the default case
            // below uses them for any depth but 8: a depth of 12 gives 8-bit samples for these
            // formats and 16-bit samples for mono.
            return {true, info.realBitDepth == 16};
        case kFormatYuv422:
        case kFormatYuv422_20Bit:
        case kFormatYuv422_10BitPacked:
        case kFormatYuv420Planar:
        case kFormatUvy422:
        case kFormatUvy411:
        case kFormatUvy444:
        case kFormatBgr555:
        case kFormatBgr565:
        case kFormatGrtDualImage:
            return {true, false};
        default:
            return {false, info.realBitDepth != 8};
    }
}

// The debug line of each way of writing a plane.
const char* PlaneLine(const Layout& layout) {
    if (layout.colour)
        return layout.sixteen ? "FitsExporter - ExportPacked48ToMonoFits - BitDeph = 16"
                              : "FitsExporter - ExportPacked24ToMonoFits - BitDeph = 8";
    return layout.sixteen ? "FitsExporter - ExportMono16ToMonoFits - BitDeph = 16"
                          : "FitsExporter - ExportMonoToFits - BitDeph = 8";
}

struct FormatName {
    std::uint32_t format;
    const char* name;
};
// Texts for the I_FORMAT header key. Several codes share a text, so the key does not identify the
// exact format.
constexpr FormatName kFormatNames[] = {
    {100, "FORMAT MONO"},
    {101, "FORMAT MONO BAYER"},
    {112, "FORMAT MONO (LE)"},
    {113, "FORMAT MONO BAYER (LE)"},
    {114, "FORMAT MONO (BE)"},
    {115, "FORMAT MONO BAYER (BE)"},
    {123, "FORMAT BGR10 PACKED"},
    {124, "FORMAT BGR10 PACKED PHOENIX"},
    {125, "FORMAT RGB10 PACKED PHOENIX"},
    {126, "FORMAT BGR10 PACKED 120"},
    {131, "FORMAT MONO PPACKED"},
    {133, "FORMAT MONO PPACKED"},
    {1006, "FORMAT MONO PPACKED"},
    {1012, "FORMAT MONO PPACKED"},
    {132, "FORMAT MONO BAYER PPACKED"},
    {134, "FORMAT MONO BAYER PPACKED"},
    {1009, "FORMAT MONO BAYER PPACKED"},
    {1013, "FORMAT MONO BAYER PPACKED"},
    {137, "FORMAT MONO PPACKED MSB"},
    {138, "FORMAT MONO BAYER PPACKED MSB"},
    {200, "FORMAT BGR PACKED"},
    {300, "FORMAT BGR PLANAR"},
    {400, "FORMAT RGB PACKED"},
    {500, "FORMAT BGRx PACKED"},
    {600, "FORMAT YUV422 PACKED"},
    {610, "FORMAT YUV422 10 bit"},
    {620, "FORMAT YUV422 10 PPACKED"},
    {630, "FORMAT YUV420 PLANAR"},
    {700, "FORMAT UVY422 PACKED"},
    {800, "FORMAT UVY411 PACKED"},
    {900, "FORMAT UVY444 PACKED"},
    {905, "FORMAT BGR 555 PACKED"},
    {906, "FORMAT BGR 565 PACKED"},
    {1003, "FORMAT PHOTON FOCUS DR MONO"},
    {1005, "FORMAT MONO 8 TAP 10 BIT"},
    {1007, "FORMAT PHOTON FOCUS DR BAYER"},
    {1008, "FORMAT GRT DUAL IMAGE RGB"},
    {1010, "FORMAT PHOTON FOCUS QR MONO"},
    {1011, "FORMAT PHOTON FOCUS QR BAYER"},
};

std::string FormatNameOf(std::uint32_t format) {
    for (const FormatName& entry : kFormatNames)
        if (entry.format == format) return entry.name;
    return "FORMAT UNKNOWN";
}

// "Thu Jan 01 00:00:00.005": weekday, month, zero-padded day and time of the local time, in
// English whatever the locale, with the milliseconds; empty when the time cannot be converted.
std::string TimeText(std::int32_t seconds, std::int32_t milliseconds) {
    // Created on the first call and kept for the rest of the run. If that fails it stays null, and
    // the test below returns an empty text before strftime_l could use it.
    static const locale_t kClassic = newlocale(LC_ALL_MASK, "C", nullptr);
    // localtime_r need not read the time zone setting by itself, so it is loaded first.
    tzset();
    const std::time_t time = seconds;
    std::tm parts{};
    char clock[32];
    if (kClassic == nullptr || localtime_r(&time, &parts) == nullptr ||
        strftime_l(clock, sizeof clock, "%a %b %d %H:%M:%S", &parts, kClassic) == 0)
        return {};
    char text[48];
    // The clock part is exactly 19 characters, as in "Thu Jan 01 00:00:00". The precision of 3
    // pads the milliseconds with zeros, so 5 becomes "005".
    std::snprintf(text, sizeof text, "%.19s.%.3hu", clock,
                  static_cast<unsigned short>(milliseconds));
    return text;
}

// Sample `component` of every three-sample pixel.
template <typename Sample>
void ExtractComponent(const std::uint8_t* pixels, std::uint64_t count, int component,
                      std::uint8_t* destination) {
    // Pixels must follow each other without row padding. With 16-bit samples and component 2,
    // pixel 1 is read from byte (1 * 3 + 2) * 2 = 10 and stored at byte 2. memcpy keeps this valid
    // for buffers that are not aligned for Sample.
    for (std::uint64_t i = 0; i < count; ++i)
        std::memcpy(destination + i * sizeof(Sample),
                    pixels + (i * 3 + static_cast<std::uint64_t>(component)) * sizeof(Sample),
                    sizeof(Sample));
}

}  // namespace

CFitsExporter::CFitsExporter() = default;

// A cube that is still open is completed here, but a failure to close cannot reach the caller;
// Close returns it.
CFitsExporter::~CFitsExporter() {
    CloseFiles();
    conversion_.Release(true);
}

// Mode 1 writes a cube, any other value separate files. The converter is kept as a pointer and
// must outlive the exports. A null baseName leaves an earlier name in place.
bool CFitsExporter::Init(std::uint8_t mode, CQuorinImageConverter* converter,
                         const wchar_t* baseName) {
    mode_ = mode;
    converter_ = converter;
    if (baseName != nullptr) {
        std::wstring name(baseName);
        if (name.size() > kBaseNameCapacity) name.resize(kBaseNameCapacity);
        baseName_ = std::move(name);
    }
    return true;
}

bool CFitsExporter::ExportImage(const CQuorinImage& image, const wchar_t* stem) {
    const ImageInfo& info = *image.GetImageInfo();
    const bool cube = mode_ == 1;
    if (converter_ == nullptr || stem == nullptr) return false;
    // Compared before cached_ is overwritten below. A refused image leaves cached_ alone, so the
    // cube still accepts the next image that matches.
    const bool describedAnew = ImageInfo::Differs(info, cached_);
    // The cube's axes and sample type are fixed by its first plane. Planes without open files mean
    // that the cube was closed, by Close or by a failed roll-back; starting again would replace
    // the finished files.
    if (cube && planes_ > 0 && (describedAnew || files_.empty())) {
        DebugText(files_.empty() ? "FitsExporter - ExportImage - the cube is closed after an error"
                                 : "FitsExporter - ExportImage - the image differs from the cube");
        return false;
    }
    if (describedAnew) cached_ = info;
    // WriteHeaderKeys reads these. It runs once per file, so a cube's header carries the time of
    // its first plane.
    timestampMilliseconds_ = image.GetImageData()->timestamp.milliseconds;
    timestampSeconds_ = image.GetImageData()->timestamp.seconds;

    // Converted first: an image that cannot be converted creates no file.
    const Layout layout = LayoutOf(cached_);
    bool converted = false;
    if (layout.colour) {
        converted = layout.sixteen ? converter_->ConvertToBGR48(image, conversion_, true)
                                   : converter_->ConvertToBGR24(image, conversion_, true);
    } else {
        converted = layout.sixteen ? converter_->ConvertToMono16(image, conversion_, true)
                                   : converter_->ConvertToMono8(image, conversion_, true);
    }
    if (!converted) {
        DebugText("FitsExporter - ExportImage - the image cannot be converted");
        return false;
    }
    // Separate files are created for each image, because files_ is emptied at the end of this
    // method; a cube creates its files with its first plane. Without a base name, the cube is
    // named after that first image's stem.
    if (files_.empty() && !CreateFiles(cube && baseName_ ? *baseName_ : std::wstring(stem)))
        return false;

    // The first failure skips the remaining files, so the files of a colour cube can briefly
    // differ in their number of planes. RollBackCube evens them out.
    bool written = true;
    for (OutputFile& file : files_)
        written = written && WritePlane(file, conversion_, file.component);
    if (!cube) {
        // CFITSIO may write buffered data only on closing, so a failed close fails the image too.
        // The call stands on its own line so that it also runs after a failed write.
        const bool closed = CloseFiles();
        written = written && closed;
        // Needs the names in files_, so it must come before the clear.
        if (!written) DeleteFiles();
        files_.clear();
    } else if (written) {
        // Counted after all files have the plane, since WritePlane computes its position and
        // RollBackCube its target size from this number.
        ++planes_;
    } else {
        RollBackCube();
    }
    return written;
}

// The files stay on disk. planes_ is left as it is, so after a cube with planes ExportImage
// refuses further images in cube mode.
bool CFitsExporter::Close() {
    const bool closed = CloseFiles();
    files_.clear();
    conversion_.Release(true);
    return closed;
}

// An existing file of a name is replaced. The names are taken literally: CFITSIO's extended
// file-name syntax (brackets, parentheses, a leading '!') would read parts of a path as
// options.
bool CFitsExporter::CreateFiles(const std::wstring& stem) {
    const std::string narrow = platform::WideToUtf8(stem);
    const bool colour = LayoutOf(cached_).colour;
    const std::span<const ComponentFile> kinds =
        colour ? std::span<const ComponentFile>(kColourFiles) : kMonoFiles;
    for (const ComponentFile& kind : kinds) {
        OutputFile file{narrow + kind.suffix, kind.component, nullptr};
        // The limit counts UTF-8 bytes including the suffix. A 255-character ASCII name just fits
        // as mono (255 + 4 = 259) but is refused for colour (255 + 6 = 261).
        if (file.name.size() > kMaxFileName) {
            DebugText("FitsExporter - CreateFiles - name too long: %s", file.name.c_str());
            // Removes the colour files that earlier rounds of the loop created, so no partial set
            // remains.
            DeleteFiles();
            return false;
        }
        ::unlink(file.name.c_str());
        ResetStatus();
        // This call fails when the file exists, hence the unlink before it. The unlink's result is
        // not checked; a file that could not be removed shows up as an error here.
        ffdkinit(&file.handle, file.name.c_str(), &status_);
        if (!ReportStatus()) {
            DeleteFiles();
            return false;
        }
        files_.push_back(std::move(file));
    }
    return true;
}

// Entries stay in files_ after closing, because DeleteFiles still needs their names.
bool CFitsExporter::CloseFiles() {
    bool closed = true;
    for (OutputFile& file : files_) {
        if (file.handle == nullptr) continue;
        ResetStatus();
        ffclos(file.handle, &status_);
        file.handle = nullptr;
        // ReportStatus stands on the left so that it runs, and clears the status, even after an
        // earlier file has failed.
        closed = ReportStatus() && closed;
    }
    return closed;
}

void CFitsExporter::DeleteFiles() {
    CloseFiles();
    for (const OutputFile& file : files_)
        ::unlink(file.name.c_str());
    files_.clear();
}

bool CFitsExporter::WritePlane(OutputFile& file, const CQuorinImage& converted, int component) {
    const Layout layout = LayoutOf(cached_);
    const ImageInfo& info = *converted.GetImageInfo();
    // Multiplied in 64 bits: 70000 x 70000 pixels are 4,900,000,000, more than 32 bits hold.
    const std::uint64_t count = std::uint64_t{info.width} * info.height;
    const std::size_t sampleBytes = layout.sixteen ? 2 : 1;
    std::uint8_t* samples = converted.GetImageData()->plane0;
    DebugText("%s", PlaneLine(layout));
    if (layout.colour) {
        try {
            // The buffer is reused for the next component and image. Mono images skip it and are
            // written straight from the converted plane.
            componentBuffer_.resize(count * sampleBytes);
        } catch (const std::bad_alloc&) {
            DebugText("FitsExporter - out of memory for %llu samples",
                      static_cast<unsigned long long>(count));
            return false;
        }
        if (layout.sixteen)
            ExtractComponent<std::uint16_t>(samples, count, component, componentBuffer_.data());
        else
            ExtractComponent<std::uint8_t>(samples, count, component, componentBuffer_.data());
        samples = componentBuffer_.data();
    }
    // FITS has no unsigned 16-bit type. CFITSIO stores such samples as signed values with an
    // offset of 32768, so 40000 is kept as 7232 and readers add the offset back.
    const int bitpix = layout.sixteen ? USHORT_IMG : BYTE_IMG;
    const int datatype = layout.sixteen ? TUSHORT : TBYTE;
    // Gives colour images an extra debug line on failure; for mono images the null makes
    // ReportStatus log the CFITSIO message alone.
    const auto context = [&](const char* line) { return layout.colour ? line : nullptr; };
    ResetStatus();
    if (mode_ != 1) {
        long axes[2] = {static_cast<long>(info.width), static_cast<long>(info.height)};
        ffcrim(file.handle, bitpix, 2, axes, &status_);
        if (!ReportStatus(context("ExportSingleFIT - fits_create_img error")) ||
            !WriteHeaderKeys(file))
            return false;
        ffppr(file.handle, datatype, 1, static_cast<LONGLONG>(count), samples, &status_);
        return ReportStatus(context("ExportSingleFIT - fits_write_img error"));
    }
    // The third axis already counts the plane about to be written.
    long axes[3] = {static_cast<long>(info.width), static_cast<long>(info.height),
                    static_cast<long>(planes_ + 1)};
    // The first plane creates the image and its header keys; later planes just lengthen the third
    // axis.
    if (planes_ == 0) {
        ffcrim(file.handle, bitpix, 3, axes, &status_);
        if (!ReportStatus(context("ExportMultiFIT - fits_create_img error")) ||
            !WriteHeaderKeys(file))
            return false;
    } else {
        ffrsim(file.handle, bitpix, 3, axes, &status_);
        if (!ReportStatus(context("ExportMultiFIT - fits_resize_img error"))) return false;
    }
    // CFITSIO counts elements from 1. For 100 x 50 pixels, a plane has 5000 samples, and the third
    // plane (planes_ is 2) starts at 1 + 2 * 5000 = 10001.
    const LONGLONG first = 1 + static_cast<LONGLONG>(planes_ * count);
    ffppr(file.handle, datatype, first, static_cast<LONGLONG>(count), samples, &status_);
    if (!ReportStatus(context("ExportMultiFIT - fits_write_img error"))) return false;
    // The plane counts once it and the header that counts it are in the file.
    ffflus(file.handle, &status_);
    return ReportStatus();
}

// Must follow the creation of the image, whose header receives the keys. It stops at the first key
// that fails, and WritePlane then writes no pixels.
bool CFitsExporter::WriteHeaderKeys(OutputFile& file) {
    std::string firstComment = " Flexible Image  ";
    std::string secondComment = "Transport System";
    std::string format = FormatNameOf(cached_.imageFormat);
    // TLONG makes CFITSIO read a long through the pointer, so the values are copied into variables
    // of that type.
    long realBitDepth = cached_.realBitDepth;
    long imageSize = cached_.imageSize;
    // An empty text, from a time that could not be converted, still gives a T_STMP key with an
    // empty value.
    std::string time = TimeText(timestampSeconds_, timestampMilliseconds_);
    fitsfile* handle = file.handle;
    ffuky(handle, TSTRING, "COMMENT", firstComment.data(), "TESSAL INC", &status_);
    if (!ReportStatus()) return false;
    ffuky(handle, TSTRING, "COMMENT", secondComment.data(), "TESSAL INC", &status_);
    if (!ReportStatus()) return false;
    ffuky(handle, TSTRING, "I_FORMAT", format.data(), " Image Format ", &status_);
    if (!ReportStatus()) return false;
    ffuky(handle, TLONG, "BITDEPHR", &realBitDepth, " Real Bit depth ", &status_);
    if (!ReportStatus()) return false;
    ffuky(handle, TLONG, "SIZEBYTE", &imageSize, " Image size ", &status_);
    if (!ReportStatus()) return false;
    // Adds the DATE key with the time of writing, as opposed to the image's own time in T_STMP.
    ffpdat(handle, &status_);
    if (!ReportStatus()) return false;
    ffuky(handle, TSTRING, "T_STMP", time.data(), "time stamp ", &status_);
    return ReportStatus();
}

// A clean start for the calls that follow: status 0 and no messages of earlier calls.
void CFitsExporter::ResetStatus() {
    // CFITSIO functions return at once when they are handed a nonzero status, so a leftover error
    // would turn the next calls into no-ops.
    status_ = 0;
    ffcmsg();
}

// The status with every message on CFITSIO's stack, as one line; the status is then cleared.
bool CFitsExporter::ReportStatus(const char* context) {
    if (status_ == 0) return true;
    std::string messages;
    char message[FLEN_ERRMSG];
    // ffgmsg takes the oldest message off the stack and returns 0 when none is left, so the loop
    // also empties the stack.
    while (ffgmsg(message) != 0) {
        if (!messages.empty()) messages += ' ';
        messages += message;
    }
    // An error can come without a message; the short text for the status code is used then.
    if (messages.empty()) {
        ffgerr(status_, message);
        messages = message;
    }
    platform::LibraryMessage(
        "CFITSIO", "Fits exporter - Error #" + std::to_string(status_) + " - " + messages);
    if (context != nullptr) DebugText("%s", context);
    // Cleared after the number has gone into the message. The return value is now the sole sign of
    // the failure, so callers must act on it.
    status_ = 0;
    return false;
}

// What the failed image added is taken back from every file; a cube that cannot be brought
// back is closed, with the planes that were flushed before. Without a plane there is no cube
// to keep: its files go.
void CFitsExporter::RollBackCube() {
    // With planes_ at 0 and files_ empty, the next image can start the cube afresh.
    if (planes_ == 0) {
        DeleteFiles();
        return;
    }
    const Layout layout = LayoutOf(cached_);
    bool restored = true;
    for (OutputFile& file : files_) {
        // planes_ does not include the failed image. If the fourth plane fails, planes_ is 3 and
        // each file is set to 3 planes, whether or not it had already grown to 4.
        long axes[3] = {static_cast<long>(cached_.width), static_cast<long>(cached_.height),
                        static_cast<long>(planes_)};
        ResetStatus();
        ffrsim(file.handle, layout.sixteen ? USHORT_IMG : BYTE_IMG, 3, axes, &status_);
        // Flushed so that the header on disk shows the restored size; skipped when the resize
        // failed, to keep that error for the report.
        if (status_ == 0) ffflus(file.handle, &status_);
        restored = ReportStatus() && restored;
    }
    if (!restored) {
        // Closes without deleting, unlike DeleteFiles. With files_ empty and planes_ above 0,
        // ExportImage refuses all further images for this cube.
        CloseFiles();
        files_.clear();
    }
}
