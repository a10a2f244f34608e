/*
 * Turns a DemoSettings into a finished sequence and its marker file, refusing bad settings and
 * names before the disk is touched. WriteDemoSequence checks its input, derives the marker path,
 * has WriteFiles build both files in a staging folder and then renames them into place. WriteFiles
 * renders the frames one by one into a single reused image, then saves the markers and fills in
 * the header before the flush and close. Frame and marker times both come from DemoFrameTime, so a
 * marker carries exactly the stamp of its frame. Failures travel up as false, with the reason in
 * `error`.
 */
#include "tools/DemoSequence.h"

#include <array>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/File.h"
#include "platform/Text.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Sequence.h"
#include "seqlib/SequenceHeader.h"
#include "seqlib/YImage.h"
#include "tools/DemoScene.h"
#include "video/VideoSequenceClasses.h"
#include "viewer/core/Description.h"
#include "viewer/core/EventMarkers.h"

namespace demo {
namespace {

// Indexed by the pattern number; the array's size is also the bound that CheckSettings tests.
constexpr std::array<const wchar_t*, 4> kPatternNames{L"GB-RG", L"GR-BG", L"BG-GR", L"RG-GB"};
constexpr std::uint32_t kMaxSide = 8192;

// Lets unique_ptr give the image back through YImage::DeleteImage on every exit from WriteFiles.
struct ImageDeleter {
    void operator()(YImage* image) const { YImage::DeleteImage(image); }
};

// Returns the reason for a refusal, or an empty string when the settings pass. Later code leans on
// these limits: Markers computes frames - 1, the frame time divides by the rate and Description
// indexes a table with the pattern.
std::wstring CheckSettings(const DemoSettings& s) {
    if (s.frames == 0 || s.frames > kMaxFrames) {
        return platform::FormatBounded(128, L"the frame count must lie in 1 .. %u", kMaxFrames);
    }
    if (s.width < 2 || s.height < 2 || s.width > kMaxSide || s.height > kMaxSide) {
        return platform::FormatBounded(128, L"width and height must lie in 2 .. %u", kMaxSide);
    }
    if (s.bayerPattern < 0 || s.bayerPattern >= static_cast<std::int32_t>(kPatternNames.size())) {
        return L"the Bayer pattern must be 0 .. 3";
    }
    // The negated form also refuses NaN, for which both comparisons are false.
    if (!(s.framesPerSecond > 0 && s.framesPerSecond <= 1000)) {
        return L"the frame rate must lie in (0, 1000]";
    }
    if (s.compression != kCompressionRaw && s.compression != kCompressionJpeg &&
        s.compression != kCompressionH264) {
        return L"the compression must be 0 (raw), 1 (JPEG) or 8 (H.264)";
    }
    if (s.compression == kCompressionH264 && (s.width % 32 != 0 || s.height % 32 != 0)) {
        return L"an H.264 demo needs a width and height that are multiples of 32";
    }
    return {};
}

const wchar_t* CodingName(std::int32_t compression) {
    switch (compression) {
        case kCompressionJpeg:
            return L"JPEG";
        case kCompressionH264:
            return L"H.264";
        default:
            return L"raw";
    }
}

// Needs settings that passed CheckSettings. The defaults give "300 frames of 640 x 480 raw Bayer
// (RG-GB) at 25 fps."
std::wstring Description(const DemoSettings& s) {
    return platform::FormatBounded(
        seqlib::kDescriptionUnits,
        L"Demo sequence: a time-lapse day over rolling hills with a bouncing ball. %u frames of "
        L"%u x %u %ls Bayer (%ls) at %g fps.",
        s.frames, s.width, s.height, CodingName(s.compression),
        kPatternNames[static_cast<std::size_t>(s.bayerPattern)], s.framesPerSecond);
}

// "2026-06-21 05:30:00.000 UTC"
std::wstring TimeString(const FrameTimestamp& time) {
    const std::time_t seconds = time.seconds;
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr) return {};
    // tm_year counts from 1900 and tm_mon from 0: June 2026 is held as 126 and 5.
    return platform::FormatBounded(64, L"%04d-%02d-%02d %02d:%02d:%02d.%03u UTC",
                                   utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                   utc.tm_min, utc.tm_sec, unsigned{time.milliseconds});
}

// The markers of the scene's moments: sunrise, the highest sun and sunset, every bounce of the
// ball, and one marker left invalid (the viewer lists it greyed and skips it on the slider).
CSequenceEventMarkers Markers(const DemoSettings& s) {
    struct Moment {
        std::uint32_t index;  // 0-based frame
        std::wstring name;
        std::wstring description;
        bool valid;
    };
    // Cannot wrap, as at least one frame is required. With 10 frames this is 9, which puts the
    // highest sun at index 4 and the invalid marker at index 2; with a single frame all four
    // moments share index 0.
    const std::uint32_t last = s.frames - 1;
    std::vector<Moment> moments{
        {0, L"Sunrise", L"The sun clears the hills", true},
        {last / 2, L"Highest sun", L"The sun at the top of its arc", true},
        {last, L"Sunset", L"The last light", true},
        {last / 4, L"Bird?", L"Not confirmed; kept as an invalid marker", false},
    };
    std::uint32_t bounce = 0;
    for (std::uint32_t index : BounceFrames(s.frames, s.framesPerSecond)) {
        moments.push_back({index, platform::FormatBounded(32, L"Bounce %u", ++bounce),
                           L"The ball touches the ground", true});
    }
    CSequenceEventMarkers markers;
    for (const Moment& moment : moments) {
        const FrameTimestamp time = DemoFrameTime(s, moment.index);
        viewer::EventMarker marker;
        marker.name = moment.name;
        marker.description = moment.description;
        // Markers count frames from 1, the scene from 0.
        marker.frameIndex = moment.index + 1;
        marker.timestamp = time.seconds;
        marker.timestampMilliseconds = time.milliseconds;
        marker.timeString = TimeString(time);
        marker.valid = moment.valid;
        markers.Add(marker);
    }
    return markers;
}

std::wstring LibraryError(const wchar_t* what, const std::wstring& path, std::int32_t code) {
    return platform::FormatBounded(1024, L"%ls %ls: %ls", what, path.c_str(), ErrorText(code));
}

// Writes the sequence and its marker file to the paths given.
bool WriteFiles(const std::wstring& path, const std::wstring& markerPath,
                const DemoSettings& settings, std::wstring& error) {
    RegisterVideoSequenceClasses();
    YSequence sequence;
    // The index goes to the stream beside the file, which moves with it.
    sequence.SetUseIndexFile(false);
    if (!sequence.Create(path.c_str(), settings.compression, 0, kJpegQuality, false)) {
        error = LibraryError(L"cannot create", path, sequence.GetLastErrorCode());
        return false;
    }
    const std::unique_ptr<YImage, ImageDeleter> image(YImage::CreateImage());
    if (image) image->Allocate(settings.width, settings.height, 8, 8, kFormatMonoBayer);
    // A failed allocation is recognised by the null data pointer, so this one test covers both the
    // image and its buffer.
    if (!image || image->GetData() == nullptr) {
        error = L"out of memory";
        return false;
    }
    const SceneGeometry geometry{settings.width, settings.height, settings.bayerPattern};
    // A view into the image's own buffer: RenderFrame draws straight into what Write stores, so
    // the image must not be reallocated during the loop.
    const std::span<std::uint8_t> samples(image->GetData(), image->GetImageSize());
    for (std::uint32_t index = 0; index < settings.frames; ++index) {
        RenderFrame(geometry, index, settings.frames, index / settings.framesPerSecond, samples);
        const FrameTimestamp time = DemoFrameTime(settings, index);
        image->SetTimestamp(time.seconds, time.milliseconds, time.microseconds);
        if (!sequence.Write(*image)) {
            error = LibraryError(L"cannot write a frame to", path, sequence.GetLastErrorCode());
            return false;
        }
    }

    // Saved before the header is flagged, so a failed save returns without kFlagEventMarkers
    // having been set.
    CSequenceEventMarkers markers = Markers(settings);
    if (!markers.Save(markerPath)) {
        error = L"cannot write the marker file " + markerPath;
        return false;
    }

    // The header setters only change the sequencer's copy: the flush writes them all.
    sequence.SetFrameRate(settings.framesPerSecond);
    sequence.SetBayerPattern(settings.bayerPattern);
    sequence.SetFlags(sequence.GetFlags() | kFlagEventMarkers);
    viewer::DescriptionField description;
    viewer::StoreDescription(Description(settings), description);
    sequence.SetDescription(description);
    sequence.Flush();
    // Closed explicitly because the result tells whether the header was written, which a
    // destructor could not return.
    if (!sequence.Close()) {
        error = L"cannot write the header of " + path;
        return false;
    }
    return true;
}

}  // namespace

// Rounds once, to whole microseconds since the start, and splits that by integer division, so
// rounding errors do not add up over the frames. At 30 fps index 31 gives 1033333 microseconds:
// the start plus 1 s, 33 ms and 333 us.
FrameTimestamp DemoFrameTime(const DemoSettings& settings, std::uint32_t index) {
    const std::int64_t micros = std::llround(index * 1e6 / settings.framesPerSecond);
    return {settings.startSeconds + static_cast<std::int32_t>(micros / 1000000),
            static_cast<std::uint16_t>(micros / 1000 % 1000),
            static_cast<std::uint16_t>(micros % 1000)};
}

std::wstring MarkerFileFor(const std::wstring& sequencePath) {
    constexpr std::wstring_view kSequence = L".seq", kMarkers = L".xml";
    const std::filesystem::path path(platform::WideToUtf8(sequencePath));
    std::wstring name = platform::Utf8ToWide(path.filename().string());
    // Only the file name is tested and rewritten, so a folder called "data.seq" keeps its name.
    // The match is case-sensitive.
    if (!name.ends_with(kSequence)) return {};
    // The search resumes behind each replacement: "a.seq.b.seq" becomes "a.xml.b.seq", then
    // "a.xml.b.xml".
    for (std::size_t at = name.find(kSequence); at != std::wstring::npos;
         at = name.find(kSequence, at + kMarkers.size())) {
        name.replace(at, kSequence.size(), kMarkers);
    }
    return platform::Utf8ToWide((path.parent_path() / platform::WideToUtf8(name)).string());
}

bool WriteDemoSequence(const std::wstring& path, const DemoSettings& settings,
                       std::wstring& error) {
    error = CheckSettings(settings);
    if (!error.empty()) return false;
    const std::wstring markerPath = MarkerFileFor(path);
    if (markerPath.empty()) {
        error = L"the sequence's file name must end in \".seq\"";
        return false;
    }

    // Both files are written in a staging folder beside the sequence and moved into place whole,
    // the sequence last: an interrupted run leaves no half-written demo behind.
    namespace fs = std::filesystem;
    // For "/data/demo.seq" the staging folder is "/data/.demo.seq.writing". It lies in the
    // target's own folder because a rename cannot cross file systems.
    const fs::path final(platform::WideToUtf8(path));
    std::string stagingName = ".";
    stagingName += final.filename().string();
    stagingName += ".writing";
    const fs::path staging = final.parent_path() / stagingName;
    const auto staged = [&](const std::wstring& file) {
        return platform::Utf8ToWide(
            (staging / fs::path(platform::WideToUtf8(file)).filename()).string());
    };
    std::error_code fault;
    // Clears what an interrupted run may have left; create_directories returns false for a folder
    // that already exists, which would count as a failure here.
    fs::remove_all(staging, fault);
    if (!fs::create_directories(staging, fault)) {
        error = L"cannot make the folder " + platform::Utf8ToWide(staging.string());
        return false;
    }
    bool written = WriteFiles(staged(path), staged(markerPath), settings, error);
    if (written) {
        written = platform::RenameFile(staged(markerPath), markerPath);
        // The index lives in a stream beside the file, so the sequence needs the rename that takes
        // it along.
        if (written && !platform::RenameWithIndexStream(staged(path), path)) {
            platform::DeleteFile(markerPath);  // the markers of a sequence that is not there
            written = false;
        }
        if (!written) error = L"cannot move the demo into place at " + path;
    }
    // Runs after success and failure alike; `written` is already settled, so a failed clean-up
    // does not change the result.
    fs::remove_all(staging, fault);
    return written;
}

}  // namespace demo
