/*
 * Feeds JPEGs to the Intel JPEG decoder's exports over a fake media runtime and checks the
 * pictures that come back. Jpeg codes a synthetic ramp, Decode passes the bytes to the handle from
 * Open, and the decoder hands the picture to Pictures::Collect, which copies out plane 1. The
 * callback carries no pitch or step, so a test sets both in pictures_ before it decodes. Tests
 * that loop over decoders reset the fake first, then configure it, then open; they un-initialise
 * the handle and null decoder_ before the next round.
 */
#include <turbojpeg.h>

#include <cstring>

#include "MediaFixture.h"
#include "gpu/intel/media/JpegDecoder.h"
#include "gpu/reference/ReferenceEncoder.h"
#include "tests/support/JpegTestFrames.h"
#include "tests/support/SceneFrames.h"

namespace gpu::intel {
namespace {

// A JPEG of `pixels` (1 or 3 bytes a pixel) from libjpeg-turbo.
std::vector<std::uint8_t> Jpeg(const std::vector<std::uint8_t>& pixels, int width, int height,
                               bool grey) {
    tjhandle encoder = tjInitCompress();
    // A null buffer with size 0 makes tjCompress2 allocate the output itself, which is why the
    // bytes are copied into the vector before tjFree releases them.
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    // The pitch of 0 means tightly packed rows, as Ramp writes them. Colour is coded as 4:2:0, so
    // its chroma has half the resolution each way.
    EXPECT_EQ(tjCompress2(encoder, pixels.data(), width, 0, height, grey ? TJPF_GRAY : TJPF_RGB,
                          &bytes, &size, grey ? TJSAMP_GRAY : TJSAMP_420, 95, 0),
              0);
    std::vector<std::uint8_t> jpeg(bytes, bytes + size);
    tjFree(bytes);
    tjDestroy(encoder);
    return jpeg;
}

// A grey ramp, as grey samples or as R = G = B.
std::vector<std::uint8_t> Ramp(int width, int height, int channels) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The sum stays inside a byte: for 1000 x 600 the last pixel is 40 + 149 + 49 = 238,
            // so the cast loses nothing.
            const auto value = static_cast<std::uint8_t>(40 + (x * 150 / width + y * 50 / height));
            std::memset(&pixels[(std::size_t(y) * width + x) * channels], value, channels);
        }
    }
    return pixels;
}

// The plane pointers are kept only to compare their distances from each other; pixel checks use
// the copy in samples.
struct Picture {
    std::int32_t width = 0, height = 0, layout = -1;
    std::uint8_t *plane1 = nullptr, *plane2 = nullptr, *plane3 = nullptr;
    std::vector<std::uint8_t> samples;  // plane 1's samples, read at the layout's pitch
};

struct Pictures {
    std::vector<Picture> delivered;
    std::uint32_t pitch = 0;  // bytes a row for `samples`
    std::uint32_t step = 1;   // bytes from one sample of plane 1 to the next

    // Static, so that it can be passed as a plain function pointer; the object comes back through
    // the context value that Context made from its address.
    static void Collect(UserValue context, std::int32_t width, std::int32_t height,
                        std::int32_t layout, std::uint8_t* plane1, std::uint8_t* plane2,
                        std::uint8_t* plane3) {
        auto* self = reinterpret_cast<Pictures*>(context);
        Picture picture{width, height, layout, plane1, plane2, plane3, {}};
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                // With a pitch of 4096 and a step of 4, the sample at x = 2, y = 1 is byte 4096 +
                // 8 = 4104. Row padding and the other components are skipped, so samples holds
                // exactly width * height values.
                picture.samples.push_back(plane1[std::size_t(y) * self->pitch + x * self->step]);
            }
        }
        self->delivered.push_back(std::move(picture));
    }
    UserValue Context() { return reinterpret_cast<UserValue>(this); }
};

// Owns at most one open decoder. The destructor un-initialises whatever decoder_ still holds, also
// after a failed ASSERT has left the test early, so a test that closes the handle itself must null
// decoder_ or it would be closed twice.
class JpegDecoderTest : public MediaTest {
  protected:
    // Overwrites decoder_, so an earlier handle has to be closed first. Assigning a new value to
    // pictures_ keeps its address, and with it the context given here.
    void* Open(std::int32_t forceSoftware = 0) {
        decoder_ = Intel_JPEGDecode_Init(forceSoftware, &Pictures::Collect, pictures_.Context());
        return decoder_;
    }
    ~JpegDecoderTest() override {
        if (decoder_ != nullptr) {
            EXPECT_TRUE(Intel_JPEGDecode_UnInit(decoder_));
        }
    }
    std::int32_t Decode(const std::vector<std::uint8_t>& jpeg) {
        return Intel_JPEGDecode(decoder_, jpeg.data(), static_cast<std::int32_t>(jpeg.size()));
    }

    Pictures pictures_;
    void* decoder_ = nullptr;
};

TEST_F(JpegDecoderTest, EachFourCCIsDeliveredWithItsLayoutPlanesAndPitch) {
    struct Case {
        fake_mfx::JpegOutput output;
        bool grey;
        std::int32_t layout;
        std::uint32_t pitch;  // for 1000 pixels: rounded up to 1024, times the pixel bytes
        std::uint32_t step;
    };
    // The layout follows from both the fake's output format and the JPEG: the same Nv12 output is
    // layout 0 for a colour picture and 2 for a grey one.
    const Case cases[] = {
        {fake_mfx::JpegOutput::Nv12, false, 0, 1024, 1},
        {fake_mfx::JpegOutput::Nv12, true, 2, 1024, 1},
        {fake_mfx::JpegOutput::Yuy2, false, 1, 2048, 2},
        {fake_mfx::JpegOutput::Rgb4, false, 3, 4096, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        fake_mfx::Reset();
        fake_mfx::Configure().jpegOutput = c.output;
        // Besides setting how Collect reads, this drops the pictures of the previous case, so the
        // count of one below holds for each case alone.
        pictures_ = Pictures{{}, c.pitch, c.step};
        ASSERT_NE(Open(), nullptr);
        const auto source = Ramp(1000, 600, c.grey ? 1 : 3);
        ASSERT_EQ(Decode(Jpeg(source, 1000, 600, c.grey)), 0);
        ASSERT_EQ(pictures_.delivered.size(), 1u);
        const Picture& picture = pictures_.delivered[0];
        EXPECT_EQ(picture.width, 1000);
        EXPECT_EQ(picture.height, 600);
        EXPECT_EQ(picture.layout, c.layout);
        // The colour ramp has R = G = B, so its luma and its red both equal the grey ramp and one
        // expected picture serves every layout. The tolerance is for the loss of JPEG coding.
        EXPECT_LT(jpeg_test::MeanAbsError(picture.samples, Ramp(1000, 600, 1)), 1.5);
        switch (c.layout) {
            case 0:  // UV after the luma rows of the 608-row frame, rounded up to 32
                EXPECT_EQ(picture.plane2, picture.plane1 + 1024 * 608);
                EXPECT_EQ(picture.plane3, nullptr);
                break;
            case 2:
                EXPECT_EQ(picture.plane2, nullptr);
                EXPECT_EQ(picture.plane3, nullptr);
                break;
            // The bytes run Y, U, Y, V, so U starts one byte and V three bytes after the first
            // luma sample.
            case 1:
                EXPECT_EQ(picture.plane2, picture.plane1 + 1);
                EXPECT_EQ(picture.plane3, picture.plane1 + 3);
                break;
            default:  // B, G, R, A pixels: R first, then G, then B
                EXPECT_EQ(picture.plane2, picture.plane1 - 1);
                EXPECT_EQ(picture.plane3, picture.plane1 - 2);
        }
        EXPECT_TRUE(Intel_JPEGDecode_UnInit(decoder_));
        decoder_ = nullptr;
    }
}

// A JPEG whose first segment after SOI is `app0` (none when empty).
std::vector<std::uint8_t> WithFirstSegment(std::vector<std::uint8_t> jpeg,
                                           const std::vector<std::uint8_t>& app0) {
    // libjpeg-turbo writes SOI and then its JFIF APP0 of 18 bytes.
    jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 20);
    // Offset 2 is directly behind SOI, where the removed APP0 began; an empty segment leaves the
    // next one of the file in that place.
    jpeg.insert(jpeg.begin() + 2, app0.begin(), app0.end());
    return jpeg;
}

// An APP0 segment of 18 bytes: the length 0x0010 counts its own two bytes and the payload but not
// the two marker bytes. The polarity follows the four letters, at index 8.
std::vector<std::uint8_t> Avi1(std::uint8_t polarity) {
    return {0xFF, 0xE0, 0x00, 0x10, 'A', 'V', 'I', '1', polarity, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

TEST_F(JpegDecoderTest, TheFirstSegmentSetsThePictureStructureBeforeTheHeaderIsRead) {
    const auto jpeg = Jpeg(Ramp(256, 128, 1), 256, 128, true);
    // The same 18 bytes that WithFirstSegment cuts out, so the jfif case rebuilds the JPEG as it
    // was coded.
    const std::vector<std::uint8_t> jfif(jpeg.begin() + 2, jpeg.begin() + 20);
    const std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x04, 0, 0};
    struct Case {
        std::vector<std::uint8_t> segment;
        mfxU16 picStruct;
    };
    // Polarity decides only within an AVI1 segment. Another APP0 counts as progressive, while an
    // unlisted polarity such as 3 or a first segment that isn't APP0 gives unknown.
    const Case cases[] = {
        {Avi1(0), MFX_PICSTRUCT_PROGRESSIVE}, {Avi1(1), MFX_PICSTRUCT_FIELD_TFF},
        {Avi1(2), MFX_PICSTRUCT_FIELD_BFF},   {Avi1(3), MFX_PICSTRUCT_UNKNOWN},
        {jfif, MFX_PICSTRUCT_PROGRESSIVE},    {app1, MFX_PICSTRUCT_UNKNOWN},
    };
    for (const Case& c : cases) {
        fake_mfx::Reset();
        pictures_ = Pictures{{}, 256, 1};
        ASSERT_NE(Open(), nullptr);
        // Decoding succeeds for each structure, the unknown one included; the structure is checked
        // in what the fake saw when the header was read.
        EXPECT_EQ(Decode(WithFirstSegment(jpeg, c.segment)), 0);
        ASSERT_EQ(fake_mfx::Seen().headerPicStructs.size(), 1u);
        EXPECT_EQ(fake_mfx::Seen().headerPicStructs[0], c.picStruct) << int(c.segment[1]);
        EXPECT_TRUE(Intel_JPEGDecode_UnInit(decoder_));
        decoder_ = nullptr;
    }
}

TEST(ParseAviPicStructTest, ReadsStayInsideTheBytes) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        Bytes bytes;
        std::optional<mfxU16> picStruct;
    };
    // Start of image may come after other bytes, as in the third case. A length of 6 covers its
    // own two bytes and the four letters, so the polarity is outside the segment; 7 takes it in.
    // The oversized length of 65535 makes the segment count as progressive although a polarity
    // byte of 1 is there.
    const Case cases[] = {
        {{}, std::nullopt},
        {{0x00, 0xFF, 0xE0}, std::nullopt},                                   // no start of image
        {{0x00, 0xFF, 0xD8}, mfxU16{MFX_PICSTRUCT_UNKNOWN}},                  // nothing after it
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, mfxU16{MFX_PICSTRUCT_PROGRESSIVE}},  // cut length
        {{0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 'A', 'V', 'I', '1', 1},         // length too large
         mfxU16{MFX_PICSTRUCT_PROGRESSIVE}},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'A', 'V', 'I', '1'},  // no polarity byte
         mfxU16{MFX_PICSTRUCT_UNKNOWN}},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x07, 'A', 'V', 'I', '1', 2},
         mfxU16{MFX_PICSTRUCT_FIELD_BFF}},
    };
    for (const Case& c : cases) {
        // A copy of exactly the bytes, so that a read past them is caught.
        auto* bytes = new std::uint8_t[c.bytes.size() + 1];
        std::copy(c.bytes.begin(), c.bytes.end(), bytes);
        EXPECT_EQ(ParseAviPicStruct({bytes, c.bytes.size()}), c.picStruct) << c.bytes.size();
        delete[] bytes;
    }
}

TEST_F(JpegDecoderTest, ATruncatedPictureFailsAndTheNextCallStartsAfresh) {
    pictures_ = Pictures{{}, 256, 1};
    ASSERT_NE(Open(), nullptr);
    const auto jpeg = Jpeg(Ramp(256, 128, 1), 256, 128, true);
    // The two cuts fail at different stages: 100 bytes end before a header can be read, while
    // dropping the last third leaves the header whole and shortens the picture data.
    const std::vector<std::uint8_t> headerOnly(jpeg.begin(), jpeg.begin() + 100);
    const std::vector<std::uint8_t> scanCut(jpeg.begin(), jpeg.end() - jpeg.size() / 3);
    EXPECT_EQ(Decode(headerOnly), 1);  // before the header was ever read
    EXPECT_EQ(Decode(jpeg), 0);
    EXPECT_EQ(Decode(scanCut), 1);  // after it
    EXPECT_EQ(Decode(jpeg), 0);
    // Four calls give two pictures, so a failed call delivers nothing. Equal samples show that no
    // bytes of the cut picture were left over to disturb the one after it.
    ASSERT_EQ(pictures_.delivered.size(), 2u);
    EXPECT_EQ(pictures_.delivered[0].samples, pictures_.delivered[1].samples);
}

TEST_F(JpegDecoderTest, APictureIsDeliveredWhetherTheFirstPassOrTheDrainGivesIt) {
    for (const bool held : {false, true}) {
        fake_mfx::Reset();
        // When set, the fake keeps the picture back in the first pass and gives it only once the
        // decoder drains it.
        fake_mfx::Configure().jpegHoldsPicture = held;
        pictures_ = Pictures{{}, 256, 1};
        ASSERT_NE(Open(), nullptr);
        const auto jpeg = Jpeg(Ramp(256, 128, 1), 256, 128, true);
        EXPECT_EQ(Decode(jpeg), 0) << held;
        // The second call shows that a drained decoder still takes another picture, and that none
        // is lost or delivered twice.
        EXPECT_EQ(Decode(jpeg), 0) << held;
        EXPECT_EQ(pictures_.delivered.size(), 2u) << held;
        EXPECT_TRUE(Intel_JPEGDecode_UnInit(decoder_));
        decoder_ = nullptr;
    }
}

TEST_F(JpegDecoderTest, TheFirstPictureFixesTheSize) {
    pictures_ = Pictures{{}, 256, 1};
    ASSERT_NE(Open(), nullptr);
    const auto jpeg = Jpeg(Ramp(256, 128, 1), 256, 128, true);
    EXPECT_EQ(Decode(jpeg), 0);
    // A smaller picture is refused too, not only one too large for the frames. The refusal leaves
    // the decoder usable for the first size.
    EXPECT_EQ(Decode(Jpeg(Ramp(128, 64, 1), 128, 64, true)), 1);
    EXPECT_EQ(Decode(jpeg), 0);
    EXPECT_EQ(pictures_.delivered.size(), 2u);
    // One initialisation over three calls: neither the other size nor the return to the first one
    // sets the decoder up again.
    EXPECT_EQ(fake_mfx::Seen().decodeInits.size(), 1u);
}

TEST_F(JpegDecoderTest, TheH264DecodeExportDecodesWithCountThenPointer) {
    pictures_ = Pictures{{}, 256, 1};
    ASSERT_NE(Open(), nullptr);
    const auto jpeg = Jpeg(Ramp(256, 128, 1), 256, 128, true);
    const auto count = static_cast<std::int32_t>(jpeg.size());
    // The handle is a JPEG decoder's; this export takes the count before the data and the data
    // address as an integer, the reverse of Intel_JPEGDecode.
    EXPECT_EQ(Intel_H264Decode(decoder_, count, reinterpret_cast<std::intptr_t>(jpeg.data())), 0);
    EXPECT_EQ(Decode(jpeg), 0);
    ASSERT_EQ(pictures_.delivered.size(), 2u);
    EXPECT_EQ(pictures_.delivered[0].samples, pictures_.delivered[1].samples);
    // Only the agreement of both exports on a cut picture is checked, not which code they return.
    EXPECT_EQ(Intel_H264Decode(decoder_, count - 40, reinterpret_cast<std::intptr_t>(jpeg.data())),
              Intel_JPEGDecode(decoder_, jpeg.data(), count - 40));
    // The natural pairing un-initialises the JPEG decoder as what it is.
    EXPECT_TRUE(Intel_H264Decode_UnInit(decoder_));
    decoder_ = nullptr;
}

TEST_F(JpegDecoderTest, BadCountsAreRefusedAndTheDecoderGoesOn) {
    pictures_ = Pictures{{}, 256, 1};
    ASSERT_NE(Open(), nullptr);
    const auto jpeg = Jpeg(Ramp(256, 128, 1), 256, 128, true);
    // A negative count, a null pointer with a positive count and a count of zero each return 1 and
    // deliver nothing.
    EXPECT_EQ(Intel_JPEGDecode(decoder_, jpeg.data(), -1), 1);
    EXPECT_TRUE(Logged(L"JPEG Decoder refused a picture of -1 bytes"));
    EXPECT_EQ(Intel_JPEGDecode(decoder_, nullptr, 100), 1);
    EXPECT_EQ(Intel_JPEGDecode(decoder_, jpeg.data(), 0), 1);
    EXPECT_TRUE(pictures_.delivered.empty());
    EXPECT_EQ(Decode(jpeg), 0);
    EXPECT_EQ(pictures_.delivered.size(), 1u);
}

TEST_F(JpegDecoderTest, SessionsAreAskedInOrderAtApi13) {
    struct Case {
        std::int32_t forceSoftware;
        std::vector<mfxIMPL> failing;
        std::vector<mfxIMPL> asked;
        bool opens;
    };
    // Unforced, the implementations are tried as 4, 2, 1 until one opens: with 4 and 2 failing, 1
    // is asked last and the decoder opens. Forced, only 1 is asked and its failure is final. The
    // value 0x100 has a low byte of 0 and so counts as unforced.
    const Case cases[] = {
        {0, {}, {4}, true},           {0, {4}, {4, 2}, true},
        {0, {4, 2}, {4, 2, 1}, true}, {0, {4, 2, 1}, {4, 2, 1}, false},
        {0x100, {}, {4}, true},  // only the low byte of a bool counts
        {1, {}, {1}, true},           {1, {1}, {1}, false},
    };
    for (const Case& c : cases) {
        fake_mfx::Reset();
        for (const mfxIMPL failing : c.failing) {
            fake_mfx::Configure().initResults[failing] = MFX_ERR_UNSUPPORTED;
        }
        EXPECT_EQ(Open(c.forceSoftware) != nullptr, c.opens);
        EXPECT_EQ(fake_mfx::Seen().initImplementations, c.asked);
        for (const mfxVersion& version : fake_mfx::Seen().initVersions) {
            EXPECT_EQ(version.Major, 1);
            EXPECT_EQ(version.Minor, 3);
        }
        if (decoder_ != nullptr) {
            EXPECT_TRUE(Intel_JPEGDecode_UnInit(decoder_));
        }
        decoder_ = nullptr;
    }
}

// A frame coded by the GPU encoders' host model (the OpenCL encoder's stream) comes back
// through the Intel decoder with its pixels.
TEST_F(JpegDecoderTest, AFrameOfTheGpuJpegEncoderDecodesToItsPixels) {
    for (const bool colour : {false, true}) {
        fake_mfx::Reset();
        fake_mfx::Configure().jpegOutput =
            colour ? fake_mfx::JpegOutput::Rgb4 : fake_mfx::JpegOutput::Nv12;
        // The width is a multiple of 32, so rows have no padding and the pitch is the width times
        // the pixel bytes, unlike the 1000-pixel rows above.
        constexpr std::uint32_t kWidth = 640, kHeight = 480;
        const auto frame = testing_support::SceneFrame({kWidth, kHeight, colour ? 3u : 1u, 1, 255});
        ReferenceSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.formatCode = colour ? 200 : 100;
        const auto encoder = ReferenceEncoder::Create(settings);
        ASSERT_TRUE(encoder);
        const auto jpeg = encoder->Encode(frame, 90);
        ASSERT_FALSE(jpeg.empty());
        // Colour comes back as B, G, R, A pixels: plane 1 is R, read every fourth byte.
        pictures_ = Pictures{{}, colour ? 4 * kWidth : kWidth, colour ? 4u : 1u};
        ASSERT_NE(Open(), nullptr);
        ASSERT_EQ(Decode(jpeg), 0);
        ASSERT_EQ(pictures_.delivered.size(), 1u);
        std::vector<std::uint8_t> expected;
        // Colour visits bytes 2, 5, 8 and so on, grey visits every byte; both give one value a
        // pixel in the order Collect stores them.
        for (std::size_t i = colour ? 2 : 0; i < frame.size(); i += colour ? 3 : 1) {
            expected.push_back(frame[i]);  // grey, or the R of B, G, R
        }
        EXPECT_LT(jpeg_test::MeanAbsError(pictures_.delivered[0].samples, expected), 3.0) << colour;
        EXPECT_TRUE(Intel_JPEGDecode_UnInit(decoder_));
        decoder_ = nullptr;
    }
}

}  // namespace
}  // namespace gpu::intel
