// The registry's contents in memory and their text form in the store file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::detail {

enum class RegistryType { Dword, String, Binary };

struct RegistryValue {
    std::wstring name;
    RegistryType type = RegistryType::Dword;
    std::uint32_t dword = 0;
    std::wstring text;
    std::vector<std::uint8_t> bytes;
};

struct RegistryKey {
    std::wstring path;  // components joined with '\', "" for the root
    std::vector<RegistryValue> values;
    std::unordered_map<std::wstring, std::size_t> valueIndex;  // folded name -> position
};

// Keys in creation order; every key's parents come before it. Names match without regard to
// ASCII case and keep the spelling they were created with. Lookups go through hash indexes, so
// even a huge damaged store parses in linear time.
class RegistryStore {
  public:
    // Parses the text of a store file; lines that cannot be understood are left out.
    static RegistryStore Parse(std::string_view text);
    std::string Serialize() const;

    // The canonical spelling of a key path: empty components dropped ("\a\\b\" is "a\b").
    static std::wstring NormalizePath(std::wstring_view path);

    // On normalized paths.
    const RegistryKey* FindKey(std::wstring_view path) const;
    RegistryKey& EnsureKey(std::wstring_view path);  // with every missing parent
    bool DeleteKey(std::wstring_view path);          // with its subkeys; the root stays
    std::vector<std::wstring> Subkeys(std::wstring_view path) const;

    static const RegistryValue* FindValue(const RegistryKey& key, std::wstring_view name);
    static RegistryValue& EnsureValue(RegistryKey& key, std::wstring_view name);
    static bool DeleteValue(RegistryKey& key, std::wstring_view name);

  private:
    std::size_t IndexOf(std::wstring_view path) const;
    void Reindex();

    std::vector<RegistryKey> keys_;
    std::unordered_map<std::wstring, std::size_t> keyIndex_;  // folded path -> position
};

}  // namespace platform::detail
