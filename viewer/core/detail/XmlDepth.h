// How deep the XML parser of the marker files (TinyXML 2.6) would nest, found before it parses:
// it descends into each element by recursion, so a file of deeply nested elements would run
// it out of stack.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace viewer::detail {

// The text of a file as the parser reads it (what its file loading makes of the bytes): up to
// the first NUL, each CR or CR LF made one LF, then NUL padding, so that no multi-byte
// character the parser steps over in one go takes it past the end.
class XmlParserText {
  public:
    explicit XmlParserText(std::string_view bytes);
    const char* Get() const { return text_.c_str(); }

  private:
    std::string text_;
};

// The most elements that the parser is inside at once on `text` (the innermost counted, empty
// or not), found without recursion
// by following its reading step by step: where it reads a construct (a comment, an attribute
// value, an entity, a multi-byte character, an end tag), so does this walk, and it ends where
// the parser ends or later. It never counts shallower than the parser nests. Once the nesting
// passes `limit`, limit + 1 is returned.
std::size_t XmlElementDepth(const XmlParserText& text, std::size_t limit);

}  // namespace viewer::detail
