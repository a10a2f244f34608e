/*
 * Tests the block codec directly and through CImageCompress. Round trips run a fixed set of frames
 * through the codings and efforts, and check the header, the bound and the decoded bytes, with
 * separate readers confirming the payload layout. The refusal tests start from valid blocks, cut
 * or alter them, and expect a failed decode, a zeroed frame and a single debug line. Fixed seeds
 * and computed patterns keep the hand-made frames the same from run to run.
 */
#include "kestrix/LosslessBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kestrix/ImageCompress.h"
#include "kestrix/tests/block_readers.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/SceneFrames.h"

namespace kestrix {
namespace {

using testing::Bytes;
using testing_support::PrintTo;

constexpr Coding kCodings[] = {Coding::Huffman, Coding::LZ, Coding::RLE};
constexpr LzEffort kEfforts[] = {LzEffort::Fast, LzEffort::Strong};

// Copied with memcpy because the frame length sits at offset 5, which is not aligned for a 32-bit
// load.
std::uint32_t Word(const Bytes& block, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, block.data() + at, 4);
    return value;
}

// The standard fixes the output of mt19937 for a given seed, so each seed names one particular
// frame.
Bytes Noise(std::size_t length, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(length);
    for (auto& b : bytes)
        b = std::uint8_t(random());
    return bytes;
}

// Runs of every length around the PackBits limits, with single bytes and pairs between them.
Bytes Runs() {
    Bytes bytes;
    // Lengths above 128 force a split: 129 becomes a repeat of 128 and one literal, 257 two
    // repeats of 128 and one literal.
    for (std::size_t length : {1, 2, 3, 127, 128, 129, 130, 255, 256, 257, 2, 1, 3, 1}) {
        // The value mixes the size so far with the run length, so that neighbouring runs differ
        // and do not merge: the first three are 1, 9 and 24.
        bytes.insert(bytes.end(), length, std::uint8_t(bytes.size() * 7 + length));
    }
    return bytes;
}

// Every byte value equally often: nothing to gain for a Huffman code.
Bytes EveryValue(std::size_t copies) {
    Bytes bytes;
    // 167 is odd, so each 256 consecutive steps visit every byte value once, and no two neighbours
    // are equal.
    for (std::size_t i = 0; i < copies * 256; ++i)
        bytes.push_back(std::uint8_t(i * 167));
    return bytes;
}

// One named frame for the parameterized test; the name labels the test case.
struct Content {
    const char* name;
    Bytes frame;
};

const Content kContents[] = {
    {"Empty", {}},
    {"OneByte", {0x5A}},
    {"Mono8Scene", testing_support::SceneFrame({64, 40, 1, 1, 255})},
    {"Mono16Scene12Bits", testing_support::SceneFrame({48, 32, 1, 2, 4095})},
    {"Bgr24Scene", testing_support::SceneFrame({40, 24, 3, 1, 255})},
    {"Noise", Noise(5000, 3)},
    {"NoiseOf128Bytes", Noise(128, 4)},
    {"Constant", Bytes(3001, 0x80)},
    {"RunsAroundTheLimits", Runs()},
    {"EveryValue", EveryValue(8)},
};

// The length word trims the buffer to the block, because callers pass one with spare bytes behind
// it. Only LZ needs the frame size from outside, as its payload does not state it.
std::optional<Bytes> ReadPayload(Coding coding, const Bytes& block, std::size_t frameSize) {
    const std::span<const std::uint8_t> payload =
        std::span(block).first(Word(block, 0)).subspan(kBlockHeaderSize);
    switch (coding) {
        case Coding::Huffman:
            return testing::ReadHuffman(payload);
        case Coding::LZ:
            return testing::ReadLz4(payload, frameSize);
        case Coding::RLE:
            return testing::ReadPackBits(payload);
    }
    return std::nullopt;
}

// Takes its frame from kContents; the codings and efforts are looped over inside the test.
class LosslessBlockRoundTrip : public ::testing::TestWithParam<Content> {};

// Every coding at both efforts: the block stays within the bound, states its length, coding
// and frame size, decodes bit-exactly, and its payload reads back with an independent reader.
TEST_P(LosslessBlockRoundTrip, DecodesBitExactWithinTheBound) {
    const Bytes& frame = GetParam().frame;
    for (const LzEffort effort : kEfforts) {
        for (const Coding coding : kCodings) {
            SCOPED_TRACE(::testing::Message()
                         << "coding " << int(coding) << " effort " << int(effort));
            LosslessBlockCodec codec(effort);
            const std::uint32_t bound = codec.Setup(int(coding), frame.size());
            ASSERT_EQ(bound, BlockBound(coding, frame.size()));
            // The 16 extra bytes are guards: the encoder is given only the first `bound` bytes, so
            // any change behind them is an overrun.
            Bytes block(bound + 16, 0xCD);
            const std::uint32_t length = codec.Encode(frame.data(), std::span(block).first(bound));
            ASSERT_GE(length, kBlockHeaderSize);
            ASSERT_LE(length, bound);
            EXPECT_TRUE(std::all_of(block.begin() + bound, block.end(),
                                    [](std::uint8_t b) { return b == 0xCD; }));
            EXPECT_EQ(Word(block, 0), length);
            EXPECT_EQ(block[4], std::uint8_t(coding));
            EXPECT_EQ(Word(block, 5), frame.size());

            // Filled with a value other than zero, so that bytes the decoder skipped would not
            // pass for decoded black pixels.
            Bytes decoded(frame.size(), 0xEE);
            // The whole buffer is passed, guards included, so this also shows that the length
            // word, not the buffer size, ends the block.
            ASSERT_TRUE(codec.Decode(block, decoded));
            EXPECT_EQ(decoded, frame);
            EXPECT_EQ(ReadPayload(coding, block, frame.size()), frame);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, LosslessBlockRoundTrip, ::testing::ValuesIn(kContents),
                         testing_support::CaseName());

TEST(LosslessBlockTest, BoundsAreReachedAndABlockThatDoesNotFitIsNotWritten) {
    // The Huffman bound is exact for a frame where every value is equally frequent.
    const Bytes flat = EveryValue(16);
    LosslessBlockCodec codec(LzEffort::Fast);
    const std::uint32_t bound = codec.Setup(int(Coding::Huffman), flat.size());
    // For these 16 * 256 = 4096 bytes that is 9 + 5 + 1280 + 4096 = 5390, with every value coded
    // in 8 bits.
    EXPECT_EQ(bound, kBlockHeaderSize + 5 + 5 * 256 + flat.size());
    Bytes block(bound);
    EXPECT_EQ(codec.Encode(flat.data(), block), bound);
    // One byte short of a block that fills its bound exactly, so the encode must fail.
    Bytes tooSmall(bound - 1, 0xCD);
    EXPECT_EQ(codec.Encode(flat.data(), tooSmall), 0u);

    // Noise grows every coding; none has room to spare below its block.
    const Bytes noise = Noise(4096, 9);
    for (const LzEffort effort : kEfforts) {
        for (const Coding coding : kCodings) {
            SCOPED_TRACE(int(coding));
            LosslessBlockCodec noisy(effort);
            noisy.Setup(int(coding), noise.size());
            Bytes full(noisy.Bound());
            const std::uint32_t length = noisy.Encode(noise.data(), full);
            // Confirms that the noise really did grow, so the case below tests a block larger than
            // its frame.
            ASSERT_GT(length, noise.size());
            // The length was just measured, so one byte less is the tightest buffer that must be
            // refused.
            Bytes shortBlock(length - 1);
            EXPECT_EQ(noisy.Encode(noise.data(), shortBlock), 0u);
        }
    }
}

TEST(LosslessBlockTest, SetupRefusesUnknownTypesAndFramesTooLarge) {
    struct Refused {
        std::int32_t coding;
        std::uint64_t frameSize;
    };
    // 257 would turn into 1 if it were cut to a byte before the check. The last entry has a valid
    // coding and fails by its size alone, one byte over the limit.
    for (const Refused r : {Refused{0, 100}, Refused{4, 100}, Refused{-1, 100}, Refused{257, 100},
                            Refused{2, kMaxFrameSize + 1}}) {
        SCOPED_TRACE(r.coding);
        testing_support::DebugCapture debug;
        LosslessBlockCodec codec(LzEffort::Strong);
        EXPECT_EQ(codec.Setup(r.coding, r.frameSize), 0u);
        EXPECT_FALSE(codec.Ready());
        // Counted before the calls below, which add debug lines of their own.
        EXPECT_EQ(debug.Lines().size(), 1u);
        // The buffers are large enough for 100 bytes in any coding, so the missing set-up is what
        // makes both calls fail.
        Bytes frame(100, 1), block(1000);
        EXPECT_EQ(codec.Encode(frame.data(), block), 0u);
        EXPECT_FALSE(codec.Decode(block, frame));
    }
    // A refused set-up leaves an earlier one undone.
    LosslessBlockCodec codec(LzEffort::Fast);
    // Ten bytes as run-length coding give a bound of 9 + 10 + 0 + 1 = 20, so the codec is ready
    // before the refused call.
    ASSERT_NE(codec.Setup(3, 10), 0u);
    EXPECT_EQ(codec.Setup(9, 10), 0u);
    EXPECT_FALSE(codec.Ready());
}

// A valid block of each coding for the damage cases.
struct Encoded {
    // Declared before the block and initialized with the frame ahead of the constructor body,
    // which uses both.
    LosslessBlockCodec codec{LzEffort::Fast};
    Bytes frame = testing_support::SceneFrame({30, 20, 1, 1, 255});
    Bytes block;

    explicit Encoded(Coding coding) {
        // Sized to the bound first so that the encode has room, then cut to the length it
        // returned; the block ends exactly at its last coded byte.
        block.resize(codec.Setup(int(coding), frame.size()));
        block.resize(codec.Encode(frame.data(), block));
    }

    // Decodes `stored` into a frame buffer of `capacity` bytes pre-filled with 0xEE; true when
    // the decode failed, left the frame zero and said why on the debug output.
    bool Refused(const Bytes& stored, std::size_t capacity) {
        testing_support::DebugCapture debug;
        Bytes out(capacity, 0xEE);
        const bool decoded = codec.Decode(stored, out);
        // With a buffer smaller than the frame, only the bytes that exist can be checked.
        const std::size_t zeroed = std::min(capacity, frame.size());
        // The single-line condition also catches a decode that reports one failure twice.
        return !decoded &&
               std::all_of(out.begin(), out.begin() + zeroed, [](auto b) { return b == 0; }) &&
               debug.Lines().size() == 1 && debug.Lines()[0].starts_with(L"Frame coder: ");
    }
};

TEST(LosslessBlockTest, EveryCutOfABlockIsRefused) {
    for (const Coding coding : kCodings) {
        Encoded encoded(coding);
        // Cuts 0 to 8 end inside the header. From 9 on the header is whole, and its length word
        // exceeds the bytes left.
        for (std::size_t cut = 0; cut < encoded.block.size(); ++cut) {
            SCOPED_TRACE(::testing::Message() << "coding " << int(coding) << " cut " << cut);
            const Bytes stored(encoded.block.begin(), encoded.block.begin() + cut);
            EXPECT_TRUE(encoded.Refused(stored, encoded.frame.size()));
        }
    }
}

TEST(LosslessBlockTest, DamagedBlocksAreRefused) {
    // A change to a valid block, to the output capacity, or to both; the functions capture
    // nothing, so plain function pointers can hold them.
    struct Damage {
        const char* name;
        void (*apply)(Bytes& block, std::size_t& capacity);
    };
    const Damage damages[] = {
        {"LengthBelowTheHeader", [](Bytes& b, std::size_t&) { b[0] = 8, b[1] = b[2] = b[3] = 0; }},
        {"LengthBeyondTheBytes", [](Bytes& b, std::size_t&) { b[0] += 1; }},
        {"LengthHuge", [](Bytes& b, std::size_t&) { b[3] = 0xFF; }},
        {"OtherCoding", [](Bytes& b, std::size_t&) { b[4] = b[4] == 1 ? 2 : 1; }},
        {"LongerFrame", [](Bytes& b, std::size_t&) { b[5] += 1; }},
        {"ShorterFrame", [](Bytes& b, std::size_t&) { b[5] -= 1; }},
        {"FrameBufferTooSmall", [](Bytes&, std::size_t& capacity) { --capacity; }},
        // The length word agrees with a payload that lost its last byte.
        {"PayloadCutToo",
         [](Bytes& b, std::size_t&) {
             // Both changes are needed: with the length word left alone, the header check would
             // refuse the block before the coder saw the shortened payload.
             b.pop_back();
             b[0] -= 1;
         }},
        {"PayloadWithAByteMore",
         [](Bytes& b, std::size_t&) {
             // To PackBits the added zero is a control byte announcing one literal that is not
             // there; the other two codings must notice a payload that does not end where it
             // should.
             b.push_back(0);
             b[0] += 1;
         }},
    };
    for (const Coding coding : kCodings) {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(::testing::Message() << "coding " << int(coding) << " " << damage.name);
            // Encoded anew for each damage, so no case sees the changes of another.
            Encoded encoded(coding);
            ASSERT_GT(encoded.block[0], 2);  // the length's low byte can move by one
            Bytes stored = encoded.block;
            std::size_t capacity = encoded.frame.size();
            damage.apply(stored, capacity);
            EXPECT_TRUE(encoded.Refused(stored, capacity));
        }
    }
}

TEST(LosslessBlockTest, DamagedPayloadsAreRefused) {
    // Damage aimed at one coding's payload; the header is made to agree with it afterwards.
    struct PayloadDamage {
        const char* name;
        Coding coding;
        void (*apply)(Bytes& payload);
    };
    // The pushed control byte 5 announces six literal bytes. The LZ4 token 0x0F means no literals
    // and then a match, so any nonzero offset points before the start of the output.
    const PayloadDamage damages[] = {
        // A count entry changed: the counts no longer add up to the byte count.
        {"HuffmanCountsShort", Coding::Huffman, [](Bytes& p) { p[5] -= 1; }},
        {"HuffmanByteCount", Coding::Huffman, [](Bytes& p) { p[0] += 1; }},
        // A last literal run whose bytes are missing.
        {"PackBitsLiteralCut", Coding::RLE, [](Bytes& p) { p.push_back(5); }},
        {"PackBitsRepeatPastTheFrame", Coding::RLE,
         [](Bytes& p) {
             // Control 129 stands for 257 - 129 = 128 repeated bytes. They come on top of runs
             // that already fill the frame exactly.
             p.insert(p.begin(), {129, 0});
         }},
        {"Lz4OffsetBeforeTheStart", Coding::LZ, [](Bytes& p) { p[0] = 0x0F; }},
    };
    for (const PayloadDamage& damage : damages) {
        SCOPED_TRACE(damage.name);
        Encoded encoded(damage.coding);
        Bytes payload(encoded.block.begin() + kBlockHeaderSize, encoded.block.end());
        damage.apply(payload);
        Bytes stored(encoded.block.begin(), encoded.block.begin() + kBlockHeaderSize);
        stored.insert(stored.end(), payload.begin(), payload.end());
        // The length word is rewritten because some damages change the payload size. The coding
        // and frame size stay valid, so the block passes the header checks and the refusal has to
        // come from the coder.
        const auto length = std::uint32_t(stored.size());
        std::memcpy(stored.data(), &length, 4);
        EXPECT_TRUE(encoded.Refused(stored, encoded.frame.size()));
    }
}

TEST(ImageCompressTest, TypesMapToTheirCodingsAndMoreBytesAfterTheBlockAreIgnored) {
    struct TypeCase {
        eCompressType type;
        Coding coding;
    };
    const Bytes frame = testing_support::SceneFrame({32, 16, 3, 1, 255});
    for (const TypeCase c :
         {TypeCase{COMPRESS_HUFFMAN, Coding::Huffman}, TypeCase{COMPRESS_LZ, Coding::LZ},
          TypeCase{COMPRESS_RLE, Coding::RLE}}) {
        SCOPED_TRACE(int(c.type));
        CImageCompress codec;
        const std::uint32_t bound = codec.InitCompress(c.type, frame.size());
        EXPECT_EQ(bound, BlockBound(c.coding, frame.size()));
        // A record buffer larger than the block, as a sequence's record holds it.
        Bytes record(bound + 8, 0xAB);
        ASSERT_TRUE(codec.EncodeImage(frame.data(), record.data(), record.size()));
        EXPECT_EQ(record[4], std::uint8_t(c.coding));
        // The 100 bytes past the frame show whether the decoder keeps to the frame size when the
        // buffer is larger.
        Bytes plane(frame.size() + 100, 0xEE);
        // The full record size is given as the available bytes, so at least eight bytes behind the
        // block have to be ignored.
        ASSERT_TRUE(codec.DecodeImage(record.data(), record.size(), plane.data(), plane.size()));
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), plane.begin()));
        EXPECT_TRUE(std::all_of(plane.begin() + frame.size(), plane.end(),
                                [](auto b) { return b == 0xEE; }));
    }
}

TEST(ImageCompressTest, MissingBuffersAreRefusedWithADebugLine) {
    const Bytes frame(500, 3);
    CImageCompress codec;
    Bytes block(codec.InitCompress(COMPRESS_RLE, frame.size()));
    Bytes plane(frame.size(), 0xEE);
    // Starts after InitCompress, so the count at the end covers only the encode and decode calls.
    testing_support::DebugCapture debug;
    EXPECT_FALSE(codec.EncodeImage(nullptr, block.data(), block.size()));
    // FrameCoder turns a null block into a capacity of 0 whatever size is passed, and the codec
    // then finds no room for the header.
    EXPECT_FALSE(codec.EncodeImage(frame.data(), nullptr, block.size()));
    EXPECT_FALSE(codec.DecodeImage(nullptr, block.size(), plane.data(), plane.size()));
    // The null block reads as empty and is refused, which still zeroes the 0xEE bytes of the valid
    // output buffer.
    EXPECT_EQ(plane, Bytes(frame.size(), 0));
    ASSERT_TRUE(codec.EncodeImage(frame.data(), block.data(), block.size()));
    // The block is valid here; the null image counts as a buffer of 0 bytes, too small for 500,
    // and nothing is written through it.
    EXPECT_FALSE(codec.DecodeImage(block.data(), block.size(), nullptr, plane.size()));
    // One line for each of the four refused calls; the successful encode in between adds none.
    EXPECT_EQ(debug.Lines().size(), 4u);
}

}  // namespace
}  // namespace kestrix
