/*
 * Feeds scripted HEVC streams to the exported decoder functions and checks the pictures handed to
 * the callback, then tests the bitstream buffer on its own. A chunk goes in through Decode, which
 * gives 0 on success and 1 on failure, and Frames::Collect records what comes out. Pictures arrive
 * one call late and the last one only at UnInit, so tests compare the full list of values after
 * Close. Tests that loop over cases also reset the runtime and empty frames_ each time.
 */
#include "MediaFixture.h"
#include "gpu/intel/media/BitstreamBuffer.h"
#include "gpu/intel/media/HevcDecoder.h"

namespace gpu::intel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the order of the parts and adds nothing between them, so a start code split from its NAL
// unit can be put on either side of a chunk border.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

struct Frames {
    struct Frame {
        std::int32_t width, height;
        std::uint8_t luma, chroma;    // first samples
        bool uniform;                 // every sample of the frame-buffer rows, read at pitch
        std::ptrdiff_t chromaOffset;  // from the luma plane
    };
    std::vector<Frame> delivered;
    // Records values rather than plane pointers, so nothing depends on the decoder's memory after
    // the callback returns. Rows are read at the width rounded up to 32, so for 1008 the pitch is
    // 1024 and the 16 bytes after each row are not looked at. The chroma plane has half the rows
    // at the same width in bytes.
    static void Collect(UserValue context, std::int32_t width, std::int32_t height,
                        std::uint8_t* luma, std::uint8_t* chroma) {
        const std::uint32_t pitch = AlignUp(width, 32);
        bool uniform = true;
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                uniform = uniform && luma[std::size_t(y) * pitch + x] == luma[0];
            }
        }
        for (std::int32_t y = 0; y < height / 2; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                uniform = uniform && chroma[std::size_t(y) * pitch + x] == chroma[0];
            }
        }
        // The context is the address of this object, as Context() made it. The pointer difference
        // has a meaning only with both planes in one allocation.
        reinterpret_cast<Frames*>(context)->delivered.push_back(
            {width, height, luma[0], chroma[0], uniform, chroma - luma});
    }
    UserValue Context() { return reinterpret_cast<UserValue>(this); }
    // HevcPicture fills the luma plane with a single byte, so the first luma sample is enough to
    // tell which picture arrived and in what order.
    std::vector<std::uint8_t> Values() const {
        std::vector<std::uint8_t> values;
        for (const Frame& frame : delivered)
            values.push_back(frame.luma);
        return values;
    }
};

class HevcDecoderTest : public MediaTest {
  protected:
    // The 1920 x 1080 given here differs from the size in header_ on purpose: delivered frames
    // must follow the stream's header.
    void* Open(std::int32_t unused = 0) {
        decoder_ = Intel_HEVCDecode_Init(unused, 1920, 1080, &Frames::Collect, frames_.Context());
        return decoder_;
    }
    std::int32_t Decode(const Bytes& chunk) {
        return Intel_HEVCDecode(decoder_, chunk.data(), static_cast<std::int32_t>(chunk.size()));
    }
    // UnInit still delivers the last picture, so frames_ has to be alive at this point. In the
    // destructor it is, since the body runs before the members are destroyed.
    void Close() {
        if (decoder_ != nullptr) {
            EXPECT_TRUE(Intel_HEVCDecode_UnInit(decoder_));
        }
        decoder_ = nullptr;
    }
    ~HevcDecoderTest() override { Close(); }

    Frames frames_;
    void* decoder_ = nullptr;
    const Bytes header_ = fake_mfx::HevcSequenceHeader(1008, 608, 1000, 600);
};

TEST_F(HevcDecoderTest, PicturesComeOneCallLateWithTheFrameBufferSizeAndTheLastAtUnInit) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Decode(Join({header_, fake_mfx::HevcPicture(5)})), 0);
    EXPECT_TRUE(frames_.delivered.empty());
    EXPECT_EQ(Decode(fake_mfx::HevcPicture(9)), 0);
    ASSERT_EQ(frames_.delivered.size(), 1u);
    Close();
    ASSERT_EQ(frames_.delivered.size(), 2u);
    EXPECT_EQ(frames_.Values(), Bytes({5, 9}));
    for (const Frames::Frame& frame : frames_.delivered) {
        EXPECT_EQ(frame.width, 1008);
        EXPECT_EQ(frame.height, 608);
        EXPECT_EQ(frame.chroma, frame.luma + 1);
        EXPECT_TRUE(frame.uniform);
        // 608 is 19 x 32, so the rounding adds no rows here and the offset is 1024 x 608 = 622,592
        // bytes.
        EXPECT_EQ(frame.chromaOffset, 1024 * 608);  // pitch 1024, luma rows rounded up to 32
    }
    const auto& init = fake_mfx::Seen().decodeInits;
    // Two chunks and the final drain still mean one initialisation.
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].AsyncDepth, 1);
    EXPECT_EQ(init[0].mfx.CodecId, MFX_CODEC_HEVC);
    EXPECT_EQ(fake_mfx::Seen().pluginLoads,
              std::vector<std::string>({"15dd936825ad475ea34e35f3f54217a6"}));
}

TEST_F(HevcDecoderTest, TheHeaderWaitsForTheFirstCallThatBringsData) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(fake_mfx::Seen().headerPicStructs.empty());
    EXPECT_EQ(Decode({}), 1);  // nothing buffered in complete-frame mode
    EXPECT_TRUE(fake_mfx::Seen().decodeInits.empty());
    EXPECT_EQ(Decode(fake_mfx::HevcPicture(3)), 1);  // no header in it yet: more data
    // The -10 is MFX_ERR_MORE_DATA. The call reports failure, but the bytes must stay buffered for
    // the next check to pass.
    EXPECT_TRUE(Logged(L"HEVC Decoder encoding Error ===-10"));
    EXPECT_EQ(Decode(header_), 0);  // the picture kept in the buffer decodes now
    Close();
    EXPECT_EQ(frames_.Values(), Bytes({3}));
}

// A header alone is enough to set the decoder up but yields no picture, so the call gives 1. That
// result is not final: the same decoder takes the picture in the next call.
TEST_F(HevcDecoderTest, AStepThatNeedsMoreDataFailsAndTheNextChunkGoesOn) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Decode(header_), 1);
    EXPECT_TRUE(Logged(L"HEVC Decoder encoding Error ===-10"));
    EXPECT_EQ(Decode(fake_mfx::HevcPicture(7)), 0);
    Close();
    EXPECT_EQ(frames_.Values(), Bytes({7}));
}

TEST_F(HevcDecoderTest, AStartCodeAtTheSeamIsKeptOnce) {
    const Bytes longCode = {0, 0, 0, 1}, shortCode = {0, 0, 1};
    const Bytes picture = fake_mfx::HevcPicture(2);
    // HevcPicture starts with a four-byte start code; dropping it leaves a NAL unit that relies on
    // the code at the end of the previous chunk.
    const Bytes nal(picture.begin() + 4, picture.end());  // without its start code
    struct Case {
        Bytes trailing, next, seen;
    };
    // A start code that ends one chunk and one that begins the next must not both reach the
    // decoder. When the lengths differ, as in the last case, the new chunk's longer code is the
    // one that stays.
    const Case cases[] = {
        {longCode, Join({longCode, nal}), Join({longCode, nal})},
        {longCode, nal, Join({longCode, nal})},  // its start code was the trailing one
        {shortCode, Join({shortCode, nal}), Join({shortCode, nal})},
        {shortCode, Join({longCode, nal}), Join({longCode, nal})},
    };
    for (const Case& c : cases) {
        fake_mfx::Reset();
        frames_ = {};
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(Decode(Join({header_, fake_mfx::HevcPicture(1), c.trailing})), 0);
        EXPECT_EQ(Decode(c.next), 0);
        ASSERT_EQ(fake_mfx::Seen().decodeInputs.size(), 2u);
        // Entry 1 is what the decoder was shown in the second call, so it holds the joined seam
        // without the first chunk's consumed bytes.
        EXPECT_EQ(fake_mfx::Seen().decodeInputs[1], c.seen);
        Close();
        EXPECT_EQ(frames_.Values(), Bytes({1, 2}));
    }
}

// Busy answers and unfinished sync points have to be retried inside the call: each call returns 0,
// and all four values arrive once and in order.
TEST_F(HevcDecoderTest, BusyDecodersAndLateSyncPointsLoseNoPicture) {
    fake_mfx::Configure().decodeBusy = 2;
    fake_mfx::Configure().syncOneCallLater = true;
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Decode(Join({header_, fake_mfx::HevcPicture(1)})), 0);
    for (std::uint8_t value = 2; value <= 4; ++value) {
        EXPECT_EQ(Decode(fake_mfx::HevcPicture(value)), 0);
    }
    Close();
    EXPECT_EQ(frames_.Values(), Bytes({1, 2, 3, 4}));
}

TEST_F(HevcDecoderTest, TheFirstArgumentIsNotRead) {
    for (const std::int32_t unused : {0, -1, 0x7FFFFFFF}) {
        fake_mfx::Reset();
        frames_ = {};
        ASSERT_NE(Open(unused), nullptr);
        EXPECT_EQ(Decode(Join({header_, fake_mfx::HevcPicture(4)})), 0);
        Close();
        EXPECT_EQ(frames_.Values(), Bytes({4}));
    }
}

// A negative length or a null pointer gives 1 and must add nothing to the buffer, so the good
// chunk that follows decodes as if it were the first.
TEST_F(HevcDecoderTest, BadChunksAreRefusedWithTheBufferKept) {
    ASSERT_NE(Open(), nullptr);
    const Bytes chunk = Join({header_, fake_mfx::HevcPicture(6)});
    EXPECT_EQ(Intel_HEVCDecode(decoder_, chunk.data(), -1), 1);
    EXPECT_EQ(Intel_HEVCDecode(decoder_, nullptr, 10), 1);
    EXPECT_EQ(Decode(chunk), 0);
    Close();
    EXPECT_EQ(frames_.Values(), Bytes({6}));
}

TEST_F(HevcDecoderTest, WithoutItsPluginOrSessionThereIsNoDecoder) {
    fake_mfx::Configure().plugins.clear();
    EXPECT_EQ(Open(), nullptr);
    // Reset brings the default plugins back, so the second failure comes from the refused sessions
    // alone.
    fake_mfx::Reset();
    fake_mfx::Configure().initResults = {{kImplHardwareAny, MFX_ERR_UNSUPPORTED},
                                         {kImplHardware, MFX_ERR_UNSUPPORTED}};
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(fake_mfx::Seen().initImplementations,
              std::vector<mfxIMPL>({kImplHardwareAny, kImplHardware}));
}

// Twenty bytes do not fit in 16, so the storage grows to 32. With 15 consumed, the five left are
// all 8s; they move to the front and the two new bytes follow. Then 7 + 40 = 47 exceeds 32 and the
// storage becomes 64.
TEST(BitstreamBufferTest, ChunksAppendBehindTheUnconsumedBytesAndTheStorageDoubles) {
    BitstreamBuffer buffer(16);
    ASSERT_TRUE(buffer.Append(Bytes(10, 7)));
    ASSERT_TRUE(buffer.Append(Bytes(10, 8)));
    EXPECT_EQ(buffer.Capacity(), 32u);
    EXPECT_EQ(buffer.Buffered().size(), 20u);
    buffer.Bitstream().DataOffset = 15;  // the decoder took 15 bytes
    buffer.Bitstream().DataLength = 5;
    // Braces give the two bytes 1 and 2, whereas Bytes(10, 7) in parentheses means ten bytes of
    // value 7.
    ASSERT_TRUE(buffer.Append(Bytes{1, 2}));
    EXPECT_EQ(Bytes(buffer.Buffered().begin(), buffer.Buffered().end()),
              Bytes({8, 8, 8, 8, 8, 1, 2}));
    EXPECT_EQ(buffer.Bitstream().DataOffset, 0u);
    ASSERT_TRUE(buffer.Append(Bytes(40, 9)));
    EXPECT_EQ(buffer.Capacity(), 64u);
    EXPECT_EQ(buffer.Buffered().size(), 47u);
}

}  // namespace
}  // namespace gpu::intel
