/*
 * Tells the pixel formats with one sample a pixel, mono and Bayer alike, from the rest by a plain
 * list, without any state.
 */
#include "pixmorph/ImageFormat.h"

bool IsSingleChannelFormat(std::uint32_t format) {
    switch (format) {
        case FORMAT_MONO:
        case FORMAT_MONO_BAYER:
        case FORMAT_MONO_LE:
        case FORMAT_MONO_BAYER_LE:
        case FORMAT_MONO_BE:
        case FORMAT_MONO_BAYER_BE:
        case FORMAT_MONO_PIXEL_PACKED:
        case FORMAT_MONO_BAYER_PIXEL_PACKED:
        case FORMAT_MONO_PIXEL_PACKED_8448:
        case FORMAT_MONO_BAYER_PIXEL_PACKED_8448:
        case FORMAT_MONO_PIXEL_PACKED_8844:
        case FORMAT_MONO_BAYER_PIXEL_PACKED_8844:
        case FORMAT_MONO_PCO_PIXEL_PACKED:
        case FORMAT_MONO_BAYER_PCO_PIXEL_PACKED:
        case FORMAT_DOUBLE_RATE_MONO:
        case FORMAT_MONO10_8TAP:
        case FORMAT_GVSP_MONO10_PACKED:
        case FORMAT_DOUBLE_RATE_BAYER:
        case FORMAT_GVSP_MONO_BAYER10_PACKED:
        case FORMAT_QUAD_RATE_MONO:
        case FORMAT_QUAD_RATE_BAYER:
        case FORMAT_BITFLOW_MONO10_PACKED:
        case FORMAT_BITFLOW_MONO_BAYER10_PACKED:
            return true;
        // SuggestFormat treats whatever lands here as colour and proposes FORMAT_BGR, so a new
        // mono or Bayer format has to join the list above.
        default:
            return false;
    }
}
