// Errors of the library: every implementation object derives from YErrorDetect, records the code
// of its last operation (0 = success) and reports failures to the debugger output or a message
// box. Also the library's log lines and the one table of error texts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Codes that the library sets, named after their texts (ErrorText gives the texts).
enum ErrorCode : std::int32_t {
    kErrSuccess = 0,
    kErrExportAlreadyBegun = 3,
    kErrInvalidJpegMethod = 4,
    kErrExportNotBegun = 5,
    kErrNoImageData = 6,
    kErrInvalidDigitCount = 7,
    kErrConversionToBgr24 = 13,
    kErrConversionToBgrx = 14,
    kErrUnsupportedConversion = 15,
    kErrConversionYuv422 = 16,
    kErrConversionUvy422 = 17,
    kErrConversionUvy411 = 18,
    kErrConversionUvy444 = 19,
    kErrInvalidWriteHandle = 46,
    kErrNoSequenceOrInvalidImage = 47,
    kErrImageNotWritten = 48,
    kErrInvalidMagic = 49,
    kErrInvalidHeaderSize = 50,
    kErrInvalidAllocatedFrames = 51,
    kErrInvalidFrameRate = 52,
    kErrInvalidDataLength = 53,
    kErrInvalidWidth = 54,
    kErrInvalidHeight = 55,
    kErrInvalidBitDepth = 56,
    kErrInvalidImageSize = 57,
    kErrFormatNotSupportedBySequence = 58,
    kErrFileNotFound = 60,
    kErrCannotOpenFile = 61,
    kErrInvalidIndex = 62,
    kErrOutOfMemory = 63,
    kErrIncompatibleImageFormat = 64,
    kErrUserDataTooLarge = 65,
    kErrGdiDrawFailed = 66,
    kErrUnsupportedImageFormat = 68,
    kErrInPlayback = 70,
    kErrRewriteUnsupported = 72,
    kErrFeatureUnsupported = 73,
    kErrExportFailed = 77,
    kErrWrongMode = 86,
    kErrNoProcessingApplied = 107,
    kErrColorBalanceFailed = 108,
    kErrBayerConversionFailed = 109,
    kErrFunctionUnsupported = 135,
    kErrOutOfRange = 147,
    kErrH264ImageSize = 149,
    kErrH264Encoding = 150,
    kErrH264Decoding = 151,
    kErrAddTagFailed = 161,
    kErrKeyFrameNotFound = 162,
    kErrRegistryRead = 164,
    kErrRegistryWrite = 165,
    kErrWystrelFormat = 166,
    kErrInvalidLutFile = 167,
    kErrWriteError = 170,
    kErrCreateFileFailed = 171,
    kErrMalformedXml = 172,
    kErrMpeg4Encoding = 175,
    kErrMpeg4Decoding = 176,
    kErrHevcEncoding = 177,
    kErrHevcDecoding = 178,
    kErrDecoderNeedsMoreFrames = 179,
    kErrGpuBusy = 185,
};

// Log lines are built in this many wide characters (NUL included); longer lines are cut.
inline constexpr std::size_t kLogLineCapacity = 1024;

class YErrorDetect {
  public:
    YErrorDetect() = default;
    virtual ~YErrorDetect() = default;

    std::int32_t GetLastErrorCode() const { return lastError_; }
    void SetErrorReporting(bool logErrors, bool showErrorBox, bool verboseTrace);

    // Records `code`; a nonzero code is reported as the flags say (log line "Quorin: <text>",
    // message box "Quorin says..."). True exactly when the code is 0. Never fails.
    bool SetError(std::int32_t code) noexcept;

    // One log line with `text` when verbose tracing is on.
    void TraceText(std::wstring_view text) const;

  private:
    // Atomic: a playback thread records the codes of its reads, and reads the flags, while the
    // owner calls on.
    std::atomic<std::int32_t> lastError_{0};
    std::atomic<bool> logErrors_{true};
    std::atomic<bool> showErrorBox_{false};
    std::atomic<bool> verboseTrace_{true};
};

// The text of an error code. A code without a text logs "Quorin: Undocumented error <code>"
// (each call) and gets a fixed apology text. The texts are static.
const wchar_t* ErrorText(std::int32_t code);

// "Quorin: <text>\n" as one debugger line.
void LogText(std::wstring_view text);

// "Quorin: " followed by the formatted text, as one debugger line; no line feed is added (the
// formats end in "\n"). Wide string arguments need "%ls".
void LogPrintf(const wchar_t* format, ...);
