// The metadata type catalogue: one record per item type code, kept in the current user's
// registry under "Software\Tessal\Metadata\%.10u" so that every program of the user shares it,
// and the display texts of item values (base formats, the built-in types 33 to 44 and the
// registered custom types).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class YMetadata;

enum MetadataBaseFormat : std::int32_t {
    kMetadataBoolean = 1,
    kMetadataByte = 2,
    kMetadataShort = 3,
    kMetadataUnsignedShort = 4,
    kMetadataInteger = 5,
    kMetadataUnsignedInteger = 6,
    kMetadataDouble = 7,
    kMetadataString = 8,
    kMetadataBinary = 9,
    kMetadataInteger64 = 10,
    kMetadataUnsignedInteger64 = 11,
};

struct MetadataTypeInfo {
    std::int32_t descriptorSize = 0;  // bytes of its descriptor in a metadata file; 0 = not known
    std::int32_t id = 0;              // item type code; negative for custom types
    std::wstring name;
    std::wstring description;
    std::int32_t baseFormat = 0;   // MetadataBaseFormat
    std::int32_t sizeInBytes = 0;  // 0 = variable
    std::wstring formatString;     // printf-style; may be empty
};

namespace seqlib {

// 16 + 2 x (UTF-16 characters of the three texts + 3): the descriptor's size in a metadata file.
std::int32_t ComputeDescriptorSize(const MetadataTypeInfo& info);

}  // namespace seqlib

class CQuorinMetadataManager {
  public:
    CQuorinMetadataManager();  // loads the registered types
    virtual ~CQuorinMetadataManager();

    // Reloads every record from the registry, in ascending unsigned id order. False when the
    // root key cannot be opened or created (the catalogue is then empty).
    bool LoadTypes();

    const MetadataTypeInfo* FindType(std::int32_t id) const;  // first record with that id
    const MetadataTypeInfo* GetTypeAt(std::int32_t index) const;
    std::int32_t GetTypeCount() const;

    // Sets the item's text from its value; leaves it unchanged where the value has no text.
    void FormatMetadata(YMetadata& item) const;

    bool RegisterBaseTypes();     // ids 0 to 10
    bool RegisterBuiltInTypes();  // ids 33 to 44
    // Stores the record in the registry (overwriting one of the same id) and reloads.
    bool RegisterType(const MetadataTypeInfo& info);

  private:
    std::vector<MetadataTypeInfo> types_;
};

class YMetadataManager {
  public:
    YMetadataManager();
    virtual ~YMetadataManager();
    YMetadataManager(const YMetadataManager&) = delete;
    YMetadataManager& operator=(const YMetadataManager&) = delete;

    const MetadataTypeInfo* FindType(std::int32_t id) const;
    const MetadataTypeInfo* GetTypeAt(std::int32_t index) const;
    std::int32_t GetTypeCount() const;
    void FormatMetadata(YMetadata& item) const;
    bool RegisterBaseTypes();
    bool RegisterBuiltInTypes();
    bool RegisterType(const MetadataTypeInfo& info);

  private:
    std::unique_ptr<CQuorinMetadataManager> impl_;
};
