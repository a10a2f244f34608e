// tarnel-demo: writes the demo sequence (tools/DemoSequence.h) that the run script opens.
//   tarnel-demo <output.seq> [frames] [jpeg|h264]
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string_view>

#include "platform/Text.h"
#include "seqlib/Codes.h"
#include "tools/DemoSequence.h"

namespace {

// Returns the exit status for wrong arguments, 2, which keeps them apart from a failed write, 1.
int Usage() {
    std::cerr << "usage: tarnel-demo <output.seq> [frames] [jpeg|h264]\n"
              << "  writes a raw Bayer demo sequence of 1 to " << demo::kMaxFrames
              << " frames (default " << demo::DemoSettings{}.frames
              << ") and its event-marker file beside it (\".seq\" replaced by \".xml\");\n"
              << "  with jpeg the frames are JPEG-coded at quality " << demo::kJpegQuality
              << ", with h264 H.264-encoded\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) return Usage();
    demo::DemoSettings settings;
    // The coding is read only as the third argument, so a frame count must come before it:
    // "out.seq jpeg" takes "jpeg" for the count and ends in the usage text.
    if (argc == 4) {
        const std::string_view coding(argv[3]);
        if (coding == "jpeg") {
            settings.compression = kCompressionJpeg;
        } else if (coding == "h264") {
            settings.compression = kCompressionH264;
        } else {
            return Usage();
        }
    }
    if (argc >= 3) {
        const std::string_view text(argv[2]);
        std::uint32_t frames = 0;
        const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), frames);
        // from_chars stops at the first character that is not a digit, so the end test refuses
        // "12x", while `fault` covers text without a number and overflow. A count of 0 or above
        // kMaxFrames parses here and is refused by WriteDemoSequence, with exit status 1.
        if (fault != std::errc() || end != text.data() + text.size()) return Usage();
        settings.frames = frames;
    }
    const std::wstring path = platform::Utf8ToWide(argv[1]);
    std::wstring error;
    if (!demo::WriteDemoSequence(path, settings, error)) {
        std::cerr << "tarnel-demo: " << platform::WideToUtf8(error) << "\n";
        return 1;
    }
    std::cout << "tarnel-demo: wrote " << settings.frames << " frames to " << argv[1] << "\n";
    return 0;
}
