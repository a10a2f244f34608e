// The walk mirrors the parser's reading functions one by one, on the same NUL-terminated text
// and with the same character classes (the C library's, in the same locale). Where the parser
// would stop with an error the walk may stop too, or go on: going on can only count deeper.
// What it must never do is take a construct for shorter or longer than the parser does, since
// an end tag inside a value the parser skips would count the nesting down.
//
// The parser switches to UTF-8 after a declaration whose encoding attribute says so (or is
// empty), and then steps over a multi-byte character whole. Rather than decode that attribute
// as the parser does, the text is walked both ways and the deeper count taken.
#include "viewer/core/detail/XmlDepth.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace viewer::detail {
namespace {

// A multi-byte character takes at most four bytes: the NULs behind the text catch a step
// over a character cut off by the end.
constexpr std::size_t kPadding = 4;

enum class Node { kDeclaration, kComment, kCData, kUnknown, kElement };

class DepthWalk {
  public:
    explicit DepthWalk(bool declarationMeansUtf8) : declarationMeansUtf8_(declarationMeansUtf8) {}

    std::size_t Run(const char* p, std::size_t limit);

  private:
    static bool IsWhiteSpace(char c) {
        return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\n' || c == '\r';
    }
    // Every byte past ASCII counts as a letter.
    static bool IsAlpha(unsigned char c) { return c >= 127 || std::isalpha(c) != 0; }
    static bool IsAlphaNum(unsigned char c) { return c >= 127 || std::isalnum(c) != 0; }
    static bool IsNameCharacter(char c) {
        return IsAlphaNum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
               c == ':';
    }
    // `p` starts with `tag`; case is ignored as std::tolower sees it.
    static bool StartsWith(const char* p, const char* tag, bool ignoreCase = false);
    const char* SkipWhiteSpace(const char* p) const;
    static const char* ReadName(const char* p);
    const char* ReadCharacter(const char* p) const;
    static const char* ReadEntity(const char* p);
    const char* ReadText(const char* p, const char* end, bool trimWhiteSpace) const;
    static Node Identify(const char* p);
    const char* Attribute(const char* p) const;
    const char* StartTag(const char* p, std::string_view& name, bool& empty) const;
    const char* EndTag(const char* p, std::string_view name) const;
    const char* Text(const char* p) const;
    const char* Declaration(const char* p) const;
    static const char* Comment(const char* p);
    const char* CData(const char* p) const;
    static const char* Unknown(const char* p);

    const bool declarationMeansUtf8_;
    bool utf8_ = false;
};

bool DepthWalk::StartsWith(const char* p, const char* tag, bool ignoreCase) {
    if (p == nullptr || *p == '\0') return false;
    while (*p != '\0' && *tag != '\0' &&
           (ignoreCase ? std::tolower(*p) == std::tolower(*tag) : *p == *tag)) {
        ++p;
        ++tag;
    }
    return *tag == '\0';
}

const char* DepthWalk::SkipWhiteSpace(const char* p) const {
    if (p == nullptr || *p == '\0') return nullptr;
    while (*p != '\0') {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        // In UTF-8 the byte-order mark and two non-characters count as white space.
        if (utf8_ && u[0] == 0xEF &&
            ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
            p += 3;
        } else if (IsWhiteSpace(*p)) {
            ++p;
        } else {
            break;
        }
    }
    return p;
}

const char* DepthWalk::ReadName(const char* p) {
    if (p == nullptr || !(IsAlpha(static_cast<unsigned char>(*p)) || *p == '_')) return nullptr;
    while (*p != '\0' && IsNameCharacter(*p))
        ++p;
    return p;
}

// One character of text: a UTF-8 character is stepped over whole, whatever its bytes, and an
// entity as far as the parser takes it.
const char* DepthWalk::ReadCharacter(const char* p) const {
    const auto lead = static_cast<unsigned char>(*p);
    std::size_t length = 1;
    if (utf8_ && lead >= 0xC2 && lead <= 0xF4) length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length > 1) return p + length;
    return *p == '&' ? ReadEntity(p) : p + 1;
}

// A numeric entity runs to the next ';' anywhere behind it, provided the characters just
// before that ';' back to an 'x' (or '#') are digits; the parser does not look at those in
// between. Null where the parser gives up.
const char* DepthWalk::ReadEntity(const char* p) {
    if (p[1] == '#' && p[2] != '\0') {
        const bool hex = p[2] == 'x';
        if (hex && p[3] == '\0') return nullptr;
        const char* semicolon = std::strchr(p + (hex ? 3 : 2), ';');
        if (semicolon == nullptr) return nullptr;
        for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q) {
            const bool digit = (*q >= '0' && *q <= '9') ||
                               (hex && ((*q >= 'a' && *q <= 'f') || (*q >= 'A' && *q <= 'F')));
            if (!digit) return nullptr;
        }
        return semicolon + 1;
    }
    for (const char* named : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        const std::size_t length = std::strlen(named);
        if (std::strncmp(named, p, length) == 0) return p + length;
    }
    return p + 1;
}

// Text up to `end`, then past it; null when nothing follows.
const char* DepthWalk::ReadText(const char* p, const char* end, bool trimWhiteSpace) const {
    if (trimWhiteSpace) p = SkipWhiteSpace(p);
    while (p != nullptr && *p != '\0' && !StartsWith(p, end)) {
        p = trimWhiteSpace && IsWhiteSpace(*p) ? p + 1 : ReadCharacter(p);
    }
    if (p != nullptr && *p != '\0') p += std::strlen(end);
    return p != nullptr && *p != '\0' ? p : nullptr;
}

// What the node at `p` (a '<') is, by its first characters.
Node DepthWalk::Identify(const char* p) {
    if (StartsWith(p, "<?xml", true)) return Node::kDeclaration;
    if (StartsWith(p, "<!--")) return Node::kComment;
    if (StartsWith(p, "<![CDATA[")) return Node::kCData;
    if (StartsWith(p, "<!")) return Node::kUnknown;
    if (IsAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_') return Node::kElement;
    return Node::kUnknown;
}

// name = value, the value in single or double quotes or up to white space, '/' or '>'.
const char* DepthWalk::Attribute(const char* p) const {
    p = SkipWhiteSpace(p);
    if (p == nullptr || *p == '\0') return nullptr;
    p = ReadName(p);
    if (p == nullptr || *p == '\0') return nullptr;
    p = SkipWhiteSpace(p);
    if (p == nullptr || *p != '=') return nullptr;
    p = SkipWhiteSpace(p + 1);
    if (p == nullptr || *p == '\0') return nullptr;
    if (*p == '\'') return ReadText(p + 1, "'", false);
    if (*p == '"') return ReadText(p + 1, "\"", false);
    while (*p != '\0' && !IsWhiteSpace(*p) && *p != '/' && *p != '>') {
        if (*p == '\'' || *p == '"') return nullptr;
        ++p;
    }
    return p;
}

// The start tag at `p` (a '<'): its name, and whether it ends with "/>"; past its end.
const char* DepthWalk::StartTag(const char* p, std::string_view& name, bool& empty) const {
    p = SkipWhiteSpace(p + 1);
    const char* start = p;
    p = ReadName(p);
    if (p == nullptr || *p == '\0') return nullptr;
    name = std::string_view(start, static_cast<std::size_t>(p - start));
    while (true) {
        p = SkipWhiteSpace(p);
        if (p == nullptr || *p == '\0') return nullptr;
        if (*p == '/') {
            empty = true;
            return p[1] == '>' ? p + 2 : nullptr;
        }
        if (*p == '>') {
            empty = false;
            return p + 1;
        }
        p = Attribute(p);
        if (p == nullptr || *p == '\0') return nullptr;
    }
}

// "</name", white space, '>'; any other end tag ends the parse.
const char* DepthWalk::EndTag(const char* p, std::string_view name) const {
    p += 2;
    if (std::strncmp(p, name.data(), name.size()) != 0) return nullptr;
    p = SkipWhiteSpace(p + name.size());
    return p != nullptr && *p == '>' ? p + 1 : nullptr;
}

// Text inside an element, up to the '<' that follows it.
const char* DepthWalk::Text(const char* p) const {
    p = ReadText(p, "<", true);
    return p != nullptr ? p - 1 : nullptr;
}

// "<?xml" and its version, encoding and standalone attributes, up to a '>' outside them.
const char* DepthWalk::Declaration(const char* p) const {
    p += 5;
    while (p != nullptr && *p != '\0') {
        if (*p == '>') return p + 1;
        p = SkipWhiteSpace(p);
        if (p == nullptr || *p == '\0') return nullptr;
        if (StartsWith(p, "version", true) || StartsWith(p, "encoding", true) ||
            StartsWith(p, "standalone", true)) {
            p = Attribute(p);
        } else {
            while (*p != '\0' && *p != '>' && !IsWhiteSpace(*p))
                ++p;
        }
    }
    return nullptr;
}

const char* DepthWalk::Comment(const char* p) {
    p += 4;
    while (*p != '\0' && !StartsWith(p, "-->"))
        ++p;
    return *p != '\0' ? p + 3 : p;
}

const char* DepthWalk::CData(const char* p) const {
    p += 9;
    while (*p != '\0' && !StartsWith(p, "]]>"))
        ++p;
    return ReadText(p, "]]>", false);
}

// Anything else in angle brackets, up to the first '>'.
const char* DepthWalk::Unknown(const char* p) {
    ++p;
    while (*p != '\0' && *p != '>')
        ++p;
    return *p == '>' ? p + 1 : p;
}

std::size_t DepthWalk::Run(const char* p, std::size_t limit) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    bool encodingKnown = u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF;
    utf8_ = encodingKnown;
    std::vector<std::string_view> open;  // the names of the elements the parser is inside
    std::size_t deepest = 0;
    p = SkipWhiteSpace(p);
    while (p != nullptr && *p != '\0') {
        if (*p != '<') {
            // The document holds nothing but nodes; an element holds text too.
            if (open.empty()) break;
            p = Text(p);
        } else if (!open.empty() && StartsWith(p, "</")) {
            p = EndTag(p, open.back());
            if (p != nullptr) open.pop_back();
        } else {
            const Node node = Identify(p);
            switch (node) {
                case Node::kDeclaration:
                    p = Declaration(p);
                    break;
                case Node::kComment:
                    p = Comment(p);
                    break;
                case Node::kCData:
                    p = CData(p);
                    break;
                case Node::kUnknown:
                    p = Unknown(p);
                    break;
                case Node::kElement: {
                    // The parser is inside this element from here, whatever follows.
                    deepest = std::max(deepest, open.size() + 1);
                    if (deepest > limit) return limit + 1;
                    std::string_view name;
                    bool empty = false;
                    p = StartTag(p, name, empty);
                    if (p != nullptr && !empty) open.push_back(name);
                    break;
                }
            }
            // The first declaration of the document sets its encoding.
            if (node == Node::kDeclaration && open.empty() && !encodingKnown) {
                encodingKnown = true;
                utf8_ = declarationMeansUtf8_;
            }
        }
        p = SkipWhiteSpace(p);
    }
    return deepest;
}

}  // namespace

XmlParserText::XmlParserText(std::string_view bytes) {
    text_.reserve(bytes.size() + kPadding);
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
        if (bytes[i] != '\r') {
            text_ += bytes[i];
            continue;
        }
        text_ += '\n';
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    }
    text_.append(kPadding, '\0');
}

std::size_t XmlElementDepth(const XmlParserText& text, std::size_t limit) {
    return std::max(DepthWalk(true).Run(text.Get(), limit),
                    DepthWalk(false).Run(text.Get(), limit));
}

}  // namespace viewer::detail
