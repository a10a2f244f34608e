// The two code tables of the system: compression codes (the sequence header's compression field)
// and image-format codes (the last field of ImageInfo), with their display names and the
// format predicates. Both enums convert to their integer codes.
#pragma once

#include <cstdint>

enum CompressionType : std::int32_t {
    kCompressionRaw = 0,
    kCompressionJpeg = 1,
    kCompressionRle = 2,
    kCompressionHuffman = 3,
    kCompressionLz = 4,
    kCompressionRleFast = 5,
    kCompressionHuffmanFast = 6,
    kCompressionLzFast = 7,
    kCompressionH264 = 8,
    kCompressionWavelet = 9,
    kCompressionH264NameOnly = 16,  // named, but no sequencer creates or opens it
    kCompressionLosslessJpeg = 17,
    kCompressionBixor = 18,
    kCompressionH264Loop = 19,
    kCompressionH264LoopNameOnly = 20,  // named, but no sequencer creates or opens it
    kCompressionHevc = 21,
    kCompressionMpeg4 = 22,
};

enum ImageFormat : std::uint32_t {
    kFormatUnknown = 0,
    kFormatMono = 100,
    kFormatMonoBayer = 101,
    kFormatMonoLE = 112,
    kFormatMonoBayerLE = 113,
    kFormatMonoBE = 114,
    kFormatMonoBayerBE = 115,
    kFormatBgr10Packed = 123,
    kFormatBgr10PackedPhoenix = 124,
    kFormatRgb10PackedPhoenix = 125,
    kFormatBgr10Packed120 = 126,
    kFormatMonoPixelPacked = 131,
    kFormatMonoBayerPixelPacked = 132,
    kFormatMonoPixelPacked8448 = 133,
    kFormatMonoBayerPixelPacked8448 = 134,
    kFormatGvspBgr10PackedV1 = 135,
    kFormatGvspBgr10PackedV2 = 136,
    kFormatMonoPixelPackedMsb = 137,
    kFormatMonoBayerPixelPackedMsb = 138,
    kFormatBgr = 200,
    kFormatBgrPlanar = 300,
    kFormatRgb = 400,
    kFormatBgrx = 500,
    kFormatYuv422 = 600,
    kFormatYuv422_20Bit = 610,
    kFormatYuv422_10BitPacked = 620,
    kFormatYuv420Planar = 630,
    kFormatUvy422 = 700,
    kFormatUvy411 = 800,
    kFormatUvy444 = 900,
    kFormatBgr555 = 905,
    kFormatBgr565 = 906,
    kFormatMonoPcoPacked = 910,
    kFormatMonoBayerPcoPacked = 920,
    kFormatJpegEuresys = 1001,
    kFormatJpegIsg1394 = 1002,
    kFormatPhotonFocusDoubleRateMono = 1003,
    kFormatMono10Bit8Tap = 1005,
    kFormatMonoGvsp10Packed = 1006,
    kFormatPhotonFocusDoubleRateBayer = 1007,
    kFormatGrtDualImage = 1008,
    kFormatMonoBayerGvsp10Packed = 1009,
    kFormatPhotonFocusQuadRateMono = 1010,
    kFormatPhotonFocusQuadRateBayer = 1011,
    kFormatMonoBitflow10Packed = 1012,
    kFormatMonoBayerBitflow10Packed = 1013,
    kFormatPolarizedPpm = 1014,
    kFormatPolarizedPpb = 1015,
    kFormatPolarizedAdi = 1016,
    kFormatPolarizedAdc = 1017,
    kFormatTofIntensity = 4000,
    kFormatTofRangeInt16 = 4001,
    kFormatTofRangeFloat32 = 4002,
    kFormatTofRangeInt16Confidence = 4004,
    kFormatTofRangeFloat32Confidence = 4005,
};

// Display names. An unlisted code logs "Unknown compression ID #%d" or "Unsupported format is
// #%d" and gets "Unknown compression" or "Unsupported format". The texts are static.
const wchar_t* CompressionName(std::int32_t code);
const wchar_t* ImageFormatName(std::uint32_t format);

// Single-channel, raw Bayer and time-of-flight formats; false for unlisted codes.
bool IsMonoFormat(std::uint32_t format);
bool IsBayerFormat(std::uint32_t format);
bool IsTofFormat(std::uint32_t format);
// Frames of coded data (the JPEG formats, a camera's modulated lines): their size is their own,
// not the geometry's.
bool IsCodedFormat(std::uint32_t format);
// Whole-byte pixel formats (mono and Bayer, BGR, RGB, BGR planar, BGRx): the image size is
// exactly the bytes that width x height x bit depth need.
bool HasExactImageSize(std::uint32_t format);
