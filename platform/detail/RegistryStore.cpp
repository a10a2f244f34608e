// Store file format: UTF-8 text, one item per line.
//
//   # comment
//   key "Software\\Tessal"
//   dword "Count" 30
//   string "Name" "text with \"quotes\"\n"
//   binary "Blob" 00ff10
//
// A value line belongs to the key line above it. Quoted texts escape '\' and '"' with a
// backslash and control bytes as \n, \r, \t or \xHH. DWORDs are decimal, binary data is
// lowercase hex. Reading is forgiving: a line that does not parse, or a value line before any
// key, is skipped; of repeated names the last one counts. Writing always produces canonical
// lines, so a damaged store heals on the next change.
#include "platform/detail/RegistryStore.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/Text.h"

namespace platform::detail {
namespace {

constexpr wchar_t kSeparator = L'\\';

// Folds only A to Z, independent of the locale; other letters, accented ones included, must match
// exactly.
wchar_t FoldAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
}

// The form in which names and paths enter the indexes. It has to fold just as SameName does, or
// index lookups and the scans in the delete methods would disagree about which names are equal.
std::wstring Folded(std::wstring_view name) {
    std::wstring folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
    return folded;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return FoldAscii(x) == FoldAscii(y); });
}

// Needed after an erase, which shifts the positions behind it.
void ReindexValues(RegistryKey& key) {
    key.valueIndex.clear();
    for (std::size_t i = 0; i < key.values.size(); ++i) {
        key.valueIndex.emplace(Folded(key.values[i].name), i);
    }
}

// "Software\Tessal" gives "Software"; a path without a separator gives the empty path, which
// stands for the root.
std::wstring_view ParentOf(std::wstring_view path) {
    const std::size_t cut = path.rfind(kSeparator);
    return cut == std::wstring_view::npos ? std::wstring_view() : path.substr(0, cut);
}

// True only strictly below `ancestor`. The separator must follow directly, so "Software\Tessal" is
// not under "Software\Tess".
bool IsUnder(std::wstring_view path, std::wstring_view ancestor) {
    return path.size() > ancestor.size() && path[ancestor.size()] == kSeparator &&
           SameName(path.substr(0, ancestor.size()), ancestor);
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Accepts upper case as well, though the writer uses lower case; -1 marks any other character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Escapes the UTF-8 bytes, not the wide characters; bytes from 0x80 up pass through as they are.
// Newlines must be escaped, because Parse splits the text into lines before it looks at quotes.
void AppendQuoted(std::string& out, std::wstring_view text) {
    out.push_back('"');
    for (const char c : WideToUtf8(text)) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // bytes below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\x";
                    // Two digits in every case, as Quoted expects: byte 0x1B becomes \x1b.
                    out.push_back(kHexDigits[byte >> 4]);
                    out.push_back(kHexDigits[byte & 15]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

// Reads the parts of one line from left to right.
class LineReader {
  public:
    // Keeps a view, so the line's text must outlive the reader.
    explicit LineReader(std::string_view line) : rest_(line) {}

    // Only the space character separates words; a tab becomes part of one. At the end of the line
    // the word is empty.
    std::string_view Word() {
        SkipSpaces();
        const std::size_t end = std::min(rest_.find(' '), rest_.size());
        const std::string_view word = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return word;
    }

    // Gives nothing when the opening or closing quote is missing, when an escape is unknown or
    // when the line ends inside one. The text is consumed only on success.
    std::optional<std::wstring> Quoted() {
        SkipSpaces();
        if (rest_.empty() || rest_.front() != '"') return std::nullopt;
        std::string bytes;
        std::size_t i = 1;
        // Escaped quotes are taken inside the loop together with their backslash, so a quote seen
        // here is the closing one.
        while (i < rest_.size() && rest_[i] != '"') {
            char c = rest_[i++];
            if (c == '\\') {
                if (i >= rest_.size()) return std::nullopt;
                const char code = rest_[i++];
                if (code == 'n') {
                    c = '\n';
                } else if (code == 'r') {
                    c = '\r';
                } else if (code == 't') {
                    c = '\t';
                } else if (code == '\\' || code == '"') {
                    c = code;
                } else if (code == 'x' && i + 2 <= rest_.size() && HexValue(rest_[i]) >= 0 &&
                           HexValue(rest_[i + 1]) >= 0) {
                    c = static_cast<char>(HexValue(rest_[i]) * 16 + HexValue(rest_[i + 1]));
                    i += 2;
                } else {
                    return std::nullopt;
                }
            }
            bytes.push_back(c);
        }
        // The line ended before a closing quote.
        if (i >= rest_.size()) return std::nullopt;
        rest_.remove_prefix(i + 1);
        // Decoded in one piece, since an escape yields a byte and not a character: \xc3\xa9
        // together make a single letter.
        return Utf8ToWide(bytes);
    }

    std::optional<std::uint32_t> Decimal() {
        const std::string_view word = Word();
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        // The number must fill the whole word and fit 32 bits: "30x", "-1" and "4294967296" are
        // all refused.
        if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
            return std::nullopt;
        }
        return value;
    }

    // An empty word gives an empty vector, which is how Serialize's line for a binary value
    // without bytes reads back. An odd number of digits is refused.
    std::optional<std::vector<std::uint8_t>> Hex() {
        const std::string_view word = Word();
        if (word.size() % 2 != 0) return std::nullopt;
        std::vector<std::uint8_t> bytes;
        bytes.reserve(word.size() / 2);
        for (std::size_t i = 0; i < word.size(); i += 2) {
            const int high = HexValue(word[i]);
            const int low = HexValue(word[i + 1]);
            if (high < 0 || low < 0) return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        return bytes;
    }

    // Trailing spaces are allowed; callers reject a line with anything else left over.
    bool AtEnd() {
        SkipSpaces();
        return rest_.empty();
    }

  private:
    void SkipSpaces() {
        while (!rest_.empty() && rest_.front() == ' ')
            rest_.remove_prefix(1);
    }
    std::string_view rest_;
};

// Builds the value aside and returns it only when the whole line parsed, so a damaged line cannot
// half overwrite an earlier value. Blank lines and comments need no case of their own: they fail
// here for want of a name or a known type.
std::optional<RegistryValue> ParseValue(std::string_view type, LineReader& reader) {
    RegistryValue value;
    std::optional<std::wstring> name = reader.Quoted();
    if (!name) return std::nullopt;
    value.name = std::move(*name);
    if (type == "dword") {
        const std::optional<std::uint32_t> number = reader.Decimal();
        if (!number) return std::nullopt;
        value.type = RegistryType::Dword;
        value.dword = *number;
    } else if (type == "string") {
        std::optional<std::wstring> text = reader.Quoted();
        if (!text) return std::nullopt;
        value.type = RegistryType::String;
        value.text = std::move(*text);
    } else if (type == "binary") {
        std::optional<std::vector<std::uint8_t>> bytes = reader.Hex();
        if (!bytes) return std::nullopt;
        value.type = RegistryType::Binary;
        value.bytes = std::move(*bytes);
    } else {
        return std::nullopt;
    }
    if (!reader.AtEnd()) return std::nullopt;
    return value;
}

}  // namespace

RegistryStore RegistryStore::Parse(std::string_view text) {
    RegistryStore store;
    // Points into the store's keys. EnsureKey may move them, but its result replaces this pointer
    // at once, and value lines add no keys.
    RegistryKey* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may lack its newline; then end + 1 would lie past the text.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Drops the carriage return of a file with Windows line ends, which AtEnd would otherwise
        // count as leftover text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        LineReader reader(line);
        const std::string_view type = reader.Word();
        if (type == "key") {
            const std::optional<std::wstring> path = reader.Quoted();
            if (path && reader.AtEnd()) current = &store.EnsureKey(NormalizePath(*path));
            // A damaged key line must not let its values land in the key before it.
            else
                current = nullptr;
        } else if (current != nullptr) {
            std::optional<RegistryValue> value = ParseValue(type, reader);
            // EnsureValue reads the name before the assignment moves it away. A repeated name
            // keeps its position but takes the later spelling, which the index allows because both
            // fold alike.
            if (value) EnsureValue(*current, value->name) = std::move(*value);
        }
    }
    return store;
}

// Writes keys and values in stored order, in the form Parse reads. Keys without values get their
// line too, so empty ones survive a round trip.
std::string RegistryStore::Serialize() const {
    std::string out = "# tessal registry\n";
    for (const RegistryKey& key : keys_) {
        out += "key ";
        AppendQuoted(out, key.path);
        out += '\n';
        for (const RegistryValue& value : key.values) {
            switch (value.type) {
                case RegistryType::Dword:
                    out += "dword ";
                    AppendQuoted(out, value.name);
                    out += ' ' + std::to_string(value.dword);
                    break;
                case RegistryType::String:
                    out += "string ";
                    AppendQuoted(out, value.name);
                    out += ' ';
                    AppendQuoted(out, value.text);
                    break;
                case RegistryType::Binary:
                    out += "binary ";
                    AppendQuoted(out, value.name);
                    out += ' ';
                    for (const std::uint8_t byte : value.bytes) {
                        // High half first, as Hex reads it: 255 becomes "ff", 16 becomes "10".
                        out.push_back(kHexDigits[byte >> 4]);
                        out.push_back(kHexDigits[byte & 15]);
                    }
                    break;
            }
            out += '\n';
        }
    }
    return out;
}

// Drops empty parts, so leading, trailing and doubled separators vanish: "\Software\\Tessal\"
// becomes "Software\Tessal". The spelling stays. Lookups fold case but not separators, so they
// need a path in this form.
std::wstring RegistryStore::NormalizePath(std::wstring_view path) {
    std::wstring normalized;
    while (!path.empty()) {
        const std::size_t end = std::min(path.find(kSeparator), path.size());
        if (end > 0) {
            if (!normalized.empty()) normalized += kSeparator;
            normalized += path.substr(0, end);
        }
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return normalized;
}

// The number of keys stands for "not found"; callers test the result against it.
std::size_t RegistryStore::IndexOf(std::wstring_view path) const {
    const auto found = keyIndex_.find(Folded(path));
    return found == keyIndex_.end() ? keys_.size() : found->second;
}

void RegistryStore::Reindex() {
    keyIndex_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i)
        keyIndex_.emplace(Folded(keys_[i].path), i);
}

// The pointer leads into the store, so adding or deleting keys can leave it dangling.
const RegistryKey* RegistryStore::FindKey(std::wstring_view path) const {
    const std::size_t index = IndexOf(path);
    return index < keys_.size() ? &keys_[index] : nullptr;
}

// Adds missing ancestors first, so a parent stands before its children: "A\B\C" in an empty store
// puts A at 0, A\B at 1 and A\B\C at 2. An existing key keeps its first spelling. The reference is
// subject to later additions, as in FindKey.
RegistryKey& RegistryStore::EnsureKey(std::wstring_view path) {
    if (const std::size_t index = IndexOf(path); index < keys_.size()) return keys_[index];
    // The root has an entry only once it holds values of its own.
    if (const std::wstring_view parent = ParentOf(path); !parent.empty()) EnsureKey(parent);
    // The current size is the position the new key is about to take, so this must follow the
    // ancestors' insertion and precede the append.
    keyIndex_.emplace(Folded(path), keys_.size());
    return keys_.emplace_back(RegistryKey{std::wstring(path), {}, {}});
}

bool RegistryStore::DeleteKey(std::wstring_view path) {
    // The empty path is refused, so the root cannot be deleted.
    if (path.empty() || FindKey(path) == nullptr) return false;
    // Takes the whole subtree along; otherwise keys would remain whose parent is gone.
    std::erase_if(keys_, [&](const RegistryKey& key) {
        return SameName(key.path, path) || IsUnder(key.path, path);
    });
    Reindex();
    return true;
}

// Lists direct children only, by their last path part and in stored order; an unknown path gives
// an empty list.
std::vector<std::wstring> RegistryStore::Subkeys(std::wstring_view path) const {
    std::vector<std::wstring> names;
    for (const RegistryKey& key : keys_) {
        // The root's parent is also the empty path, so without the first test the root would be
        // listed as its own child.
        if (key.path.empty() || !SameName(ParentOf(key.path), path)) continue;
        // Skips the parent and its separator: under "Software" the name starts at 9, which leaves
        // "Tessal".
        const std::size_t start = path.empty() ? 0 : path.size() + 1;
        names.push_back(key.path.substr(start));
    }
    return names;
}

const RegistryValue* RegistryStore::FindValue(const RegistryKey& key, std::wstring_view name) {
    const auto found = key.valueIndex.find(Folded(name));
    return found == key.valueIndex.end() ? nullptr : &key.values[found->second];
}

// One emplace both looks up and inserts: the size passed in is the position a new value will take,
// and is ignored when the name exists. A new value has only its name set; an existing one keeps
// its spelling and data.
RegistryValue& RegistryStore::EnsureValue(RegistryKey& key, std::wstring_view name) {
    const auto [position, inserted] = key.valueIndex.emplace(Folded(name), key.values.size());
    if (!inserted) return key.values[position->second];
    RegistryValue& value = key.values.emplace_back();
    value.name = name;
    return value;
}

// False means no such name, with the key left unchanged. Pointers to other values of the key may
// be stale after a removal.
bool RegistryStore::DeleteValue(RegistryKey& key, std::wstring_view name) {
    if (std::erase_if(key.values, [&](const RegistryValue& value) {
            return SameName(value.name, name);
        }) == 0) {
        return false;
    }
    ReindexValues(key);
    return true;
}

}  // namespace platform::detail
