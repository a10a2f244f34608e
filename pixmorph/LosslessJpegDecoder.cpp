/*
 * Parses and decodes single-component lossless JPEG. ReadSetup walks the segments up to the scan
 * and gathers the frame, the Huffman tables, the restart interval and the predictor in a
 * ScanSetup, which all three public functions start from. Classification and header reading stop
 * there; decoding goes on to DecodeScan, which rebuilds the rows from top to bottom because each
 * one may be predicted from the row above. Sample width and predictor are template parameters, so
 * the inner loop does not branch on them. Refusals come back as false or an empty result, with a
 * debug line unless the setup is quiet.
 */
#include "pixmorph/LosslessJpeg.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pixmorph/detail/LosslessHuffman.h"
#include "pixmorph/detail/LosslessPrediction.h"
#include "pixmorph/detail/ScanBits.h"
#include "platform/ByteReader.h"
#include "platform/DebugOutput.h"

namespace pixmorph {

namespace {

using detail::HuffmanDecodeTable;

constexpr int kTableIds = 4;
constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kSof3 = 0xC3, kDht = 0xC4, kSos = 0xDA,
                       kDri = 0xDD, kDnl = 0xDC, kFirstRst = 0xD0, kLastRst = 0xD7;

// Returns false in every case, so that a caller can report and fail in one return statement.
bool Refuse(const wchar_t* why) {
    platform::DebugOutput(std::wstring(L"Lossless JPEG: ") + why + L"\n");
    return false;
}

bool IsFrameMarker(std::uint8_t marker) {
    // SOF0-SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != kDht && marker != 0xC8 && marker != 0xCC;
}

// The next marker at the reader: fill bytes FF before it are skipped. 0 when none is there.
std::uint8_t NextMarker(platform::ByteReader& in) {
    if (in.U8() != 0xFF) return 0;
    std::uint8_t marker = in.U8();
    // The Ok test ends the loop when the stream runs out within a run of fill bytes.
    while (marker == 0xFF && in.Ok())
        marker = in.U8();
    return in.Ok() ? marker : 0;
}

// What the segments before the scan say.
struct ScanSetup {
    LosslessJpegFrame frame;
    bool haveFrame = false;
    // Indexed by table id; an entry stays empty until a DHT segment defines it, and a later
    // definition of the same id replaces it.
    std::array<std::optional<HuffmanDecodeTable>, kTableIds> tables;
    std::uint32_t restartInterval = 0;
    int predictor = 0;
    int table = 0;
    std::size_t scanStart = 0;
    bool quiet = false;  // a probe of the stream's kind: refusals write no debug line

    bool Refuse(const wchar_t* why) const { return quiet ? false : pixmorph::Refuse(why); }
};

// The reader is taken by value, so reading here does not move the caller's. Fields are read first
// and judged after the Ok test, which keeps a short segment from being reported as a bad value.
bool ReadFrameHeader(platform::ByteReader segment, ScanSetup& setup) {
    LosslessJpegFrame& frame = setup.frame;
    frame.precision = segment.U8();
    frame.height = segment.U16BE();
    frame.width = segment.U16BE();
    const std::uint8_t components = segment.U8();
    segment.U8();  // component id
    const std::uint8_t sampling = segment.U8();
    if (!segment.Ok()) return setup.Refuse(L"short frame header");
    if (components != 1) return setup.Refuse(L"not a single-component frame");
    if (sampling != 0x11) return setup.Refuse(L"component sampling other than 1 x 1");
    if (frame.precision < 2 || frame.precision > 16) return setup.Refuse(L"precision outside 2-16");
    if (frame.height == 0) return setup.Refuse(L"height left to a DNL marker");
    if (frame.width == 0) return setup.Refuse(L"zero width");
    setup.haveFrame = true;
    return true;
}

bool ReadTables(platform::ByteReader segment, ScanSetup& setup) {
    // One DHT segment may hold several tables back to back, so this runs until the segment is used
    // up.
    while (segment.Remaining() > 0) {
        const std::uint8_t classAndId = segment.U8();
        detail::HuffmanDefinition definition;
        std::size_t total = 0;
        for (int length = 1; length <= detail::kMaxCodeLength; ++length) {
            definition.counts[length] = segment.U8();
            total += definition.counts[length];
        }
        const auto symbols = segment.Bytes(total);
        if (!segment.Ok()) return setup.Refuse(L"short Huffman table");
        // The high half of the byte is the class and the low half the id: 0x03 is class 0, id 3,
        // while 0x10 is class 1 and refused.
        if (classAndId >> 4 != 0 || (classAndId & 0x0F) >= kTableIds) {
            return setup.Refuse(L"Huffman table of another class or id");
        }
        definition.symbols.assign(symbols.begin(), symbols.end());
        setup.tables[classAndId & 0x0F] = HuffmanDecodeTable::Build(definition);
        if (!setup.tables[classAndId & 0x0F]) return setup.Refuse(L"invalid Huffman table");
    }
    return true;
}

bool ReadScanHeader(platform::ByteReader segment, ScanSetup& setup) {
    const std::uint8_t components = segment.U8();
    segment.U8();  // component id
    const std::uint8_t tables = segment.U8();
    const std::uint8_t predictor = segment.U8();
    segment.U8();  // end of selection
    const std::uint8_t approximation = segment.U8();
    if (!segment.Ok() || segment.Remaining() != 0) return setup.Refuse(L"bad scan header");
    if (components != 1) return setup.Refuse(L"not a single-component scan");
    if (predictor < 1 || predictor > detail::kPredictors)
        return setup.Refuse(L"predictor outside 1-7");
    if (approximation != 0) return setup.Refuse(L"point transform other than 0");
    // The table id sits in the high half: 0x20 selects table 2. The low half is ignored.
    setup.table = tables >> 4;
    setup.predictor = predictor;
    if (setup.table >= kTableIds || !setup.tables[setup.table]) {
        return setup.Refuse(L"scan without its Huffman table");
    }
    // The width is not zero here, because ReadFrameHeader refuses that and ReadSetup wants a frame
    // before a scan. Testing at the scan rather than at DRI lets DRI come before the frame header.
    if (setup.restartInterval % setup.frame.width != 0) {
        return setup.Refuse(L"restart interval not a whole number of rows");
    }
    return true;
}

enum class Reached { Scan, OtherFrame, Failed };

// Walks the segments from SOI to the first scan of a lossless frame.
Reached ReadSetup(std::span<const std::uint8_t> stream, ScanSetup& setup) {
    platform::ByteReader in(stream);
    if (in.U16BE() != 0xFF00 + kSoi) {
        setup.Refuse(L"no SOI");
        return Reached::Failed;
    }
    for (;;) {
        const std::uint8_t marker = NextMarker(in);
        // These markers carry no length field, so they cannot be walked over like a segment; none
        // of them belongs before the scan.
        if (marker == 0 || marker == kEoi || marker == kSoi ||
            (marker >= kFirstRst && marker <= kLastRst) || marker == 0x01) {
            setup.Refuse(L"no scan reached");
            return Reached::Failed;
        }
        const std::uint16_t length = in.U16BE();
        if (length < 2) {
            setup.Refuse(L"segment length below 2");
            return Reached::Failed;
        }
        // The length counts its own two bytes: 11 leaves 9 bytes of content. Taking the segment as
        // a whole moves the main reader past it, however much of it the handlers read.
        platform::ByteReader segment = in.Sub(length - 2);
        if (!in.Ok()) {
            setup.Refuse(L"segment runs past the stream");
            return Reached::Failed;
        }
        bool read = true;
        if (IsFrameMarker(marker)) {
            // Returned without a debug line, because for ClassifyJpeg this is an ordinary answer;
            // the other callers report it themselves.
            if (marker != kSof3) return Reached::OtherFrame;
            if (setup.haveFrame) {
                setup.Refuse(L"second frame header");
                return Reached::Failed;
            }
            read = ReadFrameHeader(segment, setup);
        } else if (marker == kDht) {
            read = ReadTables(segment, setup);
        } else if (marker == kDri) {
            setup.restartInterval = segment.U16BE();
            read = segment.Ok() || setup.Refuse(L"short restart interval");
        } else if (marker == kSos) {
            if (!setup.haveFrame) {
                setup.Refuse(L"scan before the frame header");
                return Reached::Failed;
            }
            if (!ReadScanHeader(segment, setup)) return Reached::Failed;
            // The main reader now stands right behind the SOS segment, at the first entropy-coded
            // byte.
            setup.scanStart = in.Position();
            return Reached::Scan;
        } else if (marker == kDnl) {
            read = setup.Refuse(L"DNL marker");
        }
        // APPn, COM, DQT and the like carry nothing the decoder needs.
        if (!read) return Reached::Failed;
    }
}

// Reconstructs one row; the first sample's prediction is given.
template <int Predictor, typename Sample>
struct ReconstructRow {
    // Decodes one difference per sample and adds it to the prediction. A bad code only sets
    // invalidCode and the row runs on with zero differences, so the caller has to test the flag
    // after each row.
    static void Run(detail::ScanBitReader& bits, const HuffmanDecodeTable& table, Sample* row,
                    const Sample* above, std::uint32_t width, std::int32_t firstPrediction,
                    bool& invalidCode) {
        std::int32_t left =
            static_cast<Sample>(firstPrediction + NextDifference(bits, table, invalidCode));
        row[0] = static_cast<Sample>(left);
        for (std::uint32_t x = 1; x < width; ++x) {
            const std::int32_t prediction =
                detail::Predict<Predictor>(left, above[x], above[x - 1]);
            // The cast makes the sum wrap as the coding expects: for 8-bit samples a prediction of
            // 250 plus a difference of 10 gives 4.
            left = static_cast<Sample>(prediction + NextDifference(bits, table, invalidCode));
            row[x] = static_cast<Sample>(left);
        }
    }

    static std::int32_t NextDifference(detail::ScanBitReader& bits, const HuffmanDecodeTable& table,
                                       bool& invalidCode) {
        bits.Fill();
        const HuffmanDecodeTable::Entry& entry = table.Look(bits.Peek());
        // The table lookup has three outcomes: code and extra bits resolved together, the code
        // alone, or a code too long for the table, which DecodeLong resolves.
        if (entry.kind == HuffmanDecodeTable::kWhole) [[likely]] {
            bits.Skip(entry.bits);
            return entry.difference;
        }
        int category = entry.symbol;
        if (entry.kind == HuffmanDecodeTable::kCode) {
            bits.Skip(entry.bits);
        } else {
            const auto code = table.DecodeLong(bits.Peek());
            if (!code) {
                invalidCode = true;
                return 0;
            }
            category = code->category;
            bits.Skip(code->length);
        }
        // Neither category has extra bits in the stream, so none may be taken; doing so would
        // shift all codes that follow.
        if (category == 16 || category == 0) return detail::ExtendDifference(0, category);
        return detail::ExtendDifference(bits.Take(category), category);
    }
};

// Moves `at` past the marker that ends an entropy-coded piece (skipping coded bytes the
// piece did not need) and returns it; 0 when the stream ends first.
std::uint8_t MarkerAfterScanData(const std::uint8_t*& at, const std::uint8_t* end) {
    while (end - at >= 2) {
        // FF 00 is a coded FF byte, not a marker, and is skipped as a pair; other bytes are
        // skipped singly.
        if (at[0] != 0xFF || at[1] == 0x00) {
            at += at[0] == 0xFF ? 2 : 1;
            continue;
        }
        // Steps by one only, since the second FF may itself begin the marker: FF FF D9 yields D9.
        if (at[1] == 0xFF) {
            ++at;
            continue;
        }
        const std::uint8_t marker = at[1];
        at += 2;
        return marker;
    }
    return 0;
}

template <typename Sample>
bool DecodeScan(std::span<const std::uint8_t> stream, const ScanSetup& setup, Sample* pixels) {
    const LosslessJpegFrame& frame = setup.frame;
    const HuffmanDecodeTable& table = *setup.tables[setup.table];
    const auto& rows = detail::PredictorTable<ReconstructRow, Sample>::kRows;
    // Without restarts the whole frame is one interval. Otherwise the division is exact and at
    // least 1: an interval of 1280 samples at width 640 is 2 rows.
    const std::uint32_t intervalRows =
        setup.restartInterval == 0 ? frame.height : setup.restartInterval / frame.width;
    const std::int32_t first = detail::FirstPrediction(frame.precision);
    const std::uint8_t* const end = stream.data() + stream.size();
    const std::uint8_t* at = stream.data() + setup.scanStart;
    detail::ScanBitReader bits(at, end);
    bool invalidCode = false;
    std::uint32_t interval = 0;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        Sample* row = pixels + std::size_t{y} * frame.width;
        if (y % intervalRows == 0) {
            if (y != 0) {
                at = bits.Position();
                const std::uint8_t marker = MarkerAfterScanData(at, end);
                // The counter holds the number of intervals already ended, so D0 is expected
                // first, D7 eighth and D0 again ninth.
                if (marker != kFirstRst + interval++ % 8) return Refuse(L"missing restart marker");
                // A fresh reader drops the padding bits left over from the interval before.
                bits = detail::ScanBitReader(at, end);
            }
            // An interval's first row uses predictor 1, the left neighbour, whatever the scan asks
            // for. The row itself is passed as the one above, since the frame's first row has
            // none.
            rows[1](bits, table, row, row, frame.width, first, invalidCode);
        } else {
            const Sample* above = row - frame.width;
            rows[setup.predictor](bits, table, row, above, frame.width, above[0], invalidCode);
        }
        if (invalidCode) return Refuse(L"invalid Huffman code");
        // Tested once per row, so a stream that ends early has its current row filled before it is
        // refused.
        if (bits.Overran()) return Refuse(L"scan data ends early");
    }
    at = bits.Position();
    // A missing EOI fails the decode even though all rows have been written by then.
    if (MarkerAfterScanData(at, end) != kEoi) return Refuse(L"no EOI behind the scan");
    return true;
}

}  // namespace

JpegKind ClassifyJpeg(std::span<const std::uint8_t> stream) {
    ScanSetup setup;
    setup.quiet = true;
    switch (ReadSetup(stream, setup)) {
        case Reached::Scan:
            return JpegKind::Lossless;
        case Reached::OtherFrame:
            return JpegKind::Other;
        case Reached::Failed:
            break;
    }
    // A stream that breaks after a valid SOF3 header still counts as lossless, so that it goes to
    // the lossless reader and is refused there with a reason.
    return setup.haveFrame ? JpegKind::Lossless : JpegKind::Unreadable;
}

std::optional<LosslessJpegFrame> ReadLosslessJpegFrame(std::span<const std::uint8_t> stream) {
    ScanSetup setup;
    const Reached reached = ReadSetup(stream, setup);
    if (reached == Reached::OtherFrame) Refuse(L"not a lossless frame");
    if (reached != Reached::Scan) return std::nullopt;
    return setup.frame;
}

bool DecodeLosslessJpeg(std::span<const std::uint8_t> stream, std::uint8_t* pixels,
                        std::size_t capacity) {
    ScanSetup setup;
    const Reached reached = ReadSetup(stream, setup);
    if (reached == Reached::OtherFrame) return Refuse(L"not a lossless frame");
    if (reached != Reached::Scan) return false;
    // Checked before DecodeScan, which writes rows without knowing the capacity.
    if (pixels == nullptr || setup.frame.ImageBytes() > capacity) {
        return Refuse(L"image does not fit the buffer");
    }
    if (setup.frame.BytesPerSample() == 1) return DecodeScan(stream, setup, pixels);
    // The samples are written through a uint16_t pointer, which needs an aligned address.
    if (reinterpret_cast<std::uintptr_t>(pixels) % alignof(std::uint16_t) != 0) {
        return Refuse(L"16-bit samples into an odd address");
    }
    return DecodeScan(stream, setup, reinterpret_cast<std::uint16_t*>(pixels));
}

}  // namespace pixmorph
