// The current user's registry: typed values (DWORD, string, binary) under key paths such as
// "Software\Tessal\Metadata\0000000033". Key and value names match without regard to ASCII case,
// as on Windows. The store is one file, $XDG_CONFIG_HOME/tessal/registry (~/.config when unset),
// or the file that TESSAL_REGISTRY names. Every change rewrites the file atomically (temp file +
// rename) under a lock on the file, so several threads and processes may share it. A process
// keeps the parse of the store it last read or wrote while the store is that very file; a
// store edited in place by another program (not through this class) is read again once its
// size or times show the edit.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class Registry {
  public:
    // The store of the current user, its file resolved from the environment at each call.
    static Registry CurrentUser();
    explicit Registry(std::string storeFile) : file_(std::move(storeFile)) {}

    const std::string& StoreFile() const { return file_; }

    bool KeyExists(std::wstring_view key) const;
    bool CreateKey(std::wstring_view key);  // with every missing parent
    bool DeleteKey(std::wstring_view key);  // with its subkeys and values
    bool DeleteValue(std::wstring_view key, std::wstring_view name);

    // Empty when the key or value is missing or holds another type.
    std::optional<std::uint32_t> GetDword(std::wstring_view key, std::wstring_view name) const;
    std::optional<std::wstring> GetString(std::wstring_view key, std::wstring_view name) const;
    std::optional<std::vector<std::uint8_t>> GetBinary(std::wstring_view key,
                                                       std::wstring_view name) const;

    // A DWORD read that tells a missing value from one of another type, for callers that
    // repair a value of the wrong type.
    struct DwordQuery {
        enum class State { Absent, WrongType, Present } state = State::Absent;
        std::uint32_t value = 0;  // when Present
    };
    DwordQuery QueryDword(std::wstring_view key, std::wstring_view name) const;

    // A named value of one of the three types.
    struct Value {
        std::wstring_view name;
        std::variant<std::uint32_t, std::wstring_view, std::span<const std::uint8_t>> data;
    };

    // Create the key when it is missing; false when the store cannot be written.
    bool SetDword(std::wstring_view key, std::wstring_view name, std::uint32_t value);
    bool SetString(std::wstring_view key, std::wstring_view name, std::wstring_view value);
    bool SetBinary(std::wstring_view key, std::wstring_view name,
                   const std::vector<std::uint8_t>& value);
    // Several values of one key in one change: a reader sees all of them or none.
    bool SetValues(std::wstring_view key, std::initializer_list<Value> values);

    // Names of the direct subkeys and of the values of a key, in the order they were created.
    std::vector<std::wstring> EnumerateSubkeys(std::wstring_view key) const;
    std::vector<std::wstring> EnumerateValues(std::wstring_view key) const;

  private:
    std::string file_;
};

}  // namespace platform
