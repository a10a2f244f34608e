// The public image facade that programs hold: one CQuorinImage pointer, which may be null.
// Accessors answer 0, null or false without an image object and setters then do nothing.
#pragma once

#include <cstdint>

#include "seqlib/Image.h"

class YImage {
  public:
    // Wraps `image` without taking it: the destructor does not delete it.
    explicit YImage(CQuorinImage* image = nullptr) : image_(image) {}
    virtual ~YImage() = default;
    YImage(const YImage&) = delete;
    YImage& operator=(const YImage&) = delete;

    // A new facade around a new empty image; null when memory runs out.
    static YImage* CreateImage();
    // Releases and deletes the image, then the facade; null is ignored.
    static void DeleteImage(YImage* image);
    // A new facade and image holding a deep copy of the source's image (an empty image when the
    // source has none); null when memory runs out.
    static YImage* Clone(const YImage* source);
    // Gives the destination an image object when it has none, then copies the source's image.
    static void CopyImage(const YImage* source, YImage* destination);

    void SetImageObject(CQuorinImage* image) { image_ = image; }
    CQuorinImage* GetImageObject() const { return image_; }

    void Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                  std::uint32_t realBitDepth, std::uint32_t imageFormat);
    void Release();
    void FreeUserData();
    void AllocateUserData(std::int32_t kind, std::int32_t length);
    void SetTimestamp(std::int32_t seconds, std::uint16_t milliseconds, std::uint16_t microseconds);
    void AddMetadata(const YMetadata& item);
    void ClearMetadata();

    std::uint32_t GetWidth() const { return Info().width; }
    std::uint32_t GetHeight() const { return Info().height; }
    std::uint32_t GetBitDepth() const { return Info().bitDepth; }
    std::uint32_t GetRealBitDepth() const { return Info().realBitDepth; }
    std::uint32_t GetImageSize() const { return Info().imageSize; }
    std::uint32_t GetImageFormat() const { return Info().imageFormat; }

    std::uint8_t* GetData() const { return GetPlane0(); }
    std::uint8_t* GetPlane0() const { return image_ ? Data().plane0 : nullptr; }
    std::uint8_t* GetPlane1() const { return image_ ? Data().plane1 : nullptr; }
    std::uint8_t* GetPlane2() const { return image_ ? Data().plane2 : nullptr; }

    // The user-data block (it starts with blockSize) and its payload (block + 4).
    std::uint8_t* GetUserDataBlock() const { return image_ ? Data().userData : nullptr; }
    std::int32_t GetUserDataBlockSize() const {
        return seqlib::UserDataBlockSize(GetUserDataBlock());
    }
    std::uint8_t* GetUserData() const;
    std::int32_t GetUserDataSize() const;
    std::int32_t GetUserDataKind() const { return image_ ? Data().userDataKind : 0; }

    std::int32_t GetTimestampSeconds() const { return image_ ? Data().timestamp.seconds : 0; }
    std::uint16_t GetTimestampMilliseconds() const {
        return image_ ? Data().timestamp.milliseconds : 0;
    }
    std::uint16_t GetTimestampMicroseconds() const {
        return image_ ? Data().timestamp.microseconds : 0;
    }
    std::uint8_t GetDataFlag() const { return image_ ? Data().flag : 0; }

    // Items stay owned by the image.
    YMetadata* GetMetadata(int index) const;
    int GetMetadataCount() const { return image_ ? image_->GetMetadataCount() : 0; }
    YMetadata* FindMetadata(std::int32_t type, int occurrence) const;
    int GetMetadataCountOfType(std::int32_t type) const;

  private:
    const ImageInfo& Info() const;
    const ImageData& Data() const { return *image_->GetImageData(); }

    CQuorinImage* image_;
};
