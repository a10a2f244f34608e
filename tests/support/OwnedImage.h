// An image that releases its buffers when it goes, as every owner of an image does.
#pragma once

#include <cstdint>

#include "seqlib/Image.h"

namespace testing_support {

struct OwnedImage {
    CQuorinImage image;

    OwnedImage() = default;
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    ~OwnedImage() { image.Release(true); }

    CQuorinImage* operator->() { return &image; }
    std::uint8_t* Pixels() { return image.GetImageData()->plane0; }
};

}  // namespace testing_support
