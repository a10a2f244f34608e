/*
 * Runs a camera frame through up to three stages: demosaicing, look-up table and colour matrix.
 * ProcessImage keeps a `current` pointer that moves from the source to a temporary image as stages
 * finish, and the last active stage writes to the output. Between stages, images are converted to
 * a layout the next one takes. The `inPlace` flag tells the caller whether the work stayed in the
 * source image; steps that write elsewhere clear it. A lock guards the demosaicer's algorithm
 * against changes during a conversion.
 */
#include "imaging/ImageColorProcessing.h"

#include <sys/stat.h>

#include "platform/ByteReader.h"
#include "platform/Registry.h"
#include "seqlib/Codes.h"

namespace {

// These formats stay on the 8-bit colour path of the LUT and matrix stages, even when their
// samples have more than 8 real bits.
bool IsYuvFormat(std::uint32_t format) {
    switch (format) {
        case kFormatYuv422:
        case kFormatYuv422_20Bit:
        case kFormatYuv422_10BitPacked:
        case kFormatYuv420Planar:
        case kFormatUvy422:
        case kFormatUvy411:
        case kFormatUvy444:
            return true;
        default:
            return false;
    }
}

// The format alone is not enough: kFormatBgr is used with both 24 and 48 bits a pixel.
bool IsOf(const CQuorinImage& image, std::uint32_t format, std::uint32_t bitDepth) {
    const ImageInfo& info = *image.GetImageInfo();
    return info.imageFormat == format && info.bitDepth == bitDepth;
}

// Whether the image's buffer holds its whole frame of `bitsPerPixel` bits a pixel.
bool HoldsFrame(const CQuorinImage& image, std::uint32_t bitsPerPixel) {
    // The width is widened to 64 bits before multiplying, so a large frame cannot wrap around and
    // pass as a small one.
    const ImageInfo& info = *image.GetImageInfo();
    return image.GetImageData()->plane0 != nullptr &&
           image.BufferCapacity() >= std::uint64_t{info.width} * info.height * bitsPerPixel / 8;
}

// A local image whose buffers are freed when it goes.
struct TemporaryImage : CQuorinImage {
    ~TemporaryImage() override { Release(true); }
};

// "KinectEnabled" (a DWORD, on when not 0) of the current user's "Software\Tessal". The viewer
// builds a colour processing for every frame it shows, so the value is read again only when
// the registry's store file has changed since the last read.
bool ReadKinectEnabled() {
    static std::mutex lock;
    static std::string cachedFile;
    static struct stat cachedStat {};
    static bool cachedValid = false, cachedValue = false;

    const platform::Registry registry = platform::Registry::CurrentUser();
    struct stat now {};
    // Without a store file the answer is false and the cache is marked invalid, so the next call
    // looks again.
    const bool exists = ::stat(registry.StoreFile().c_str(), &now) == 0;
    std::lock_guard guard(lock);
    // A rewritten file can keep its size, and a replaced one can carry the same time, so inode,
    // device, size and both parts of the modification time must match.
    const bool same = cachedValid && exists && cachedFile == registry.StoreFile() &&
                      now.st_ino == cachedStat.st_ino && now.st_dev == cachedStat.st_dev &&
                      now.st_size == cachedStat.st_size &&
                      now.st_mtim.tv_sec == cachedStat.st_mtim.tv_sec &&
                      now.st_mtim.tv_nsec == cachedStat.st_mtim.tv_nsec;
    if (same) return cachedValue;
    const auto value =
        exists ? registry.GetDword(L"Software\\Tessal", L"KinectEnabled") : std::nullopt;
    cachedValue = value.has_value() && *value != 0;
    cachedValid = exists;
    cachedFile = registry.StoreFile();
    cachedStat = now;
    return cachedValue;
}

}  // namespace

CQuorinImageColorProcessing::CQuorinImageColorProcessing() {
    {
        std::lock_guard guard(bayerLock_);
        bayer_.SetBayerAlg(BAYER_ALG_GRADIENT_CORRECTED);
    }
    bayer_.SetBayerPattern(BAYER_GBRG);
    converter_.SetReallocate(true);
    lut_.SetReallocate(true);
    lut_.EnableWhiteBalance(false);
    lut_.SetWhiteBalanceAlgorithm(0);
    lut_.SetColorBalance(0, 0, 0);
    SetErrorReporting(false, false, true);
    // Read here once, so a changed registry value reaches objects built later, not this one.
    skipByMetadata_ = ReadKinectEnabled();
}

CQuorinImageColorProcessing::~CQuorinImageColorProcessing() = default;

void CQuorinImageColorProcessing::SetBayerPattern(int pattern) {
    // A pattern out of range is ignored and the previous one stays in force.
    if (pattern < BAYER_GBRG || pattern > BAYER_RGGB) return;
    bayerPattern_ = pattern;
    bayer_.SetBayerPattern(static_cast<BAYERPATTERN>(pattern));
}

void CQuorinImageColorProcessing::SetBayerAlgorithm(int algorithm) {
    bayerAlgorithm_ = algorithm;
    std::lock_guard guard(bayerLock_);
    bayer_.SetBayerAlg(static_cast<BAYER_ALG>(algorithm));
}

// Sampling by more than 1 is done with the gradient-corrected algorithm, so any other is replaced
// first. Going back to factor 1 does not restore the earlier algorithm; that takes a call of
// SetBayerAlgorithm.
void CQuorinImageColorProcessing::SetSampleFactor(int factor) {
    {
        std::lock_guard guard(bayerLock_);
        if (factor != 1 && bayer_.GetBayerAlg() != BAYER_ALG_GRADIENT_CORRECTED) {
            bayer_.SetBayerAlg(BAYER_ALG_GRADIENT_CORRECTED);
        }
    }
    // Other factors leave the demosaicer's current one as it is.
    if (factor == 1 || factor == 2 || factor == 4 || factor == 8) bayer_.SetSampleFactor(factor);
}

int CQuorinImageColorProcessing::GetSampleFactor() {
    const int factor = bayer_.GetSampleFactor();
    return factor == 2 || factor == 4 || factor == 8 ? factor : 1;
}

void CQuorinImageColorProcessing::SetColorMatrix(double m0, double m1, double m2, double m3,
                                                 double m4, double m5, double m6, double m7,
                                                 double m8, double m9, double m10, double m11) {
    matrix_.SetCorrectMatrix(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11);
}

void CQuorinImageColorProcessing::GetColorMatrix(double* m0, double* m1, double* m2, double* m3,
                                                 double* m4, double* m5, double* m6, double* m7,
                                                 double* m8, double* m9, double* m10,
                                                 double* m11) const {
    matrix_.GetCorrectMatrix(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11);
}

// False does not have to mean an error: it is also the answer for a skipped frame and when every
// stage is off. The output is not touched in those two cases.
bool CQuorinImageColorProcessing::Process(CQuorinImage* source, CQuorinImage* output) {
    if (IsFrameSkipped(source)) return false;
    if (!bayerOn_ && !lutOn_ && !matrixOn_) return false;
    bool inPlace = false;
    return ProcessImage(source, output, &inPlace);
}

// Unlike Process, this starts with the flag true, which lets the LUT stage work in the source
// image. The caller must look at the flag afterwards to know which image holds the result.
bool CQuorinImageColorProcessing::ProcessEx(CQuorinImage* source, CQuorinImage* output,
                                            bool* inPlace) {
    if (!bayerOn_ && !lutOn_ && !matrixOn_) return false;
    if (IsFrameSkipped(source)) return false;
    bool local = true;
    // The caller may pass null when the answer is of no interest; the stages still need a flag to
    // read and write.
    bool* flag = inPlace ? inPlace : &local;
    *flag = true;
    return ProcessImage(source, output, flag);
}

// With the registry switch on, a frame is skipped when it has at least five metadata items and the
// one at index 2 holds the 32-bit value 0 or 4. A missing or unreadable item means the frame is
// processed.
bool CQuorinImageColorProcessing::IsFrameSkipped(const CQuorinImage* source) const {
    if (!skipByMetadata_ || source == nullptr || source->GetMetadataCount() < 5) return false;
    const YMetadata* item = source->GetMetadata(2);
    if (item == nullptr) return false;
    platform::ByteReader stored(item->Bytes());
    const std::int32_t value = stored.I32();
    return stored.Ok() && (value == 0 || value == 4);
}

// Makes the image fit `info` and reuses its buffer when that is large enough, so frames of a
// steady size need no new allocation.
bool CQuorinImageColorProcessing::PrepareOutput(CQuorinImage& image, const ImageInfo& info) {
    const std::uint64_t bytes = std::uint64_t{info.bitDepth} / 8 * info.height * info.width;
    if (*image.GetImageInfo() != info) {
        image.Release(false);
        image.SetImageInfo(info.width, info.height, info.bitDepth, info.realBitDepth,
                           info.imageSize, info.imageFormat);
    }
    if (image.GetImageData()->plane0 != nullptr && image.BufferCapacity() >= bytes) return true;
    // Eight spare bytes are requested on top: 640 x 480 at 24 bits asks for 921608 instead of
    // 921600.
    return image.EnsureBuffer(bytes + 8);
}

bool CQuorinImageColorProcessing::ProcessImage(CQuorinImage* source, CQuorinImage* output,
                                               bool* inPlace) {
    if (source == nullptr || output == nullptr) return SetError(kErrNoImageData);
    // Declared here because `current` may point to one of them until the last stage is done; their
    // buffers are freed on return.
    TemporaryImage bayered, lutInput, lutOutput, matrixInput;
    CQuorinImage* current = source;
    if (bayerOn_) {
        if (IsMonoFormat(source->GetImageInfo()->imageFormat)) {
            *inPlace = false;
            // With no stage to follow, the demosaicer writes straight to the output and is given
            // bayerRows_. The path below works on a temporary image and passes no rows.
            if (!lutOn_ && !matrixOn_) {
                const bool result = DemosaicImage(*source, *output, bayerRows_);
                output->GetImageData()->metadata.Assign(source->GetImageData()->metadata);
                return result;
            }
            DemosaicImage(*source, bayered, {});
            output->GetImageData()->metadata.Assign(source->GetImageData()->metadata);
            current = &bayered;
        } else if (!lutOn_ && !matrixOn_) {
            // A colour source has nothing to demosaic, so it is an error when this is the only
            // stage. With another stage on, the source goes on to that one unchanged.
            return SetError(kErrBayerConversionFailed);
        }
    }
    // The LUT stage clears this for grey images: their result is already in the output, and a
    // matrix run would overwrite it.
    bool matrixStage = true;
    // Taken after demosaicing, so a Bayer frame that went through the first stage counts as colour
    // from here on.
    const bool currentMono = IsMonoFormat(current->GetImageInfo()->imageFormat);
    // In 3D mode a grey image enters this stage even with the LUT switched off, because that is
    // where it is brought to grey output.
    if (lutOn_ || (lut_.Is3DLutMode() && currentMono)) {
        RunLutStage(current, *output, lutInput, lutOutput, inPlace, matrixStage);
    }
    if (matrixStage && matrixOn_ && !IsMonoFormat(current->GetImageInfo()->imageFormat)) {
        *inPlace = false;
        RunMatrixStage(*current, *output, matrixInput);
    }
    // In 1D mode a mono image with only the matrix on leaves here with nothing written but the
    // metadata list, as the stages define.
    output->GetImageData()->metadata.Assign(source->GetImageData()->metadata);
    return SetError(kErrSuccess);
}

// Picks the output layout, brings the source to a mono layout the demosaicer takes, and converts
// it. `output32_` wins over `keep16_`: a 12-bit source becomes 32-bit BGRX if it is set, otherwise
// 48-bit BGR with `keep16_` and 24-bit BGR without.
bool CQuorinImageColorProcessing::DemosaicImage(const CQuorinImage& source, CQuorinImage& target,
                                                std::span<const std::uint32_t> rows) {
    const ImageInfo& in = *source.GetImageInfo();
    eIMAGEFORMAT format = FORMAT_BGR;
    std::uint32_t bitDepth = 24, realBitDepth = 8;
    if (output32_) {
        format = FORMAT_BGRX;
        bitDepth = 32;
    } else if (in.realBitDepth > 8 && keep16_) {
        bitDepth = 48;
        realBitDepth = in.realBitDepth;
    }
    const bool support16 = bayer_.IsSupport16bit();
    const CQuorinImage* working = &source;
    TemporaryImage mono;
    const bool rawMono = in.imageFormat == kFormatMono || in.imageFormat == kFormatMonoBayer;
    // Plain mono and Bayer data go in directly if they have 8 bits or the demosaicer handles 16.
    // The rest is unpacked first, to 16 bits where that is supported and the source is deeper than
    // 8.
    if (!rawMono || !(support16 || in.bitDepth == 8)) {
        if (!support16 || in.bitDepth == 8) {
            converter_.ConvertToMono8(source, mono, false);
        } else {
            converter_.ConvertToMono16(source, mono, false);
        }
        working = &mono;
    }
    const ImageInfo& w = *working->GetImageInfo();
    // Also catches a failed conversion above, whose result is not checked there: the temporary
    // image then holds no full frame.
    if (!HoldsFrame(*working, w.bitDepth)) return SetError(kErrNoImageData);
    // Starting values only: DecideOutputImageFormat settles the final size and depth, and the
    // buffer is made from those.
    std::uint32_t width = in.width, height = in.height;
    {
        // Held from the decision to the end of the conversion. If another thread could set the
        // algorithm in between, the output might no longer match the buffer prepared for it.
        std::lock_guard guard(bayerLock_);
        const auto workingFormat = static_cast<eIMAGEFORMAT>(w.imageFormat);
        // A frame the demosaicer refuses is a failure, not an output of undefined pixels.
        if (!bayer_.DecideOutputImageFormat(workingFormat, w.width, w.height, w.bitDepth,
                                            w.realBitDepth, format, width, height, bitDepth,
                                            realBitDepth)) {
            return SetError(kErrBayerConversionFailed);
        }
        const std::uint64_t size = std::uint64_t{bitDepth} / 8 * height * width;
        // The size is stored in 32 bits, and PrepareOutput adds 8 to it; the limit keeps the sum
        // within 32 bits as well.
        if (size > 0xFFFFFFFFu - 8) return SetError(kErrBayerConversionFailed);
        const ImageInfo decided{width,
                                height,
                                bitDepth,
                                realBitDepth,
                                static_cast<std::uint32_t>(size),
                                static_cast<std::uint32_t>(format)};
        if (!PrepareOutput(target, decided)) return SetError(kErrOutOfMemory);
        if (!bayer_.RawConvert(working->GetImageData()->plane0, workingFormat, w.width, w.height,
                               w.bitDepth, w.realBitDepth, format, width, height, bitDepth,
                               realBitDepth, target.GetImageData()->plane0, rows)) {
            return SetError(kErrBayerConversionFailed);
        }
    }
    target.GetImageData()->timestamp = source.GetImageData()->timestamp;
    return true;
}

// Returns the image the LUT should read: `current` itself if its format is supported, otherwise a
// conversion in `temporary`. If the conversion fails, `current` comes back, so the result is never
// null.
CQuorinImage* CQuorinImageColorProcessing::PrepareLutInput(CQuorinImage* current,
                                                           CQuorinImage& temporary, bool* inPlace) {
    const ImageInfo& info = *current->GetImageInfo();
    if (lut_.IsFormatSupported(info.imageFormat)) return current;
    *inPlace = false;
    bool converted;
    if (IsMonoFormat(info.imageFormat)) {
        converted = info.realBitDepth == 8 ? converter_.ConvertToMono8(*current, temporary, false)
                                           : converter_.ConvertToMono16(*current, temporary, false);
    } else if (info.realBitDepth <= 8) {
        converted = converter_.ConvertToBGR24(*current, temporary, false);
    } else {
        // Sources deeper than 8 bits keep their depth if possible; the 24-bit conversion is tried
        // only when the 48-bit one fails.
        converted = converter_.ConvertToBGR48(*current, temporary, false) ||
                    converter_.ConvertToBGR24(*current, temporary, false);
    }
    return converted ? &temporary : current;
}

// Applies the table and decides where the result goes. `current` is a reference to the caller's
// pointer, so moving it to `lutOutput` makes the matrix stage read the LUT's result. `lutInput`
// and `lutOutput` belong to the caller and must outlive this call for that reason.
void CQuorinImageColorProcessing::RunLutStage(CQuorinImage*& current, CQuorinImage& output,
                                              CQuorinImage& lutInput, CQuorinImage& lutOutput,
                                              bool* inPlace, bool& matrixStage) {
    const ImageInfo& info = *current->GetImageInfo();
    const bool mono = IsMonoFormat(info.imageFormat);
    const bool deepSource = info.realBitDepth > 8;
    using Apply = void (CQuorinImageLutProcessing::*)(CQuorinImage*, CQuorinImage*, bool, bool*);
    const Apply colourOutput = output32_ ? &CQuorinImageLutProcessing::ApplyToBGRx
                                         : &CQuorinImageLutProcessing::ApplyToBGR24;
    if (lut_.Is3DLutMode()) {
        if (mono) {
            // The 3D table has no grey form: the image is only brought to grey output.
            *inPlace = false;
            if (lutHighBit_ && deepSource && keep16_) {
                converter_.ConvertToMono16(*current, output, false);
            } else {
                converter_.ConvertToMono8(*current, output, false);
            }
            matrixStage = false;
            return;
        }
        // With the matrix still to come, the result goes to a temporary image so that the output
        // is written once, at the end.
        CQuorinImage* target = matrixOn_ ? &lutOutput : &output;
        const Apply apply = lutHighBit_ && deepSource && keep16_
                                ? &CQuorinImageLutProcessing::ApplyToBGR48
                                : colourOutput;
        (lut_.*apply)(current, target, false, inPlace);
        // A flag that is still true means the LUT worked in `current` itself, so the pointer must
        // stay; `lutOutput` holds nothing then.
        if (target == &lutOutput && !*inPlace) current = &lutOutput;
        return;
    }
    CQuorinImage* input = PrepareLutInput(current, lutInput, inPlace);
    // 16-bit output is given up when a clip level above 0 is set, even if `keep16_` is on.
    const bool deep = keep16_ && lut_.GetImageClipLevel() <= 0;
    if (mono) {
        Apply apply;
        // Mode -1 stands for no pseudo colour, and the result stays grey. A 12-bit source with
        // `lutHighBit_` and `keep16_` on gives Mono16 at clip level 0 and Mono8 at clip level 1.
        // Any other mode gives a colour image.
        if (lutHighBit_ && lut_.GetMonoPseudoColorMode() == -1) {
            apply = deepSource && deep ? &CQuorinImageLutProcessing::ApplyToMono16
                                       : &CQuorinImageLutProcessing::ApplyToMono8;
        } else {
            apply = lutHighBit_ && deepSource && deep ? &CQuorinImageLutProcessing::ApplyToBGR48
                                                      : colourOutput;
        }
        (lut_.*apply)(input, &output, false, inPlace);
        matrixStage = false;
        return;
    }
    CQuorinImage* target = matrixOn_ ? &lutOutput : &output;
    // The depth is judged by the image before PrepareLutInput, so a 10-bit YUV source takes the
    // 8-bit colour output although its real depth is above 8.
    const Apply apply = deepSource && !IsYuvFormat(info.imageFormat) && deep
                            ? &CQuorinImageLutProcessing::ApplyToBGR48
                            : colourOutput;
    (lut_.*apply)(input, target, false, inPlace);
    if (target == &lutOutput && !*inPlace) current = &lutOutput;
}

// Chooses one of three corrections by layout, converts the input if it does not match, and writes
// the result to the output. A 12-bit BGR image is corrected in 48 bits and a 10-bit YUV image in
// 24, while `output32_` forces 32 bits for both.
void CQuorinImageColorProcessing::RunMatrixStage(CQuorinImage& current, CQuorinImage& output,
                                                 CQuorinImage& temporary) {
    const ImageInfo& info = *current.GetImageInfo();
    using Correction = bool (CIppColorMatrixCorrection::*)(const std::uint8_t*, std::uint32_t,
                                                           std::uint32_t, std::uint8_t*) const;
    CQuorinImage* input = &current;
    Correction correction;
    std::uint32_t bits;
    if (output32_) {
        if (!IsOf(current, kFormatBgrx, 32)) {
            converter_.ConvertToBGRx(current, temporary);
            input = &temporary;
        }
        correction = &CIppColorMatrixCorrection::BGR32ColorCorrection;
        bits = 32;
    } else if (info.realBitDepth > 8 && !IsYuvFormat(info.imageFormat)) {
        if (!IsOf(current, kFormatBgr, 48)) {
            converter_.ConvertToBGR48(current, temporary, false);
            input = &temporary;
        }
        correction = &CIppColorMatrixCorrection::BGR48ColorCorrection;
        bits = 48;
    } else {
        if (!IsOf(current, kFormatBgr, 24)) {
            converter_.ConvertToBGR24(current, temporary, false);
            input = &temporary;
        }
        correction = &CIppColorMatrixCorrection::BGR24ColorCorrection;
        bits = 24;
    }
    // A failed conversion leaves an input that does not hold its frame: nothing is applied.
    if (!HoldsFrame(*input, bits) || input->GetImageInfo()->bitDepth != bits) return;
    // When the caller uses one image as source and output, the input can be the output itself.
    // Preparing it could release the pixels about to be read, so the correction then runs in
    // place.
    if (input != &output && !PrepareOutput(output, *input->GetImageInfo())) return;
    const ImageInfo& m = *input->GetImageInfo();
    (matrix_.*correction)(input->GetImageData()->plane0, m.width, m.height,
                          output.GetImageData()->plane0);
    output.GetImageData()->timestamp = input->GetImageData()->timestamp;
}
