/*
 * Puts a null check in front of a held CQuorinImage and ties the heap lifetime of facade and image
 * together. CreateImage makes the pair and Clone builds on it; DeleteImage is their counterpart,
 * because the facade's destructor leaves the image alone. The layout getters in the header read
 * through Info(), which has a stand-by object for a facade without an image.
 */
#include "seqlib/YImage.h"

#include <new>

YImage* YImage::CreateImage() {
    auto* image = new (std::nothrow) CQuorinImage;
    if (image == nullptr) return nullptr;
    auto* facade = new (std::nothrow) YImage(image);
    // Without a facade nothing would own the new image, so it is freed here.
    if (facade == nullptr) delete image;
    return facade;
}

void YImage::DeleteImage(YImage* image) {
    if (image == nullptr) return;
    if (image->image_ != nullptr) {
        // An image passed to the constructor or SetImageObject is deleted here too, so it must
        // come from new and have no other owner.
        image->image_->Release(true);
        delete image->image_;
    }
    delete image;
}

YImage* YImage::Clone(const YImage* source) {
    YImage* clone = CreateImage();
    if (clone != nullptr && source != nullptr && source->image_ != nullptr) {
        clone->image_->Copy(*source->image_);
    }
    return clone;
}

void YImage::CopyImage(const YImage* source, YImage* destination) {
    if (destination == nullptr) return;
    if (destination->image_ == nullptr) {
        // The object made here stays with the destination even when the source has nothing to
        // copy; destroying the facade alone does not free it.
        destination->image_ = new (std::nothrow) CQuorinImage;
        if (destination->image_ == nullptr) return;
    }
    if (source != nullptr && source->image_ != nullptr) destination->image_->Copy(*source->image_);
}

void YImage::Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                      std::uint32_t realBitDepth, std::uint32_t imageFormat) {
    if (image_) image_->Allocate(width, height, bitDepth, realBitDepth, imageFormat, 0);
}

void YImage::Release() {
    if (image_) image_->Release(true);
}

void YImage::FreeUserData() {
    if (image_) image_->FreeUserData();
}

void YImage::AllocateUserData(std::int32_t kind, std::int32_t length) {
    if (image_) image_->AllocateUserData(kind, length, 0);
}

void YImage::SetTimestamp(std::int32_t seconds, std::uint16_t milliseconds,
                          std::uint16_t microseconds) {
    if (image_) image_->SetTimestamp(seconds, milliseconds, microseconds);
}

void YImage::AddMetadata(const YMetadata& item) {
    if (image_) image_->AddMetadata(item);
}

void YImage::ClearMetadata() {
    if (image_) image_->ClearMetadata();
}

std::uint8_t* YImage::GetUserData() const {
    std::uint8_t* block = GetUserDataBlock();
    // The test comes before the addition: null + 4 would look like a valid pointer to a caller.
    return block == nullptr ? nullptr : block + 4;
}

std::int32_t YImage::GetUserDataSize() const {
    // The block size counts its own 4-byte size word: a block of 20 bytes has 16 bytes of payload.
    return GetUserDataBlock() == nullptr ? 0 : GetUserDataBlockSize() - 4;
}

YMetadata* YImage::GetMetadata(int index) const {
    return image_ ? image_->GetMetadata(index) : nullptr;
}

YMetadata* YImage::FindMetadata(std::int32_t type, int occurrence) const {
    return image_ ? image_->FindMetadata(type, occurrence) : nullptr;
}

int YImage::GetMetadataCountOfType(std::int32_t type) const {
    return image_ ? image_->GetMetadataCountOfType(type) : 0;
}

const ImageInfo& YImage::Info() const {
    // A reference is returned, so the fallback must outlive the call; one constant object serves
    // the facades that have no image.
    static const ImageInfo kNoImage;
    return image_ ? *image_->GetImageInfo() : kNoImage;
}
